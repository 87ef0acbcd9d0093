/*
 * Drives a scripter through a test language whose runner logs its steps, and checks when scripts
 * are compiled, what the runner is given and how errors come back. Routines named in the script
 * text run the functions that tests put into Behaviours(), and the tests then count or compare the
 * entries in RunnerLog(). The fixture installs a prompt handler that records the prompts and
 * answers them from a flag, so an error needs no person to answer it. Error positions in the
 * script text and in ReportError count from zero, while those shown to the host count from one.
 */
#include "script/scripter/scripter.h"

#include <gtest/gtest.h>

#include "platform/abort.h"
#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/script_action.h"
#include "script/scripter/scripter_prompts.h"
#include "script/scripter/unit_modules.h"
#include "tests/script/scripter/temp_folder.h"
#include "tests/script/scripter/test_components.h"
#include "tests/script/scripter/test_runner.h"

namespace koralind::script::testing {
namespace {

using platform::Variant;

class ScripterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestLanguage();
        RegisterTestComponents();
        // The handler captures this fixture, so it must not outlive it; TearDown sees to that.
        // continueAfterError_ is read at each prompt, so a test can change the answer between
        // calls.
        previousPrompt_ = SetScriptErrorPromptHandler([this](const TScriptErrorPrompt& prompt) {
            prompts_.push_back(prompt);
            return continueAfterError_;
        });
        scripter_.SetLanguage("TestScript");
    }
    // Restores the handler found in SetUp, whichever is installed by now, so a test may put in
    // another one without saving anything.
    void TearDown() override { SetScriptErrorPromptHandler(previousPrompt_); }

    Variant Call(const std::string& name, std::vector<Variant> args = {}) {
        Variant result;
        scripter_.DispatchMethod(name, args, result);
        return result;
    }

    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(RunnerLog().begin(), RunnerLog().end(), entry));
    }

    TQXScripter scripter_{nullptr};
    std::vector<TScriptErrorPrompt> prompts_;
    bool continueAfterError_ = false;
    TScriptErrorPromptHandler previousPrompt_;
};

TEST_F(ScripterTest, CompilesOnFirstCallOnlyAndAgainAfterTheScriptChanges) {
    scripter_.SetScriptText("routine First");
    EXPECT_EQ(LiveTestRunners(), 0);
    Call("First");
    Call("First");
    EXPECT_EQ(Count("parse "), 1);
    EXPECT_EQ(Count("call First"), 2);

    scripter_.SetScriptText("routine Second");
    Call("Second");
    EXPECT_EQ(Count("parse "), 2);
    EXPECT_EQ(LiveTestRunners(), 1);
}

TEST_F(ScripterTest, GivesItemsInTheFixedOrderAndKeepsOwnItemsAcrossRecompilations) {
    TTestButton module(nullptr);
    module.SetName("Panel");
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName("MainForm");
    scripter_.SetModule(form.get());
    scripter_.AddObjectToScript(&module, "Second", true);
    scripter_.AddObjectToScript(&module, "First", false);
    scripter_.SetScriptText("routine R");
    Call("R");
    // The added objects stand in the order of their adding, after the two fixed items and before
    // the module, and the parse follows them all.
    std::vector<std::string> expected = {"item vcl",      "item @@@", "item Second", "item First",
                                         "item MainForm", "parse ",   "call R"};
    EXPECT_EQ(RunnerLog(), expected);

    RunnerLog().clear();
    scripter_.SetScriptText("routine R");
    Call("R");
    // The old runner is freed before the new one is given its items, which shifts the sequence by
    // one: Second moves from index 2 to 3.
    EXPECT_EQ(RunnerLog()[0], "free");
    EXPECT_EQ(RunnerLog()[3], "item Second");
    EXPECT_TRUE(scripter_.ScriptRun()->FindItem("first") != nullptr);
    // The form is destroyed at the end of this test while scripter_ lives on in the fixture, so
    // the pointer is taken back first.
    scripter_.SetModule(nullptr);
}

