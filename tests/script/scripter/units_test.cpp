/*
 * Runs scripts that use other units or carry form files, and checks loading, sharing, event
 * binding and release. Tests write their files to a temporary folder, start a scripter directly or
 * through routines such as RunUnit, and then read the runner log to see what was called. Calling a
 * routine is enough to make a scripter compile its script, load its units and create its module.
 * Units are counted by reference, so several tests check the count or the live scripters after
 * each stop.
 */
#include <gtest/gtest.h>

#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/live_scripters.h"
#include "script/scripter/script_running.h"
#include "script/scripter/scripter.h"
#include "script/scripter/scripter_prompts.h"
#include "script/scripter/unit_modules.h"
#include "tests/script/scripter/temp_folder.h"
#include "tests/script/scripter/test_components.h"
#include "tests/script/scripter/test_runner.h"

namespace koralind::script::testing {
namespace {

using platform::Variant;

class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestLanguage();
        RegisterTestComponents();
        // Answers false to each prompt, so a script error ends the run without waiting for a user.
        previousPrompt_ =
            SetScriptErrorPromptHandler([](const TScriptErrorPrompt&) { return false; });
    }
    void TearDown() override { SetScriptErrorPromptHandler(previousPrompt_); }

    // Compares whole entries, so "call " counts runs of main bodies only and not calls to named
    // routines. The log covers the runners of all scripters, not just one.
    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(RunnerLog().begin(), RunnerLog().end(), entry));
    }

    TTempFolder folder_;
    TScriptErrorPromptHandler previousPrompt_;
};

TEST_F(UnitsTest, TwoScriptersShareOneUnitScripterUntilBothStop) {
    // Only the library has a main body, so the single "call " entry checked below proves that it
    // ran once for both users.
    folder_.Write("Lib.tst", "main\nroutine LibRoutine");
    TQXScripter first(nullptr);
    TQXScripter second(nullptr);
    first.SetScriptFile(folder_.Write("a.tst", "'USEUNIT Lib\nroutine Go"));
    second.SetScriptFile(folder_.Write("b.tst", "'USEUNIT Lib\nroutine Go"));
    Variant result;
    first.CallNoParamsMethod("Go", result);
    second.CallNoParamsMethod("Go", result);

    TQXScripter* unit = first.UsedModules("Lib");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(second.UsedModules("Lib"), unit);
    // Unit names are matched by exact case here, so "lib" does not find "Lib".
    EXPECT_EQ(first.UsedModules("lib"), nullptr);
    EXPECT_EQ(Count("call "), 1);
    EXPECT_EQ(unit->RefCount(), 2);
    // The unit is added to the user's runner under two item names, the plain one and one with five
    // underscores.
    EXPECT_NE(first.ScriptRun()->FindItem("Lib"), nullptr);
    EXPECT_NE(first.ScriptRun()->FindItem("Lib_____"), nullptr);
    const auto& globals = first.ScriptRun()->GlobalNames();
    EXPECT_NE(std::find(globals.begin(), globals.end(), "Lib"), globals.end());

    // Each user holds one reference: the first stop takes the count from 2 to 1, and the second
    // frees the unit's scripter.
    first.Stop();
    EXPECT_TRUE(IsLiveScripter(unit));
    EXPECT_EQ(unit->RefCount(), 1);
    second.Stop();
    EXPECT_FALSE(IsLiveScripter(unit));
}

TEST_F(UnitsTest, UnloadUnitTakesTheUnitOutOfTheUsersList) {
    folder_.Write("Lib.tst", "main");
    TQXScripter first(nullptr);
    TQXScripter second(nullptr);
    first.SetScriptFile(folder_.Write("a.tst", "'USEUNIT Lib"));
    second.SetScriptFile(folder_.Write("b.tst", "'USEUNIT Lib"));
    Variant result;
    // The script has no routine x, but the call still compiles it, and that loads the unit.
    first.CallNoParamsMethod("x", result);
    second.CallNoParamsMethod("x", result);
    TQXScripter* unit = second.UsedModules("Lib");

    first.UnloadUnit("Lib");
    EXPECT_EQ(first.UsedModules("Lib"), nullptr);
    EXPECT_EQ(first.ScriptRun()->FindItem("Lib"), nullptr);
    // Neither a repeated unload nor the later Stop may give up the reference twice. The count of 1
    // checked below is the second scripter's own.
    first.UnloadUnit("Lib");
    first.Stop();
    ASSERT_TRUE(IsLiveScripter(unit));
    EXPECT_EQ(unit->RefCount(), 1);
    second.Stop();
    EXPECT_FALSE(IsLiveScripter(unit));
}

