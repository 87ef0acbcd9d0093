// libFuzzer harness of JavaScript as add-ins, reports and templates run it: the text is the
// script of a scripter of language "JavaScript" that sees a component's members without
// qualifier; its global code runs, then its routine main, each call limited to 50 ms. Syntax and
// run-time errors are reported through the scripter (recorded here, not shown); a crash, a
// sanitizer report, a stack overflow, a run that outlives its time limit or an exception out of
// the scripter is a fault.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/variant.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/registry.h"
#include "script/script_stop.h"
#include "script/scripter/scripter.h"
#include "tests/script/page_producer/report_panel.h"

using namespace koralind;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    script::RegisterAxScriptRunners();
    script::javascript::RegisterJavaScriptEngine();
    script::RegisterClassList({&script::testing::TReportPanel::StaticClassInfo()});
    script::SetScriptCallTimeLimit(std::chrono::milliseconds(50));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    script::testing::TReportPanel panel(nullptr);
    panel.SetName("Panel1");
    auto* scripter = new script::TQXScripter(&panel);
    scripter->SetLanguage("JavaScript");
    scripter->AddObjectToScript(&panel, "Panel1", true);
    scripter->OnError = [](platform::TObject*, const script::ExcepInfo& info, std::int32_t,
                           std::int32_t, bool& handled) {
        if (info.bstrDescription.empty()) std::abort();
        handled = false;
    };
    scripter->SetScriptText(text);
    scripter->Run();
    platform::Variant result;
    scripter->CallNoParamsMethod("main", result);
    return 0;
}