TEST_F(ScripterTest, PassesArgumentsInDispatchOrderAndReturnsTheResult) {
    Behaviours()["Minus"] = [](TTestRunner&, TArgs args, Variant& result) {
        result = Variant(platform::VarToInteger(args[1]) - platform::VarToInteger(args[0]));
    };
    scripter_.SetScriptText("routine Minus");
    // Dispatch order puts the last argument first, so {3, 10} stands for Minus(10, 3) and args[1]
    // - args[0] is 10 - 3 = 7. Reversing the list on the way would give -7.
    EXPECT_EQ(platform::VarToInteger(Call("Minus", {Variant(3), Variant(10)})), 7);
}

TEST_F(ScripterTest, AnUnknownRoutineGivesUnassignedWithoutAnError) {
    scripter_.SetScriptText("routine Known");
    Variant result = Call("Missing");
    EXPECT_TRUE(platform::VarIsEmpty(result));
    EXPECT_FALSE(scripter_.RunFailed());
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(ScripterTest, OnErrorReceivesOneBasedPositionsAndDecides) {
    std::vector<std::tuple<std::string, int, int>> seen;
    scripter_.OnError = [&](platform::TObject* sender, const ExcepInfo& info, std::int32_t charNo,
                            std::int32_t lineNo, bool& handled) {
        EXPECT_EQ(sender, &scripter_);
        seen.emplace_back(info.bstrDescription, lineNo, charNo);
        handled = false;
    };
    scripter_.SetScriptText("routine R\nerror 2 4 Bad word");
    EXPECT_TRUE(platform::VarIsEmpty(Call("R")));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_tuple(std::string("Bad word"), 3, 5));
    EXPECT_TRUE(scripter_.RunFailed());
    // A script that fails to parse with the error unhandled leaves no runner behind, and a set
    // OnError takes the place of the prompt.
    EXPECT_EQ(scripter_.ScriptRun(), nullptr);
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(ScripterTest, ThePromptShowsTheErrorTextAndCancelStopsTheCall) {
    scripter_.SetScriptFile("");
    scripter_.SetScriptText("routine R\nerror 0 0 Oops");
    continueAfterError_ = false;
    Call("R");
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].Text,
              "Test error\r\nOops\r\n at Line:1, Char:1. \r\n\r\nContinue execution?");
    EXPECT_EQ(prompts_[0].Caption, ScriptApplicationTitle());
    EXPECT_TRUE(scripter_.RunFailed());

    continueAfterError_ = true;
    Call("R");
    EXPECT_EQ(prompts_.size(), 2u);
    EXPECT_FALSE(scripter_.RunFailed());
    // One entry for two calls: the cancelled error stopped the first before the routine ran, and
    // the continued one let the second reach it.
    EXPECT_EQ(Count("call R"), 1);
}

TEST_F(ScripterTest, ErrorsAfterACancelInTheSameCallAreNotShown) {
    Behaviours()["R"] = [](TTestRunner& runner, TArgs, Variant&) {
        // ReportError answers whether to go on. The cancel on the first error is remembered, so
        // the second gets the same answer without a prompt.
        EXPECT_FALSE(runner.ReportError("first", 0, 0));
        EXPECT_FALSE(runner.ReportError("second", 1, 0));
    };
    scripter_.SetScriptText("routine R");
    Call("R");
    EXPECT_EQ(prompts_.size(), 1u);
    EXPECT_TRUE(scripter_.RunFailed());
    // The cancel holds for one call: a new call prompts again, once, which makes two in all.
    Call("R");
    EXPECT_EQ(prompts_.size(), 2u);
}

