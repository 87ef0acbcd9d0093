// JavaScript as the program runs it: the same cases through a scripter, which puts its runner's
// own item "@@@" ahead of the global object, so that the table shows what the scripter adds to
// the runner alone.
#include <stdexcept>
#include <string>

#include "bench_natives.h"
#include "javascript_cases.h"
#include "platform/variant_convert.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/scripter/scripter.h"
#include "script_bench.h"

namespace koralind::bench::script {
namespace {

class JavaScriptScripterSide final : public ScriptBenchSide {
public:
    JavaScriptScripterSide() {
        koralind::script::RegisterAxScriptRunners();
        koralind::script::javascript::RegisterJavaScriptEngine();
        RegisterBenchNatives();
        scripter_.SetLanguage("JavaScript");
        scripter_.OnError = [this](platform::TObject*, const koralind::script::ExcepInfo& info,
                                   std::int32_t, std::int32_t line, bool& handled) {
            error_ = info.bstrDescription + " at line " + std::to_string(line);
            handled = false;
        };
        scripter_.AddItem("BenchObject", false, BenchObjectDispatch());
        scripter_.SetScriptText(kJavaScriptCases);
    }

    void Prepare(ScriptBenchCase) override {}

    std::int64_t Run(ScriptBenchCase benchCase) override {
        platform::Variant result;
        scripter_.CallNoParamsMethod(JavaScriptCaseRoutine(benchCase), result);
        if (!error_.empty()) throw std::runtime_error(error_);
        return static_cast<std::int64_t>(platform::VarToDouble(result));
    }

private:
    koralind::script::TQXScripter scripter_{nullptr};
    std::string error_;
};

}  // namespace

KORALIND_SCRIPT_BENCH_SIDE("JavaScript, scripter", 5, JavaScriptScripterSide);

}  // namespace koralind::bench::script
