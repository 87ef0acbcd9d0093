// Our JavaScript side: the cases as routines of one script, run by the JavaScript runner the
// scripter would create, with the natives as named items.
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_natives.h"
#include "platform/variant_convert.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/runner_classes.h"
#include "script_bench.h"

namespace koralind::bench::script {
namespace {

constexpr const char* kJavaScriptCases = R"js(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

function caseFib() { return fib(27); }

function caseLoop() {
  var s = 0;
  for (var i = 1; i <= 10000000; i++) s = s + (i & 255);
  return s;
}

function caseSieve() {
  var n = 1000000, composite = [], count = 0;
  for (var i = 0; i < n; i++) composite.push(false);
  for (var i = 2; i < n; i++) {
    if (!composite[i]) {
      count++;
      for (var j = i * i; j < n; j += i) composite[j] = true;
    }
  }
  return count;
}

function caseString() {
  var pieces = [];
  for (var i = 1; i <= 100000; i++) pieces.push(String(i));
  return pieces.join('').length;
}

function caseNativeCalls() {
  var s = 0;
  for (var i = 0; i < 1000000; i++) s = BenchNext(s);
  return s;
}

function casePropertyReads() {
  var s = 0;
  for (var i = 0; i < 100000; i++) s += BenchObject.Value;
  return s;
}
)js";

const char* CaseRoutine(ScriptBenchCase benchCase) {
    switch (benchCase) {
        case ScriptBenchCase::Fib:
            return "caseFib";
        case ScriptBenchCase::IntegerLoop:
            return "caseLoop";
        case ScriptBenchCase::Sieve:
            return "caseSieve";
        case ScriptBenchCase::StringBuild:
            return "caseString";
        case ScriptBenchCase::NativeCalls:
            return "caseNativeCalls";
        case ScriptBenchCase::PropertyReads:
            return "casePropertyReads";
    }
    return "";
}

class JavaScriptSide final : public ScriptBenchSide {
public:
    JavaScriptSide() {
        koralind::script::RegisterAxScriptRunners();
        koralind::script::javascript::RegisterJavaScriptEngine();
        RegisterBenchNatives();
        const koralind::script::TScriptRunnerClass* runnerClass =
            koralind::script::FindRunnerByLanguage("JavaScript");
        runner_ = runnerClass->Create(nullptr, "bench");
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
        runner_->CallRoutine(CaseRoutine(benchCase), {}, result);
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
