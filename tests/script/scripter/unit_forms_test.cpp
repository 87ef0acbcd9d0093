/*
 * Checks how the life of a unit's form is tied to the scripter that runs it, and how a scripter
 * finds its module. The form tests write a form file and a script side by side, run them, and then
 * look at the form, the window callbacks and the live scripters. Closing a form only hides it; the
 * scripter goes when ProcessReleasedForms runs, so the tests check before and after that call. The
 * last two tests set modules by hand, without form files.
 */
#include <gtest/gtest.h>

#include "platform/variant_convert.h"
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

class UnitFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestLanguage();
        RegisterTestComponents();
        // Answers false to each error prompt, which ends the run that raised the error. The old
        // handler is kept so that TearDown can put it back.
        previousPrompt_ =
            SetScriptErrorPromptHandler([](const TScriptErrorPrompt&) { return false; });
        SetFormWindowSeam({});
    }
    void TearDown() override {
        SetScriptErrorPromptHandler(previousPrompt_);
        SetFormWindowSeam({});
        // Carries out releases that closing a form has put off, so none is left pending for the
        // next test.
        ProcessReleasedForms();
    }

    // For the name "Shown" the form is ShownForm of class TShownForm, with a button Go whose click
    // calls the routine GoClick. The script's path is returned, as that is the file to run.
    std::string WriteFormUnit(const std::string& name, const std::string& script) {
        folder_.Write(name + ".dfm",
                      "object " + name + "Form: T" + name +
                          "Form\n  Caption = 'Unit'\n  ClientWidth = 300\n"
                          "  object Go: TTestButton\n    OnClick = GoClick\n  end\nend\n");
        return folder_.Write(name + ".tst", script);
    }

    TTempFolder folder_;
    TScriptErrorPromptHandler previousPrompt_;
};

TEST_F(UnitFormsTest, ARunFormIsShownAndClosingItFreesItsScripter) {
    std::vector<std::string> shown;
    SetFormWindowSeam({[&](TForm& form) { shown.push_back(form.Name()); }, nullptr, nullptr});
    TQXScripter* scripter = RunUnit(WriteFormUnit("Shown", "main\nroutine GoClick"));
    ASSERT_NE(scripter, nullptr);
    auto* form = dynamic_cast<TScriptUnitForm*>(scripter->Module());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClassName(), "TShownForm");
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(shown, std::vector<std::string>{"ShownForm"});

    // The scripter must outlive Close itself, since a form can be closed from a script that is
    // still running.
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(IsLiveScripter(scripter));
    ProcessReleasedForms();
    EXPECT_FALSE(IsLiveScripter(scripter));
    EXPECT_EQ(LiveTestRunners(), 0);
}

TEST_F(UnitFormsTest, AModalRunAnswersTheModalResultOfTheWindowLayer) {
    // The third callback stands in for the modal loop: what it returns becomes the result of Run.
    SetFormWindowSeam({nullptr, nullptr, [](TForm& form) {
                           EXPECT_TRUE(form.Modal());
                           return mrOk;
                       }});
    TQXScripter scripter(nullptr);
    scripter.SetScriptFile(WriteFormUnit("Modal", "main"));
    scripter.SetModalRun(true);
    EXPECT_EQ(platform::VarToInteger(scripter.Run()), mrOk);
}

TEST_F(UnitFormsTest, CancellingAnErrorEndsTheOwnedForm) {
    // The click reaches this routine through the bound event. Its error is refused by the prompt
    // handler, which marks the run as failed and hides the form.
    Behaviours()["GoClick"] = [](TTestRunner& runner, TArgs, Variant&) {
        runner.ReportError("broken", 0, 0);
    };
    TQXScripter* scripter = RunUnit(WriteFormUnit("Failing", "main\nroutine GoClick"));
    ASSERT_NE(scripter, nullptr);
    auto* form = dynamic_cast<TForm*>(scripter->Module());
    ASSERT_NE(form, nullptr);
    dynamic_cast<TTestButton*>(form->FindComponent("Go"))->Click();
    EXPECT_TRUE(scripter->RunFailed());
    EXPECT_FALSE(form->Visible());
    ProcessReleasedForms();
    EXPECT_FALSE(IsLiveScripter(scripter));
}

// The nearest data module or form up the owner chain counts: the button inside the data module
// gives that module, although the form owns the module in turn.
TEST_F(UnitFormsTest, TheModuleFollowsTheOwnerChain) {
    TForm form(nullptr);
    auto* dataModule = new TDataModule(&form);
    auto* inModule = new TTestButton(dataModule);
    auto* onForm = new TTestButton(&form);

    TQXScripter scripter(nullptr);
    EXPECT_EQ(scripter.GetModule(), nullptr);
    scripter.SetModule(inModule);
    EXPECT_EQ(scripter.GetModule(), dataModule);
    scripter.SetModule(onForm);
    EXPECT_EQ(scripter.GetModule(), &form);
    scripter.SetModule(dataModule);
    EXPECT_EQ(scripter.GetModule(), dataModule);
    scripter.SetUseModule(false);
    EXPECT_EQ(scripter.GetModule(), nullptr);
    scripter.SetModule(nullptr);

    // A scripter owned by a form finds it as its module without a call to SetModule.
    auto* owned = new TQXScripter(&form);
    EXPECT_EQ(owned->GetModule(), &form);
}

TEST_F(UnitFormsTest, DestroyingAModuleThatIsNotOwnedStopsTheScripter) {
    auto module = std::make_unique<TDataModule>(nullptr);
    module->SetName("Data");
    TQXScripter scripter(nullptr);
    scripter.SetLanguage("TestScript");
    scripter.SetScriptText("routine R");
    scripter.SetModule(module.get());
    Variant result;
    scripter.CallNoParamsMethod("R", result);
    EXPECT_NE(scripter.ScriptRun()->FindItem("Data"), nullptr);
    // Destroying the module clears the scripter's pointer to it and drops the runner. The next
    // call compiles again, and the new runner has no item "Data".
    module.reset();
    EXPECT_EQ(scripter.Module(), nullptr);
    EXPECT_EQ(scripter.ScriptRun(), nullptr);
    scripter.CallNoParamsMethod("R", result);
    EXPECT_EQ(scripter.ScriptRun()->FindItem("Data"), nullptr);
}

}  // namespace
}  // namespace koralind::script::testing
