// Every call of a scripter that fails reports its failure, in every language: an error the
// handler leaves unhandled ends that call only, and the next call of the same scripter that fails
// again is reported again, with the line it failed at.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "script/registry.h"
#include "script/script_stop.h"
#include "script/scripter/scripter.h"
#include "tests/script/languages/every_language.h"

namespace koralind::script {
namespace {

using ::testing::HasSubstr;

TQXScripter* scripterToStop = nullptr;

void RegisterErrorNativesOnce() {
    testing::RegisterEveryLanguage();
    static const bool registered = [] {
        RegisterProc(nullptr, "StopThisScript", TMethodKind::mtProc, [] {
            if (scripterToStop != nullptr) scripterToStop->InterruptScriptThread();
        });
        return true;
    }();
    (void)registered;
}

// Main fails on its third line: with a run-time error, with a native routine's refusal (external
// calls are not allowed by default), with an error the script raises itself,
// by being stopped from outside while it loops (the script asks for the stop through a native
// routine, so that it comes at a known place), or by outliving the call's time limit.
struct FailureCase {
    const char* language;
    const char* kind;
    const char* script;
    const char* description;
};

void PrintTo(const FailureCase& item, std::ostream* out) {
    *out << item.language << " " << item.kind;
}

const FailureCase kCases[] = {
    {"DelphiScript", "Error", "function Main: Variant;\nvar x;\nbegin x := 0; Result := 1 div x; end;",
     "Division by zero"},
    {"DelphiScript", "Refusal",
     "function Main: Variant;\nvar x;\nbegin Result := LoadLibrary('libc.so.6'); end;",
     "Calls of external library routines are not allowed"},
    {"DelphiScript", "Throw", "function Main: Variant;\nvar x;\nbegin raise ('boom'); end;", "boom"},
    {"DelphiScript", "Stop",
     "function Main: Variant;\nvar x;\nbegin while True do StopThisScript; end;",
     "The script was stopped"},
    {"DelphiScript", "TimeLimit",
     "function Main: Variant;\nvar x;\nbegin x := 0; while True do x := x + 1; end;",
     "longer than its time limit"},
    {"VBScript", "Error", "Function Main()\n  Dim x\n  Main = 1 / 0\nEnd Function",
     "Division by zero"},
    {"VBScript", "Refusal",
     "Function Main()\n  Dim x\n  Main = LoadLibrary(\"libc.so.6\")\nEnd Function",
     "Calls of external library routines are not allowed"},
    {"VBScript", "Throw", "Function Main()\n  Dim x\n  Err.Raise 1000, \"Main\", \"boom\"\n"
     "End Function", "boom"},
    {"VBScript", "Stop", "Function Main()\n  Dim x\n  Do : StopThisScript : Loop\nEnd Function",
     "The script was stopped"},
    {"VBScript", "TimeLimit", "Function Main()\n  Dim x\n  Do : x = x + 1 : Loop\nEnd Function",
     "longer than its time limit"},
    {"JavaScript", "Error", "function Main() {\n  var x = null;\n  return x.y;\n}", "null"},
    {"JavaScript", "Refusal",
     "function Main() {\n  var x = 1;\n  return LoadLibrary('libc.so.6');\n}",
     "Calls of external library routines are not allowed"},
    {"JavaScript", "Throw", "function Main() {\n  var x = 1;\n  throw new Error(\"boom\");\n}",
     "boom"},
    {"JavaScript", "Stop",
     "function Main() {\n  var x = 1;\n  while (true) { StopThisScript(); }\n}",
     "The script was stopped"},
    {"JavaScript", "TimeLimit", "function Main() {\n  var x;\n  x = 1; while (true) { x++; }\n}",
     "longer than its time limit"},
};

struct Report {
    std::string description;
    HRESULT scode;
    std::int32_t line;
};

class RepeatedErrorsTest : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override {
        RegisterErrorNativesOnce();
        scripterToStop = &scripter;
        scripter.SetLanguage(GetParam().language);
        scripter.SetScriptText(GetParam().script);
        scripter.OnError = [this](platform::TObject*, const ExcepInfo& info, std::int32_t,
                                  std::int32_t lineNo, bool& handled) {
            reports.push_back({info.bstrDescription, info.scode, lineNo});
            handled = false;
        };
    }
    void TearDown() override {
        SetScriptCallTimeLimit(std::chrono::milliseconds(0));
        scripterToStop = nullptr;
    }

    TQXScripter scripter{nullptr};
    std::vector<Report> reports;
};

TEST_P(RepeatedErrorsTest, EachOfThreeFailingCallsIsReportedAtItsLine) {
    const std::string kind = GetParam().kind;
    const bool stop = kind == "Stop" || kind == "TimeLimit";
    // Compiled first, so that only the calls run under the time limit.
    ASSERT_TRUE(scripter.CompileScript());
    if (kind == "TimeLimit") SetScriptCallTimeLimit(std::chrono::milliseconds(20));
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        reports.clear();
        platform::Variant result(std::int32_t{7});
        scripter.CallNoParamsMethod("Main", result);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0].description, HasSubstr(GetParam().description));
        EXPECT_EQ(reports[0].line, 3);
        EXPECT_TRUE(Failed(reports[0].scode)) << reports[0].scode;
        if (stop) {
            EXPECT_EQ(reports[0].scode, kStopScode);
        }
        EXPECT_TRUE(scripter.RunFailed());
        EXPECT_TRUE(platform::VarIsEmpty(result));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, RepeatedErrorsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.language) + info.param.kind;
                         });

}  // namespace
}  // namespace koralind::script