TEST_F(ScripterTest, AnErrorRaisedWhileThePromptIsOpenContinues) {
    TTestRunner* runner = nullptr;
    Behaviours()["R"] = [&](TTestRunner& r, TArgs, Variant&) {
        runner = &r;
        r.ReportError("outer", 0, 0);
    };
    SetScriptErrorPromptHandler([&](const TScriptErrorPrompt& prompt) {
        prompts_.push_back(prompt);
        // The inner error is reported while the outer prompt is still unanswered, so it returns
        // true and opens no second prompt. The size check keeps the handler from calling itself
        // without end should a second prompt open after all.
        if (prompts_.size() == 1) {
            EXPECT_TRUE(runner->ReportError("inner", 0, 0));
        }
        return false;
    });
    scripter_.SetScriptText("routine R");
    Call("R");
    EXPECT_EQ(prompts_.size(), 1u);
}

TEST_F(ScripterTest, UseExceptionsRaisesTheErrorTextWithFileAndPosition) {
    scripter_.SetUseExceptions(true);
    Behaviours()["R"] = [](TTestRunner& runner, TArgs, Variant&) {
        runner.ReportError("Bad", 2, 4);
    };
    scripter_.SetScriptText("routine R");
    try {
        Call("R");
        FAIL() << "no exception";
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Test error\r\nBad\r\n at Line:3, Char:5. ");
    }
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(ScripterTest, RunnerSelectionErrors) {
    TQXScripter plain(nullptr);
    bool called = false;
    plain.OnError = [&](auto&&...) { called = true; };
    Variant result;
    EXPECT_THROW(
        {
            try {
                plain.CallNoParamsMethod("R", result);
            } catch (const EScriptError& error) {
                EXPECT_STREQ(error.what(), "Scripting Language is not specified");
                throw;
            }
        },
        EScriptError);
    // A missing language goes straight to the caller without passing OnError, unlike the unknown
    // language below.
    EXPECT_FALSE(called);

    plain.SetLanguage("Klingon");
    std::string described;
    std::int32_t line = 0;
    plain.OnError = [&](platform::TObject*, const ExcepInfo& info, std::int32_t charNo,
                        std::int32_t lineNo, bool& handled) {
        described = info.bstrDescription;
        line = lineNo;
        EXPECT_EQ(charNo, -1);
        handled = false;
    };
    EXPECT_THROW(plain.CallNoParamsMethod("R", result), EScriptError);
    EXPECT_EQ(described, "No Script Runner registered for Klingon language");
    EXPECT_EQ(line, -1);

    // Handled does not mean the call can go on, since there is no runner to carry it out; the
    // exception merely becomes EAbort.
    plain.OnError = [](platform::TObject*, const ExcepInfo&, std::int32_t, std::int32_t,
                       bool& handled) { handled = true; };
    EXPECT_THROW(plain.CallNoParamsMethod("R", result), platform::EAbort);

    plain.SetLanguage("");
    TTempFolder folder;
    plain.SetScriptFile(folder.Write("main.xyz", "routine R"));
    plain.OnError = nullptr;
    try {
        plain.CallNoParamsMethod("R", result);
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_STREQ(error.what(), "No Script Runner registered for xyz file type");
    }
}

TEST_F(ScripterTest, CompiledStreamRoundTrip) {
    scripter_.SetScriptText("routine Saved");
    platform::TMemoryStream stream;
    scripter_.SaveCompiledScriptToStream(stream);
    std::string bytes(stream.Size(), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), bytes.size());
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 8), "QXsc3.11");
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(bytes[9], 0);

    TQXScripter loaded(nullptr);
    loaded.SetLanguage("TestScript");
    stream.SetPosition(0);
    // Clearing the log leaves out the parse made for saving, so the zero parses below belong to
    // the loaded scripter, which runs the image it read.
    RunnerLog().clear();
    loaded.LoadCompiledScriptFromStream(stream);
    EXPECT_EQ(Count("load"), 1);
    EXPECT_EQ(Count("parse "), 0);
    Variant result;
    loaded.CallNoParamsMethod("Saved", result);
    EXPECT_EQ(Count("call Saved"), 1);
    EXPECT_EQ(Count("parse "), 0);
}

