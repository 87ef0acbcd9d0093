// DelphiScript through the scripter, as reports, add-ins and the database bindings use it:
// compiling on first use, calls with arguments, named objects, bound events, compiled scripts
// saved and loaded, errors with their positions, and the runner's dispatch object.

#include "script/delphi/delphi_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/memory_stream.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/bindings/script_engine_bindings.h"
#include "script/registry.h"
#include "script/scripter/scripter.h"
#include "script/scripter/scripter_prompts.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script::delphi {
namespace {

using platform::Variant;

using TDsKeyEvent = std::function<void(platform::TObject* sender, std::int32_t& key)>;

// A field control reduced to what scripts touch.
class TDsTestEdit : public platform::TComponent {
public:
    explicit TDsTestEdit(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo() {
        using B = TDsTestEdit;
        // The static local gives the class one description at one address. That matters because
        // the registration below keeps working with a pointer and a reference to it.
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<B>("TDsTestEdit", &platform::TComponent::StaticClassInfo())
                .String(
                    "Text", [](const B& b) { return b.Text; },
                    [](B& b, std::string v) { b.Text = std::move(v); })
                .Event("OnKey", "TDsKeyEvent", &B::OnKey)
                .Build();
        return info;
    }
    // Lets code that holds the object only as a base class still find Text and OnKey.
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The handler gets key by reference and may change it, so the caller sees the handler's
    // answer. With no handler bound the key comes back unchanged.
    std::int32_t PressKey(std::int32_t key) {
        if (OnKey) OnKey(this, key);
        return key;
    }

    std::string Text;
    // Not among the published properties, so a script can only change it through the registered
    // AddToContent.
    std::string Content;
    TDsKeyEvent OnKey;
};

// The registries serve the whole process while SetUp runs for every test, so a static local does
// the work once. The event type is registered under the same string that the class description
// gives for OnKey; the two must stay equal for a script procedure to be bound to it.
void RegisterOnce() {
    static const bool registered = [] {
        RegisterDelphiScriptRunner();
        RegisterEventType<TDsKeyEvent>("TDsKeyEvent");
        RegisterClassList({&TDsTestEdit::StaticClassInfo()});
        RegisterMethod(TDsTestEdit::StaticClassInfo(), "AddToContent",
                       [](TDsTestEdit& self, std::string text) { self.Content += text; });
        return true;
    }();
    (void)registered;
}

// The base fixture brings the scripter, the error list and Call. The registrations run ahead of
// its SetUp so that the language and the test class are known by the time the scripter is
// prepared.
class DelphiRunnerTest : public script::testing::ScripterFixture {
protected:
    DelphiRunnerTest() : ScripterFixture("DelphiScript") {}

    void SetUp() override {
        RegisterOnce();
        ScripterFixture::SetUp();
    }