TEST_F(UnitsTest, AUnitThatFailsToCompileFailsItsUser) {
    // The failure passes from the unit to its user, whose routine Go is then not called although
    // its own text compiles.
    folder_.Write("Broken.tst", "error 0 0 Nope");
    TQXScripter user(nullptr);
    user.SetScriptFile(folder_.Write("a.tst", "'USEUNIT Broken\nroutine Go"));
    Variant result;
    user.CallNoParamsMethod("Go", result);
    EXPECT_TRUE(user.RunFailed());
    EXPECT_EQ(Count("call Go"), 0);
}

// A unit whose file can't be found is no error, unlike one that fails to compile: the run goes on
// and Go is called once.
TEST_F(UnitsTest, AnUnresolvedUnitIsSkipped) {
    TQXScripter user(nullptr);
    user.SetScriptFile(folder_.Write("a.tst", "'USEUNIT Nowhere\nroutine Go"));
    Variant result;
    user.CallNoParamsMethod("Go", result);
    EXPECT_FALSE(user.RunFailed());
    EXPECT_EQ(Count("call Go"), 1);
    EXPECT_TRUE(user.HookAllEvents());
}

// In the caption, #33 is the character with code 33, so the text reads "Tick! now". Buddy names
// Timer2 before that object appears, so the reference can be resolved only once the later object
// has been read.
constexpr const char* kDataModuleForm = R"(object DataModule1: TDataModule1
  OldCreateOrder = False
  OnCreate = DataModuleCreate
  Left = 200
  object Timer1: TTestButton
    Caption = 'Tick'#33' now'
    Interval = 100
    Buddy = Timer2
    OnClick = TimerTick
  end
  object Timer2: TTestButton
  end
end
)";

