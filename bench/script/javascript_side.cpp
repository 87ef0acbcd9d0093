// Our JavaScript side: the cases as routines of one script, run by the JavaScript runner the
// scripter would create, with the natives as named items.
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_natives.h"
#include "javascript_cases.h"
#include "platform/variant_convert.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/runner_classes.h"
#include "script_bench.h"

namespace koralind::bench::script {
namespace {

// Parses the script once in the constructor and calls one routine per run. Script errors arrive
// through the error handler, which stores them in error_ for the constructor and Run to throw.
class JavaScriptSide final : public ScriptBenchSide {
public:
    JavaScriptSide() {
        koralind::script::RegisterAxScriptRunners();
        koralind::script::javascript::RegisterJavaScriptEngine();
        RegisterBenchNatives();
        // The lookup by language comes after the registrations above, which make the runner and
        // the engine known.
        const koralind::script::TScriptRunnerClass* runnerClass =
            koralind::script::FindRunnerByLanguage("JavaScript");
        runner_ = runnerClass->Create(nullptr, "bench");
        // Set before ParseScript, so that a syntax error has already left its text in error_ when
        // parsing returns false. The line number is zero-based and is raised by one for the
        // message.
        runner_->SetErrorHandler([this](platform::TObject*, const koralind::script::ExcepInfo& info,
                                        std::int32_t, std::int32_t line, bool& handled) {
            error_ = info.bstrDescription + " at line " + std::to_string(line + 1);
            handled = false;
        });
        runner_->AddItem("vcl", true, BenchGlobalDispatch());
        runner_->AddItem("BenchObject", false, BenchObjectDispatch());
        if (!runner_->ParseScript(kJavaScriptCases)) throw std::runtime_error(error_);
    }
    ~JavaScriptSide() override { runner_->FreeRunner(); }

    void Prepare(ScriptBenchCase) override {}

    std::int64_t Run(ScriptBenchCase benchCase) override {
        platform::Variant result;
        runner_->CallRoutine(JavaScriptCaseRoutine(benchCase), {}, result);
        // The call's outcome is read from error_, which the handler fills during CallRoutine, and
        // not from a return value.
        if (!error_.empty()) throw std::runtime_error(error_);
        return static_cast<std::int64_t>(platform::VarToDouble(result));
    }

private:
    std::unique_ptr<koralind::script::TScriptRunner> runner_;
    std::string error_;
};

}  // namespace

KORALIND_SCRIPT_BENCH_SIDE("JavaScript", 1, JavaScriptSide);

}  // namespace koralind::bench::script