TEST_F(ScripterTest, CompiledStreamCarriesTheUsedUnitsAndRefusesOtherBytes) {
    platform::TMemoryStream bad;
    bad.WriteBuffer("QXsc3.10", 8);
    bad.SetPosition(0);
    EXPECT_THROW(scripter_.LoadCompiledScriptFromStream(bad), EScriptError);

    // A name over 255 characters cannot use a one-byte length, so the units go with a four-byte
    // one, lowest byte first. With the line break the size is 302, written as 2E 01 00 00.
    std::string longName(300, 'u');
    platform::TMemoryStream stream;
    stream.WriteBuffer("QXsc3.11", 8);
    std::string units = longName + "\r\n";
    auto size = static_cast<std::uint32_t>(units.size());
    std::uint8_t header[5] = {12, static_cast<std::uint8_t>(size),
                              static_cast<std::uint8_t>(size >> 8), 0, 0};
    stream.WriteBuffer(header, 5);
    stream.WriteBuffer(units.data(), units.size());
    std::string image = "routine X";
    std::uint32_t imageSize = static_cast<std::uint32_t>(image.size());
    stream.WriteBuffer(&imageSize, 4);
    stream.WriteBuffer(image.data(), image.size());
    stream.SetPosition(0);
    scripter_.LoadCompiledScriptFromStream(stream);
    EXPECT_EQ(scripter_.UsedUnitNames(), std::vector<std::string>{longName});
}

TEST_F(ScripterTest, EvaluateUsesTheLanguageTemplate) {
    RegisterEvaluateTemplate("TestScript", [](std::string_view expression) {
        return "routine Calculate\n' " + std::string(expression);
    });
    Behaviours()["Calculate"] = [](TTestRunner& runner, TArgs, Variant& result) {
        result = Variant(runner.Text());
    };
    EXPECT_EQ(platform::VarToStr(scripter_.Evaluate("1+2")), "routine Calculate\n' 1+2");
    // Evaluate replaces the scripter's script text and leaves it so; a caller who needs the former
    // script has to set it again.
    EXPECT_EQ(scripter_.ScriptText(), "routine Calculate\n' 1+2");
    EXPECT_TRUE(platform::VarIsEmpty(scripter_.Evaluate("")));
    scripter_.SetLanguage("NoTemplate");
    EXPECT_TRUE(platform::VarIsEmpty(scripter_.Evaluate("3")));
}

TEST_F(ScripterTest, AStopDuringARunWaitsUntilTheRunEnds) {
    Behaviours()["R"] = [this](TTestRunner& runner, TArgs, Variant& result) {
        // R is still on the stack, so its runner has to outlive the stop and the change of text.
        // The nested call proves it: R2 stands in the old text alone, yet it runs, and Text() is
        // unchanged.
        scripter_.Stop();
        scripter_.SetScriptText("routine Other");
        Variant nested;
        scripter_.CallNoParamsMethod("R2", nested);
        result = Variant(runner.Text());
    };
    scripter_.SetScriptText("routine R\nroutine R2");
    EXPECT_EQ(platform::VarToStr(Call("R")), "routine R\nroutine R2");
    // Once the outer call has returned, the delayed stop has taken effect, and the next call
    // compiles the new text.
    EXPECT_EQ(scripter_.ScriptRun(), nullptr);
    EXPECT_EQ(Count("call R2"), 1);
    Call("Other");
    EXPECT_EQ(Count("call Other"), 1);
}

TEST_F(ScripterTest, SyntaxCheckReportsOneBasedPositionsWithoutItems) {
    scripter_.AddObjectToScript(&scripter_, "Self", false);
    scripter_.SetScriptText("routine A\nerror 1 6 Missing end");
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string text;
    RunnerLog().clear();
    EXPECT_FALSE(scripter_.CheckSyntaxEx2(line, column, true, text));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(text, "Missing end");
    EXPECT_TRUE(prompts_.empty());
    EXPECT_EQ(Count("item vcl"), 0);
    // The added object still reaches the checking runner while vcl does not, and that runner is
    // not kept afterwards.
    EXPECT_EQ(Count("item Self"), 1);
    EXPECT_EQ(scripter_.ScriptRun(), nullptr);
}

