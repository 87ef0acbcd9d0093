// libFuzzer harness of report templates: a template runs through the page producer as the record
// preview runs it, in DelphiScript, VBScript or JavaScript, with the owner's members visible to
// its scripts and each call into a script limited to 50 ms. Script errors are reported through
// the scripter (recorded here, not shown) and a run-time error of the producer's own reaches the
// preview as a std::exception it shows; a crash, a sanitizer report, a stack overflow, a run that
// outlives its time limit or a logic error (std::logic_error: an index or a length out of range)
// is a fault.
//
// Input: byte 0 picks the language (modulo 3); the rest is the template.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/delphi/delphi_runner.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/page_producer/script_page_producer.h"
#include "script/registry.h"
#include "script/script_stop.h"
#include "script/vbscript/vbs_active_script.h"
#include "tests/script/page_producer/report_panel.h"

namespace {

using namespace koralind;
using script::testing::TReportPanel;

constexpr const char* kLanguages[] = {"DelphiScript", "VBScript", "JavaScript"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    script::delphi::RegisterDelphiScriptRunner();
    script::RegisterAxScriptRunners();
    script::vbscript::RegisterVbScriptEngine();
    script::javascript::RegisterJavaScriptEngine();
    script::RegisterScriptPageProducer();
    script::RegisterClassList({&TReportPanel::StaticClassInfo()});
    script::SetScriptCallTimeLimit(std::chrono::milliseconds(50));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TReportPanel panel(nullptr);
    panel.SetName("Panel1");
    auto* producer = new script::TQXScriptPageProducer(&panel);
    producer->SetLanguage(kLanguages[data[0] % 3]);
    producer->Scripter().OnError = [](platform::TObject*, const script::ExcepInfo& info,
                                      std::int32_t, std::int32_t, bool& handled) {
        if (info.bstrDescription.empty()) std::abort();
        handled = false;
    };
    try {
        producer->ContentFromTemplate(text);
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception&) {
    }
    return 0;
}