TEST_F(UnitsTest, ADataModuleFromATextFormHasItsEventsBound) {
    folder_.Write("Mod.dfm", kDataModuleForm);
    std::string file =
        folder_.Write("Mod.tst", "main\nroutine DataModuleCreate\nroutine TimerTick");
    // Filled in while the handler runs, since the current object is wanted as the script sees it
    // and not after the call.
    platform::TObject* currentInTick = nullptr;
    Behaviours()["TimerTick"] = [&](TTestRunner&, TArgs, Variant&) {
        currentInTick = CurrentObject();
    };

    TQXScripter* scripter = RunUnit(file);
    ASSERT_NE(scripter, nullptr);
    auto* module = dynamic_cast<TScriptUnitDataModule*>(scripter->Module());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->ClassName(), "TDataModule1");
    EXPECT_EQ(module->Name(), "DataModule1");
    EXPECT_EQ(module->GetScripter(), scripter);
    EXPECT_EQ(module->Left, 200);
    EXPECT_EQ(scripter->ModuleClassName(), "TDataModule1");
    EXPECT_NE(FindRegisteredClass("TDataModule1"), nullptr);
    // A copy of the log, so that both iterators point into one list that later calls don't change.
    std::vector<std::string> order(RunnerLog().begin(), RunnerLog().end());
    auto main = std::find(order.begin(), order.end(), "call ");
    auto created = std::find(order.begin(), order.end(), "call DataModuleCreate");
    // The module's creation event ends the compilation: after its events are bound, before the
    // main body runs.
    ASSERT_NE(created, order.end());
    EXPECT_LT(created, main);
    EXPECT_NE(scripter->ScriptRun()->FindItem("DataModule1"), nullptr);

    auto* timer = dynamic_cast<TTestButton*>(module->FindComponent("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Caption, "Tick! now");
    EXPECT_EQ(timer->Interval, 100);
    EXPECT_EQ(timer->Buddy, module->FindComponent("Timer2"));
    timer->Click();
    EXPECT_EQ(Count("call TimerTick"), 1);
    // Inside the handler the current object is the module, not the timer that sent the event.
    EXPECT_EQ(currentInTick, module);

    EXPECT_TRUE(IsModuleRunning(scripter));
    // After the reset the pointer serves only as a handle to ask about, and must not be
    // dereferenced.
    ResetRunningModule(scripter);
    EXPECT_FALSE(IsModuleRunning(scripter));
    EXPECT_EQ(LiveTestRunners(), 0);
}

// Refusing automatic creation leaves the scripter without a module, yet the form's class is still
// registered. Constructing it through the registry reads the form file, fires OnCreate once and
// binds the button's click.
TEST_F(UnitsTest, AutoCreateOffLeavesNoModuleButScriptsCanCreateInstances) {
    folder_.Write("Dlg.dfm",
                  "object Dialog: TDialogForm\n  Caption = 'Hello'\n  OnCreate = FormCreate\n"
                  "  object Ok: TTestButton\n    OnClick = OkClick\n  end\nend\n");
    TQXScripter scripter(nullptr);
    scripter.SetScriptFile(folder_.Write("Dlg.tst", "routine FormCreate\nroutine OkClick"));
    scripter.OnAutoCreateForm = [](platform::TObject*, const std::string&, const std::string& cls,
                                   bool& autoCreate) {
        EXPECT_EQ(cls, "TDialogForm");
        autoCreate = false;
    };
    Variant result;
    scripter.CallNoParamsMethod("x", result);
    EXPECT_EQ(scripter.Module(), nullptr);
    EXPECT_TRUE(scripter.HookAllEvents());

    const platform::TClassInfo* cls = FindRegisteredClass("TDialogForm");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->InheritsFrom(TScriptUnitForm::StaticClassInfo()));
    Variant made;
    // The constructor's one argument is the owner. Null gives the form no owner, so the test has
    // to delete it.
    Variant owner[] = {Variant::Null()};
    CallRegisteredMethod(TInstance::ClassReference(*cls), *FindConstructor(*cls), owner, made);
    auto* form = dynamic_cast<TScriptUnitForm*>(VarToObject(made));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Caption, "Hello");
    EXPECT_EQ(Count("call FormCreate"), 1);
    dynamic_cast<TTestButton*>(form->FindComponent("Ok"))->Click();
    EXPECT_EQ(Count("call OkClick"), 1);
    delete form;
}

TEST_F(UnitsTest, ARunTimeClassOutlivingItsScripterMakesBareInstances) {
    folder_.Write("Late.dfm", "object Late: TLateModule\n  object B: TTestButton\n  end\nend\n");
    {
        TQXScripter scripter(nullptr);
        scripter.SetScriptFile(folder_.Write("Late.tst", "main"));
        Variant result;
        scripter.CallNoParamsMethod("x", result);
        ASSERT_NE(scripter.Module(), nullptr);
    }
    const platform::TClassInfo* cls = FindRegisteredClass("TLateModule");
    ASSERT_NE(cls, nullptr);
    Variant made;
    Variant owner[] = {Variant::Null()};
    CallRegisteredMethod(TInstance::ClassReference(*cls), *FindConstructor(*cls), owner, made);
    auto* module = dynamic_cast<TScriptUnitDataModule*>(VarToObject(made));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetScripter(), nullptr);
    EXPECT_EQ(module->ComponentCount(), 0u);
    delete module;
}