TEST_F(ScripterTest, HostVariablesGoThroughTheHandlers) {
    std::map<std::string, Variant> host = {{"Count", Variant(5)}, {"Total", Variant(7)}};
    scripter_.OnGetUserVarID = [&](const std::string& name, std::int32_t& id) {
        // Leaving id alone is how the handler says it does not know the name, which GetUserVarID
        // turns into -1.
        if (host.count(name)) id = 40;
    };
    scripter_.OnGetUserVar = [&](const std::string& name, std::int32_t id, Variant& value) {
        EXPECT_EQ(id, 40);
        value = host[name];
    };
    EXPECT_EQ(scripter_.GetUserVarID("Missing"), -1);
    std::int32_t index = scripter_.GetUserVarID("Count");
    // The index is the scripter's own place number, not the handler's 40, which is handed back to
    // OnGetUserVar. Missing took no place, so Count gets 0.
    EXPECT_EQ(index, 0);
    Variant value;
    scripter_.GetUserVar(index, value);
    EXPECT_EQ(platform::VarToInteger(value), 5);
    EXPECT_EQ(scripter_.SetUserVar(index, Variant(6)), DISP_E_MEMBERNOTFOUND);
    scripter_.OnSetUserVar = [&](const std::string& name, std::int32_t, const Variant& v) {
        host[name] = v;
    };
    EXPECT_EQ(scripter_.SetUserVar(index, Variant(6)), S_OK);
    EXPECT_EQ(platform::VarToInteger(host["Count"]), 6);
    // A name asked for again (a loop reading it) keeps its place; another name gets the next.
    EXPECT_EQ(scripter_.GetUserVarID("Count"), index);
    EXPECT_EQ(scripter_.GetUserVarID("Total"), index + 1);
    EXPECT_EQ(scripter_.GetUserVarID("Count"), index);
}

TEST_F(ScripterTest, ScriptVariablesAreReachedThroughTheLiveRunner) {
    scripter_.SetScriptText("var Total");
    EXPECT_TRUE(platform::VarIsEmpty(scripter_.ScriptVar("Total")));
    // Calling an unknown routine compiles the script and runs nothing, which is enough to create
    // the runner that holds the variable.
    Call("nothing");
    scripter_.SetScriptVar("Total", Variant(9));
    EXPECT_EQ(platform::VarToInteger(scripter_.ScriptVar("total")), 9);
}

TEST_F(ScripterTest, ScriptActionsRunTheirRoutinesWithThemselvesAsArgument) {
    std::vector<std::string> seen;
    for (const char* name : {"DoIt", "Check"}) {
        std::string routine = name;
        Behaviours()[routine] = [&seen, routine](TTestRunner&, TArgs args, Variant&) {
            ASSERT_EQ(args.size(), 1u);
            seen.push_back(routine + " " + VarToObject(args[0])->ClassName());
        };
    }
    scripter_.SetScriptText("routine DoIt\nroutine Check");
    auto* action = new TQXScriptAction(&scripter_);
    // Being owned by the scripter does not connect the action to it, so Execute has nothing to run
    // until SetScripter is called.
    EXPECT_FALSE(action->Execute());
    action->SetScripter(&scripter_);
    action->ExecuteMethod = "DoIt";
    action->UpdateMethod = "Check";
    EXPECT_TRUE(action->Execute());
    EXPECT_TRUE(action->Update());
    EXPECT_EQ(seen, (std::vector<std::string>{"DoIt TQXScriptAction", "Check TQXScriptAction"}));
}

}  // namespace
}  // namespace koralind::script::testing
