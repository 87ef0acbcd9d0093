// The interpreter as the host's "VBScript" runner drives it.

#include <gtest/gtest.h>

#include <memory>

#include "platform/variant_convert.h"
#include "script/host/ax_script_runner.h"
#include "script/runner_classes.h"
#include "script/vbscript/vbs_active_script.h"
#include "tests/script/vbscript/fake_object.h"

namespace koralind::script::vbscript {
namespace {

using platform::Variant;

// Drives the engine through TScriptRunner the way a host application does: parse a script, call
// routines by name, share objects and variables, and stop it. The fixture finds the runner by its
// language and installs a handler that records errors in this struct. The handler answers with
// continueAfterError, so a test sets that flag before running to choose whether a failed routine
// goes on. Parsing also runs the top-level code, so named items must be added first.
struct ReportedError {
    std::string description;
    std::int32_t line;
    std::int32_t character;
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both registrations have to come before the lookup by language, which finds nothing
        // otherwise.
        RegisterAxScriptRunners();
        RegisterVbScriptEngine();
        const TScriptRunnerClass* runnerClass = FindRunnerByLanguage("VBScript");
        ASSERT_NE(runnerClass, nullptr);
        runner = runnerClass->Create(nullptr, "test.vbs");
        runner->SetErrorHandler([this](platform::TObject*, const ExcepInfo& info,
                                       std::int32_t charNo, std::int32_t lineNo, bool& handled) {
            errors.push_back({info.bstrDescription, lineNo, charNo});
            handled = continueAfterError;
        });
    }

    std::unique_ptr<TScriptRunner> runner;
    std::vector<ReportedError> errors;
    bool continueAfterError = false;
};

TEST_F(RunnerTest, CallsARoutineByName) {
    ASSERT_TRUE(runner->ParseScript("Function Add(a, b)\n  Add = a + b\nEnd Function"));
    Variant args[2] = {Variant(3), Variant(2)};
    Variant result;
    runner->CallRoutine("Add", args, result);
    EXPECT_EQ(platform::VarToInteger(result), 5);
    // An unknown routine is no error for the host: result, still 5 from the call before, comes
    // back empty and no handler is called.
    runner->CallRoutine("NoSuchRoutine", {}, result);
    EXPECT_TRUE(platform::VarIsEmpty(result));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RunnerTest, GlobalMembersOfNamedItemsAndGlobalVariables) {
    auto form = std::make_shared<testing::FakeObject>();
    form->SetProperty("Caption", Variant::FromOleStr("old"));
    runner->AddItem("EditForm", true, form);
    ASSERT_TRUE(runner->ParseScript("Dim Counter\nCounter = 1\nCaption = \"new\""));
    EXPECT_EQ(platform::VarToStr(form->Property("Caption")), "new");
    std::vector<std::string> vars;
    runner->GetVarList(vars);
    // Caption is absent from the list because the assignment went to the form's property instead
    // of creating a global variable.
    EXPECT_EQ(vars, std::vector<std::string>{"Counter"});
    Variant value;
    runner->GetVarValue("counter", value);
    EXPECT_EQ(platform::VarToInteger(value), 1);
    runner->SetVarValue("Counter", Variant(9));
    runner->GetVarValue("Counter", value);
    EXPECT_EQ(platform::VarToInteger(value), 9);
}

TEST_F(RunnerTest, TopLevelErrorIsReportedWhileCompiling) {
    EXPECT_FALSE(runner->ParseScript("x = 1\ny = x / 0"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].description, "Division by zero");
    // Lines and characters count from 0, so the failing second line is reported as 1.
    EXPECT_EQ(errors[0].line, 1);
    EXPECT_EQ(errors[0].character, 0);
    EXPECT_EQ(runner->LastErrorLine(), 1);
}

TEST_F(RunnerTest, SyntaxErrorFailsTheCompilation) {
    EXPECT_FALSE(runner->ParseScript("Sub S()\nIf x Then\nEnd Sub"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].description, "Expected 'If'");
}

TEST_F(RunnerTest, ContinueInTheHandlerResumesTheRoutine) {
    continueAfterError = true;
    ASSERT_TRUE(
        runner->ParseScript("Function F()\nF = \"a\"\nF = 1 / 0\nF = F & \"b\"\nEnd Function"));
    Variant result;
    runner->CallRoutine("F", {}, result);
    // The failed assignment leaves F at "a", and the routine goes on with the line after it.
    EXPECT_EQ(platform::VarToStr(result), "ab");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RunnerTest, EventParameterPassedByReference) {
    ASSERT_TRUE(
        runner->ParseScript("Sub KeyPress(Sender, Key)\nIf Key = 97 Then Key = 65\nEnd Sub"));
    Variant key(97);
    // Arguments are passed last parameter first: args[0] is Key and the empty Variant is Sender.
    // The reference to key lets the script's Key = 65 reach this variable.
    Variant args[2] = {Variant::ByRef(&key), Variant()};
    Variant result;
    runner->CallRoutine("KeyPress", args, result);
    EXPECT_EQ(platform::VarToInteger(key), 65);
}

TEST_F(RunnerTest, StopScriptFromANativeCallEndsTheRunningScript) {
    auto host = std::make_shared<testing::FakeObject>();
    int ticks = 0;
    host->SetMethod("Tick", [&](std::span<Variant>) {
        // The loop has no exit of its own, so the test ends only if the stop takes effect while
        // the script is still inside Tick. Exactly 10 ticks show that no further round ran.
        if (++ticks == 10) runner->StopScript();
        return Variant();
    });
    runner->AddItem("Host", true, host);
    ASSERT_TRUE(runner->ParseScript("Sub Forever()\nDo\nTick\nLoop\nEnd Sub"));
    Variant result;
    runner->CallRoutine("Forever", {}, result);
    EXPECT_EQ(ticks, 10);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(runner->GetScriptDispatch(), nullptr) << "the engine is closed";
}

TEST_F(RunnerTest, CancelInTheHandlerWhileTheEngineStopsLeavesNoDanglingEngine) {
    runner->SetErrorHandler(
        [this](platform::TObject*, const ExcepInfo&, std::int32_t, std::int32_t, bool& handled) {
            // The runner is stopped from within its own error report, while CallRoutine is still
            // under way. The engine must stay alive until that call has returned.
            runner->StopScript();
            handled = false;
        });
    ASSERT_TRUE(runner->ParseScript("Function F()\nF = 1 / 0\nEnd Function"));
    Variant result;
    runner->CallRoutine("F", {}, result);
    EXPECT_TRUE(platform::VarIsEmpty(result));
}

}  // namespace
}  // namespace koralind::script::vbscript