TEST_F(UnitsTest, BadFormFilesRaiseNamingTheProblem) {
    folder_.Write("Bad.dfm", "object M: TBadModule\n  Missing = 1\nend\n");
    TQXScripter scripter(nullptr);
    scripter.SetScriptFile(folder_.Write("Bad.tst", "main"));
    Variant result;
    // Unlike a script error, which goes to the prompt and sets RunFailed, a bad form file throws
    // out of the call, and the message has to name the property.
    try {
        scripter.CallNoParamsMethod("x", result);
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("Property Missing does not exist"),
                  std::string::npos);
    }
    // The data stops short: the length byte 0x0b promises 11 characters, but only the 10 of
    // "TBinModule" follow.
    folder_.Write("Bin.dfm", "TPF0\x0bTBinModule");
    TQXScripter binary(nullptr);
    binary.SetScriptFile(folder_.Write("Bin.tst", "main"));
    EXPECT_THROW(binary.CallNoParamsMethod("x", result), EScriptError);
}

// A script that fails to compile gives a null scripter, not an exception. For handles, null and
// unknown pointers both count as not running, but on reset null is accepted quietly while an
// unknown pointer raises.
TEST_F(UnitsTest, RunRoutinesReturnNothingForAFailedRunAndRefuseForeignHandles) {
    EXPECT_EQ(RunUnit(folder_.Write("Fails.tst", "error 0 0 broken")), nullptr);
    EXPECT_FALSE(IsModuleRunning(nullptr));
    int notAScripter = 0;
    EXPECT_FALSE(IsModuleRunning(&notAScripter));
    EXPECT_THROW(ResetRunningModule(&notAScripter), EScriptError);
    EXPECT_NO_THROW(ResetRunningModule(nullptr));
    EXPECT_THROW(ExternalRunProject("anything.tst"), EScriptError);
    EXPECT_THROW(ExecuteJavaClass("Main.class"), EScriptError);
}

TEST_F(UnitsTest, RunObjectListRunsTheFirstRunnableUnit) {
    // The text file comes first to show that a unit that can't be run is passed over. A list with
    // nothing else raises, as the last line checks.
    std::vector<TUnitObject> units = {{folder_.Write("notes.txt", "text"), ""},
                                      {folder_.Write("Second.tst", "main"), ""}};
    TQXScripter* scripter = RunObjectList(units);
    ASSERT_NE(scripter, nullptr);
    EXPECT_EQ(scripter->UnitName(), "Second");
    EXPECT_EQ(scripter->Project(), scripter);
    ResetRunningModule(scripter);
    EXPECT_THROW(RunObjectList({{folder_.Path("only.txt"), ""}}), EScriptError);
}

TEST_F(UnitsTest, ExecScriptCallsOneRoutineInATemporaryScripter) {
    Behaviours()["Add"] = [](TTestRunner&, TArgs args, Variant& result) {
        // A sum doesn't depend on the order of its arguments, so 3 and 2 give 5 whichever way
        // round they arrive.
        result = Variant(platform::VarToInteger(args[0]) + platform::VarToInteger(args[1]));
    };
    Variant args[] = {Variant(3), Variant(2)};
    Variant result = ExecScript("TestScript", {"routine Add"}, nullptr, "Add", args);
    EXPECT_EQ(platform::VarToInteger(result), 5);
    // No runner is left, so the temporary scripter's runner was already freed when ExecScript
    // returned.
    EXPECT_EQ(LiveTestRunners(), 0);
}

TEST_F(UnitsTest, ResettingARunningModuleFromItsOwnScriptIsRefused) {
    TQXScripter* scripter = nullptr;
    std::string refusal;
    // The empty name is the main body, so the reset is tried while that same scripter is running.
    // The exception is caught here to keep its text for the check after the run.
    Behaviours()[""] = [&](TTestRunner&, TArgs, Variant&) {
        try {
            ResetRunningModule(scripter);
        } catch (const EScriptError& error) {
            refusal = error.what();
        }
    };
    auto* made = new TQXScripter(nullptr);
    // The behaviour captures this variable by reference and reads it during the run, so it must be
    // set before RunRunner.
    scripter = made;
    made->SetProject(made);
    made->SetScriptFile(folder_.Write("Self.tst", "main"));
    RunRunner(made);
    EXPECT_EQ(refusal, "The module is running");
    ASSERT_NE(made, nullptr);
    // The refused reset left the scripter alive, and the same call goes through once its script
    // has ended.
    ResetRunningModule(made);
}

}  // namespace
}  // namespace koralind::script::testing