    // There is a runner only after a script has been compiled, so a test must call or run
    // something before it uses this.
    TDelphiRunner& Runner() {
        auto* runner = dynamic_cast<TDelphiRunner*>(scripter.ScriptRun());
        EXPECT_NE(runner, nullptr);
        return *runner;
    }
};

TEST_F(DelphiRunnerTest, CompilesOnFirstUseAndCallsRoutinesWithArguments) {
    scripter.SetScriptText(
        "var Calls: Integer;\n"
        "function Add(a, b: Integer): Integer;\n"
        "begin\n"
        "  Calls := Calls + 1;\n"
        "  Result := a + b;\n"
        "end;\n"
        "function Greet(Name: String; Greeting: String = 'Hello'): String;\n"
        "begin\n"
        "  Result := Greeting + ', ' + Name;\n"
        "end;\n"
        "begin\n"
        "  Calls := 100;\n"
        "end.");
    // Setting the text compiles nothing; the first Call does.
    EXPECT_EQ(scripter.ScriptRun(), nullptr);
    // Dispatch order: the last argument first.
    EXPECT_EQ(platform::VarToInteger(Call("Add", {Variant(2), Variant(40)})), 42);
    EXPECT_EQ(platform::VarToStr(Call("Greet", {Variant("Ann")})), "Hello, Ann");
    // Last argument first: "Hi" is Greeting and "Bo" is Name. The call before it gives only Name,
    // so Greeting takes its default.
    EXPECT_EQ(platform::VarToStr(Call("Greet", {Variant("Hi"), Variant("Bo")})), "Hi, Bo");
    // Calling a routine does not run the main block. Calls is 1 from the single Add; had the block
    // run first, it would be 101. Only Run below sets it to 100.
    EXPECT_EQ(platform::VarToInteger(scripter.ScriptVar("Calls")), 1);
    scripter.Run();
    EXPECT_EQ(platform::VarToInteger(scripter.ScriptVar("Calls")), 100);
    // Calling a routine the script does not have answers an empty value and reports no error.
    EXPECT_TRUE(platform::VarIsEmpty(Call("Missing")));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiRunnerTest, NamedObjectsWithGlobalMembersAndABoundEvent) {
    TDsTestEdit edit(nullptr);
    edit.SetName("edTitle");
    TDsTestEdit note(nullptr);
    note.SetName("edNote");
    edit.Text = "draft";
    // With true the object's members can be used without its name, so the bare Text and
    // AddToContent in Tidy act on edit. The note is added with false and is reached only as
    // edNote.
    scripter.AddObjectToScript(&edit, "edTitle", true);
    scripter.AddObjectToScript(&note, "edNote", false);
    scripter.SetScriptText(
        "procedure Tidy;\n"
        "begin\n"
        "  Text := Text + '!';\n"
        "  AddToContent('[' + Text + ']');\n"
        "  edNote.Text := edTitle.Text;\n"
        "end;\n"
        "procedure edTitle_Key(Sender; var Key);\n"
        "begin\n"
        "  if Key = 13 then Key := 0;\n"
        "end;");
    Call("Tidy");
    EXPECT_EQ(edit.Text, "draft!");
    EXPECT_EQ(edit.Content, "[draft!]");
    EXPECT_EQ(note.Text, "draft!");

    // The binding ties the component's event to the script procedure by name. Key is a var
    // parameter, so what the script assigns travels back through the handler to PressKey: 13
    // becomes 0, while 65 passes through.
    TEventItem& binding = scripter.Events().Add();
    binding.SetComponent(&edit);
    binding.SetEvent("OnKey");
    binding.SetScriptMethod("edTitle_Key");
    EXPECT_EQ(edit.PressKey(65), 65);
    EXPECT_EQ(edit.PressKey(13), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiRunnerTest, ACompiledScriptRoundTripsWithoutItsSource) {
    scripter.SetScriptText(
        "const Base = 10;\n"
        "var Total;\n"
        "function Twice(x): Integer; begin Result := 2 * x + Base; end;\n"
        "begin Total := Twice(1); end.");
    platform::TMemoryStream stream;
    // Nothing has been called yet, so saving has to compile the script itself.
    scripter.SaveCompiledScriptToStream(stream);

    TQXScripter loaded(nullptr);
    loaded.SetLanguage("DelphiScript");
    stream.SetPosition(0);
    loaded.LoadCompiledScriptFromStream(stream);
    Variant args[] = {Variant(5)};
    Variant result;
    // Twice(5) is 2 * 5 + 10 = 20. The constant has to work in a scripter that never saw the
    // source.
    loaded.CallRoutine("Twice", args, result);
    EXPECT_EQ(platform::VarToInteger(result), 20);
    auto* runner = dynamic_cast<TDelphiRunner*>(loaded.ScriptRun());
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(runner->Source().empty());
    // The main block was saved as well: running it sets Total to Twice(1) = 12.
    loaded.Run();
    EXPECT_EQ(platform::VarToInteger(loaded.ScriptVar("Total")), 12);

    // A runner loaded from a stream saves what it holds.
    platform::TMemoryStream again;
    runner->SaveToStream(again);
    again.SetPosition(0);
    // This runner is used directly, with no scripter around it, and is filled from the second
    // stream. Twice(3) = 16 shows that a save made from loaded code is complete.
    TDelphiRunner copy(nullptr, "copy");
    copy.LoadFromStream(again);
    Variant three[] = {Variant(3)};
    copy.CallRoutine("Twice", three, result);
    EXPECT_EQ(platform::VarToInteger(result), 16);
}

// A runner that has neither compiled nor loaded anything has nothing to write and must say so
// instead of leaving an empty stream.
TEST_F(DelphiRunnerTest, SavingBeforeCompilingFails) {
    TDelphiRunner runner(nullptr, "bare");
    platform::TMemoryStream stream;
    try {
        runner.SaveToStream(stream);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Script is not parsed");
    }
}

TEST_F(DelphiRunnerTest, ErrorsReachOnErrorWithOneBasedPositions) {
    scripter.SetScriptText("procedure P;\nbegin\n  x := ;\nend;");
    // A compile error is reported to OnError and then thrown to the caller. The run-time error
    // further down is only reported, and its call answers an empty value.
    EXPECT_THROW(Call("P"), std::exception);
    ASSERT_EQ(errors.size(), 1u);
    // The last word of the recorded text is line:char, so its first two characters show the line,
    // counted from 1.
    EXPECT_EQ(errors[0].substr(errors[0].rfind(' ') + 1, 2), "3:") << errors[0];
    EXPECT_TRUE(scripter.RunFailed());

    errors.clear();
    scripter.SetScriptText("function Divide(a, b): Integer;\nbegin\n  Result := a div b;\nend;");
    // In last-first order this is a = 1 and b = 0.
    EXPECT_TRUE(platform::VarIsEmpty(Call("Divide", {Variant(0), Variant(1)})));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("zero"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].substr(errors[0].rfind(' ') + 1, 2), "3:") << errors[0];
}

// However the scripter handles a compile error (its OnError, the message box, UseExceptions), the
// handling sees it first; unless it was taken as handled, the call then fails with it.
TEST_F(DelphiRunnerTest, ACompileErrorPassesOnToTheCallerOnceHandlingHasSeenIt) {
    struct Case {
        const char* handling;
        bool onError;        // else the message box
        bool handled;        // what OnError or the box answers
        bool useExceptions;  // without OnError
        const char* raised;  // what the call raises; nullptr for nothing
    } const cases[] = {
        {"OnError leaves it", true, false, false,
         "Syntax error at Line: 2  Char: 8\r\nExpression expected but ; found"},
        {"OnError takes it", true, true, false, nullptr},
        {"box answered Cancel", false, false, false,
         "Syntax error at Line: 2  Char: 8\r\nExpression expected but ; found"},
        {"box answered OK", false, true, false, nullptr},
        {"UseExceptions", false, false, true,
         "Expression expected but ; found\r\n at Line:3, Char:9. "},
    };
    // Both OnError and the message box write into this list and answer with the same flag, so the
    // checks after the call need not know which of them ran.
    std::vector<std::string> seen;
    bool answer = false;
    // The prompt handler belongs to the process, not to the scripter, and this one refers to
    // locals of the test. The former one is therefore put back at the end.
    const TScriptErrorPromptHandler previousPrompt =
        SetScriptErrorPromptHandler([&](const TScriptErrorPrompt& prompt) {
            seen.push_back(prompt.Text);
            return answer;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handling);
        seen.clear();
        answer = c.handled;
        // Cleared in every round, because a handler left from the previous case would answer
        // before the message box could.
        scripter.OnError = nullptr;
        if (c.onError) {
            scripter.OnError = [&](platform::TObject*, const ExcepInfo& info, std::int32_t charNo,
                                   std::int32_t lineNo, bool& handled) {
                seen.push_back(info.bstrDescription + " " + std::to_string(lineNo) + ":" +
                               std::to_string(charNo));
                handled = answer;
            };
        }
        scripter.SetUseExceptions(c.useExceptions);
        scripter.SetScriptText("procedure P;\nbegin\n  x := ;\nend;");
        // Stays empty when the call throws nothing, which is what a null raised field is compared
        // with.
        std::string raised;
        try {
            Call("P");
        } catch (const std::exception& error) {
            raised = error.what();
        }
        EXPECT_EQ(raised, c.raised != nullptr ? c.raised : "");
        // With UseExceptions the exception is the whole report; neither OnError nor the box is
        // asked.
        EXPECT_EQ(seen.size(), c.useExceptions ? 0u : 1u);
        if (!c.useExceptions) {
            EXPECT_TRUE(scripter.RunFailed());
        }
        // A failed compilation leaves no runner behind, so the next call compiles the new text
        // from the start.
        EXPECT_EQ(scripter.ScriptRun(), nullptr);

        // The next call of a mended script runs.
        scripter.SetScriptText("function F: Integer;\nbegin\n  Result := 7;\nend;");
        EXPECT_EQ(platform::VarToInteger(Call("F")), 7);
        EXPECT_FALSE(scripter.RunFailed());
    }
    SetScriptErrorPromptHandler(previousPrompt);
}

// The check hands back line and text through its parameters and throws nothing, though the same
// script makes Call fail. Lines count from 1 here too.
TEST_F(DelphiRunnerTest, ASyntaxCheckFindsTheErrorSilently) {
    scripter.OnError = nullptr;
    scripter.SetScriptText("procedure P;\nbegin\n  x := ;\nend;");
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string text;
    EXPECT_FALSE(scripter.CheckSyntaxEx2(line, column, false, text));
    EXPECT_EQ(line, 3);
    EXPECT_NE(text.find("expected"), std::string::npos) << text;
    scripter.SetScriptText("procedure P;\nbegin\nend;");
    EXPECT_TRUE(scripter.CheckSyntaxEx2(line, column, false, text));
}

// With no OnError and UseExceptions on, a run-time error reaches the caller as an exception, with
// the position added to its text.
TEST_F(DelphiRunnerTest, UseExceptionsRaisesTheErrorWithItsPosition) {
    scripter.OnError = nullptr;
    scripter.SetUseExceptions(true);
    scripter.SetScriptText("procedure Fail(a);\nbegin\n  a := 1 div a;\nend;");
    try {
        Call("Fail", {Variant(0)});
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("Division by zero"), std::string::npos) << text;
        EXPECT_NE(text.find(" at Line:3, Char:"), std::string::npos) << text;
    }
}

TEST_F(DelphiRunnerTest, TheDispatchObjectFollowsItsIdAndInvokeRules) {
    TDsTestEdit edit(nullptr);
    // Given the name of a routine on purpose, so that the two compete in the lookup below.
    scripter.AddObjectToScript(&edit, "Both", false);
    scripter.SetScriptText(
        "const Limit = 7;\n"
        "var Items, Count;\n"
        "function Both(a, b): Integer; begin Result := a * b; end;\n"
        "function Sq(x): Integer; begin Result := x * x; end;\n"
        "begin Items := [10, 20, 30]; end.");
    // The main block has to run first, as it is what fills Items.
    scripter.Run();
    IDispatchRef dispatch = Runner().GetScriptDispatch();
    // Looks up one name and folds any failure into DISPID_UNKNOWN, so an id can go straight into
    // Invoke.
    auto id = [&](const std::string& name) {
        const std::string names[] = {name};
        DispId ids[] = {DISPID_UNKNOWN};
        const HRESULT status = dispatch->GetIDsOfNames(names, ids);
        return status == S_OK ? ids[0] : DISPID_UNKNOWN;
    };

    // A routine wins over a named item of the same name.
    Variant two[] = {Variant(3), Variant(4)};
    Variant result;
    EXPECT_EQ(dispatch->Invoke(id("Both"), DISPATCH_METHOD, two, &result, nullptr), S_OK);
    EXPECT_EQ(platform::VarToInteger(result), 12);
    // The number of arguments must fit: one is too few for Both, and two are too many for Sq.
    Variant one[] = {Variant(3)};
    EXPECT_EQ(dispatch->Invoke(id("Both"), DISPATCH_METHOD, one, &result, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(dispatch->Invoke(id("Sq"), DISPATCH_METHOD, two, &result, nullptr),
              DISP_E_BADPARAMCOUNT);

    // A global variable read with one index gives one element.
    Variant index[] = {Variant(1)};
    EXPECT_EQ(dispatch->Invoke(id("Items"), DISPATCH_PROPERTYGET, index, &result, nullptr), S_OK);
    EXPECT_EQ(platform::VarToInteger(result), 20);
    // In a property put the new value comes first and the index after it, so this stores 99 in
    // Items[2], which the next read gets back.
    Variant put[] = {Variant(99), Variant(2)};
    EXPECT_EQ(dispatch->Invoke(id("Items"), DISPATCH_PROPERTYPUT, put, nullptr, nullptr), S_OK);
    Variant last[] = {Variant(2)};
    dispatch->Invoke(id("Items"), DISPATCH_PROPERTYGET, last, &result, nullptr);
    EXPECT_EQ(platform::VarToInteger(result), 99);

    // Constants have ids of their own from 65000 upwards and can be read like properties.
    EXPECT_GE(id("Limit"), 65000);
    EXPECT_EQ(dispatch->Invoke(id("Limit"), DISPATCH_PROPERTYGET, {}, &result, nullptr), S_OK);
    EXPECT_EQ(platform::VarToInteger(result), 7);
    EXPECT_LT(id("vcl"), 0);
    EXPECT_EQ(id("Nowhere"), DISPID_UNKNOWN);

    std::vector<std::string> vars;
    Runner().GetVarList(vars);
    // The whole list is compared, order included: Count comes before Items although the script
    // declares them the other way round, and the constant Limit is not in it.
    EXPECT_EQ(vars, (std::vector<std::string>{"Count", "Items"}));
}

// Stop takes the runner away while the dispatch object is still held. The object must notice this
// and answer with an error, not reach for the runner that is gone.
TEST_F(DelphiRunnerTest, TheDispatchOutlivingItsRunnerAnswersWithoutIt) {
    scripter.SetScriptText("function F: Integer; begin Result := 1; end;");
    Call("F");
    IDispatchRef dispatch = Runner().GetScriptDispatch();
    scripter.Stop();
    ExcepInfo info;
    EXPECT_EQ(dispatch->Invoke(1, DISPATCH_METHOD, {}, nullptr, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrDescription, "Compile before run");
}

// The expression is only text until Run is executing, so its x has to be found among the variables
// of the running script, with the value 6 just assigned.
TEST_F(DelphiRunnerTest, EvaluateWithinAScriptReadsItsGlobals) {
    scripter.SetScriptText(
        "var x, y;\n"
        "function Run: Variant; begin x := 6; Result := Evaluate('x * 7'); end;");
    EXPECT_EQ(platform::VarToInteger(Call("Run")), 42);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The conversion routines of the scripter unit answer through their var parameter.
TEST_F(DelphiRunnerTest, VarFromObjectAnswersThroughItsVarParameter) {
    // VarFromObject comes from these bindings, so they are registered before the script that uses
    // it is compiled.
    RegisterScriptEngineBindings();
    TDsTestEdit edit(nullptr);
    edit.Text = "seen";
    scripter.AddObjectToScript(&edit, "edTitle", false);
    scripter.SetScriptText(
        "function FromNil: Variant;\n"
        "var n;\n"
        "begin\n"
        "  n := 5;\n"
        "  VarFromObject(nil, n);\n"
        "  Result := n;\n"
        "end;\n"
        "function FromEdit: Variant;\n"
        "var o;\n"
        "begin\n"
        "  VarFromObject(edTitle, o);\n"
        "  Result := o.Text;\n"
        "end;");
    // The script sets n to 5 first, so Null can only come from the routine writing through its
    // parameter. In FromEdit, o must hold the object itself for o.Text to be readable.
    EXPECT_TRUE(platform::VarIsNull(Call("FromNil")));
    EXPECT_EQ(platform::VarToStr(Call("FromEdit")), "seen");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace koralind::script::delphi
