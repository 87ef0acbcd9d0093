/*
 * Drives one engine directly through its host interface, without a scripter on top, and checks the
 * HRESULTs, the values and what the recording site was told. Load parses and then connects, so
 * top-level code has run before the first Call. Call looks a name up in the script dispatch and
 * invokes it, and its HRESULT is seen only by tests that pass answer. Items have to be added
 * before the text that uses them runs. Engine and site belong to a single test, so recorded errors
 * and states add up only within it. Reported lines count from 0 here.
 */
#include <gtest/gtest.h>

#include "js_engine_fixture.h"
#include "platform/variant_convert.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

TEST_F(JsEngineTest, RoutinesAreCalledWithArgumentsAndResults) {
    ASSERT_EQ(Load("function Add(a, b) { return a + b; }"), S_OK);
    EXPECT_EQ(Call("Add", {Int(2), Int(3)}), Int(5));
    // The text 2 stays a string on its way in, so + joins instead of adding and the answer is 23,
    // not 5.
    EXPECT_EQ(Call("Add", {Variant("2"), Int(3)}), Variant::FromOleStr("23"));
}

TEST_F(JsEngineTest, RoutineNamesIgnoreCaseWhenOnlyOneMatches) {
    ASSERT_EQ(Load("function Add(a, b) { return a + b; }\n"
                   "function twice(x) { return 2 * x; } function TWICE(x) { return 0; }"),
              S_OK);
    // add has only Add to match and finds it. twice and TWICE each have an exact match, which wins
    // over the other spelling. Twice matches both without being either, so it is an unknown name.
    EXPECT_EQ(Call("add", {Int(1), Int(1)}), Int(2));
    EXPECT_EQ(Call("TWICE", {Int(4)}), Int(0));
    EXPECT_EQ(Call("twice", {Int(4)}), Int(8));
    HRESULT answer = S_OK;
    Call("Twice", {Int(4)}, &answer);
    EXPECT_EQ(answer, DISP_E_UNKNOWNNAME);
}

TEST_F(JsEngineTest, AMissingRoutineOrAWrongArgumentCountIsNoError) {
    ASSERT_EQ(Load("function Add(a, b) { return a + b; }\nvar count = 3;"), S_OK);
    HRESULT answer = S_OK;
    EXPECT_TRUE(platform::VarIsEmpty(Call("Missing", {}, &answer)));
    EXPECT_EQ(answer, DISP_E_UNKNOWNNAME);
    // The surplus third argument is dropped as in any JavaScript call, leaving 1 + 2.
    EXPECT_EQ(Call("Add", {Int(1), Int(2), Int(3)}), Int(3));
    EXPECT_TRUE(site.errors.empty());
    // A variable is no routine: nothing runs, nothing is reported.
    EXPECT_TRUE(platform::VarIsEmpty(Call("count", {}, &answer)));
    // Unlike Missing, count is found by GetIDsOfNames. It is the invocation as a method that is
    // refused, hence the different code.
    EXPECT_EQ(answer, DISP_E_MEMBERNOTFOUND);
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(JsEngineTest, TopLevelCodeRunsOnceWhenTheEngineConnects) {
    auto log = std::make_shared<FakeObject>();
    int runs = 0;
    log->Method("Note", [&](std::span<Variant>, Variant&) {
        ++runs;
        return S_OK;
    });
    AddItem("Log", log);
    // Parses without Load, which would connect at once and hide the state between the two steps,
    // where nothing may have run.
    ASSERT_EQ(engine->ParseScriptText("Log.Note(); var loaded = true;", {}, 0, 0, 0, nullptr),
              S_OK);
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(engine->SetScriptState(ScriptState::Connected), S_OK);
    EXPECT_EQ(runs, 1);
    HRESULT answer = S_OK;
    // A call under an empty name must not run the top-level code again, whatever it answers.
    Call("", {}, &answer);
    EXPECT_EQ(runs, 1);
    // Text parsed into a connected engine runs at once.
    ASSERT_EQ(engine->ParseScriptText("Log.Note();", {}, 0, 0, 0, nullptr), S_OK);
    EXPECT_EQ(runs, 2);
    // Initialized comes from SetUp. Parsing more text into the connected engine adds no further
    // state change.
    EXPECT_EQ(site.states,
              (std::vector<ScriptState>{ScriptState::Initialized, ScriptState::Connected}));
}

TEST_F(JsEngineTest, GlobalVariablesAreListedWithoutRoutinesAndItems) {
    AddItem("Form1", std::make_shared<FakeObject>());
    // count is assigned without var and still becomes a global, so it has to be listed with the
    // declared ones.
    ASSERT_EQ(Load("var total = 1, name = 'x'; function f() {} count = 2;"), S_OK);
    std::vector<std::string> names;
    ASSERT_EQ(engine->GetScriptVariables(names), S_OK);
    // Sorted first, so the test does not depend on the order in which the engine lists names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"count", "name", "total"}));
}

TEST_F(JsEngineTest, GlobalVariablesAreReadAndWrittenThroughTheScriptDispatch) {
    ASSERT_EQ(Load("var total = 1; function get() { return total; }"), S_OK);
    IDispatchRef script = engine->GetScriptDispatch({});
    std::string names[] = {"total"};
    DispId ids[] = {DISPID_UNKNOWN};
    // One id serves the write and the read that follow. Call then confirms that the script's own
    // code sees 41 too.
    ASSERT_EQ(script->GetIDsOfNames(names, ids), S_OK);
    Variant value[] = {Int(41)};
    EXPECT_EQ(script->Invoke(ids[0], DISPATCH_PROPERTYPUT, value, nullptr, nullptr), S_OK);
    Variant read;
    EXPECT_EQ(script->Invoke(ids[0], DISPATCH_PROPERTYGET, {}, &read, nullptr), S_OK);
    EXPECT_EQ(read, Int(41));
    EXPECT_EQ(Call("get"), Int(41));
}

TEST_F(JsEngineTest, ItemsAreVisibleByNameAndGlobalMembersWithout) {
    auto form = std::make_shared<FakeObject>();
    form->Value("Caption", Variant("Stamps"))
        .Method("Twice", [](std::span<Variant> args, Variant& result) {
            result = Variant(platform::VarToInteger(args[0]) * 2);
            return S_OK;
        });
    auto data = std::make_shared<FakeObject>();
    data->Value("Caption", Variant("Data"));
    // Both items have a Caption, but only Form1 offers its members globally, so the bare name
    // means Form1's and Data's needs its qualifier.
    AddItem("Form1", form, true);
    AddItem("Data", data);
    ASSERT_EQ(Load("function captions() { return Caption + '/' + Form1.Caption + '/' + "
                   "Data.Caption; }\n"
                   "function rename(text) { Caption = text; }\n"
                   "function twice(x) { return Twice(x); }"),
              S_OK);
    EXPECT_EQ(Call("captions"), Variant::FromOleStr("Stamps/Stamps/Data"));
    // Writing the bare name has to reach the item's property and not create a script global that
    // hides it.
    Call("rename", {Variant("Coins")});
    EXPECT_EQ(form->Get("Caption"), Variant::FromOleStr("Coins"));
    // The script's twice and the item's Twice differ only in case. Inside the script they must
    // stay apart, or the routine would call itself instead of the item.
    EXPECT_EQ(Call("twice", {Int(21)}), Int(42));
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(JsEngineTest, ScriptGlobalsAndBuiltInsWinOverItemMembers) {
    auto form = std::make_shared<FakeObject>();
    // Caption collides with a script variable and Math with a built-in object. Left collides with
    // nothing, which shows that the item's members are still reached.
    form->Value("Caption", Variant("item")).Value("Math", Variant("item")).Value("Left", Int(5));
    AddItem("Form1", form, true);
    ASSERT_EQ(Load("var Caption = 'script';\n"
                   "function read() { return Caption + ' ' + typeof Math + ' ' + Left; }"),
              S_OK);
    EXPECT_EQ(Call("read"), Variant::FromOleStr("script object 5"));
    EXPECT_EQ(form->Get("Caption"), Variant("item"));
}

TEST_F(JsEngineTest, TheLastItemAddedWinsAmongGlobalMembers) {
    auto first = std::make_shared<FakeObject>();
    first->Value("Name", Variant("first")).Value("Only", Variant("first only"));
    auto second = std::make_shared<FakeObject>();
    second->Value("Name", Variant("second"));
    AddItem("First", first, true);
    AddItem("Second", second, true);
    ASSERT_EQ(Load("function read() { return Name + ', ' + Only; }"), S_OK);
    // Name is in both items and comes from the later one. Only is missing there, so the search
    // goes on to the earlier item.
    EXPECT_EQ(Call("read"), Variant::FromOleStr("second, first only"));
}

TEST_F(JsEngineTest, AnItemTheSiteDoesNotHaveIsRefused) {
    // Calls the engine directly, because AddItem would first put the object into the site and the
    // lookup would succeed.
    EXPECT_EQ(engine->AddNamedItem("Ghost", SCRIPTITEM_ISVISIBLE), E_INVALIDARG);
    EXPECT_EQ(engine->AddNamedItem("", SCRIPTITEM_ISVISIBLE), E_INVALIDARG);
}

TEST_F(JsEngineTest, ASyntaxErrorIsReportedWithItsLineAndNothingIsKept) {
    EXPECT_EQ(Load("var a = 1;\n\nvar b = ;\n"), SCRIPT_E_REPORTED);
    ASSERT_EQ(site.errors.size(), 1u);
    // The faulty statement is on the third line, which is 2 when counted from 0.
    EXPECT_EQ(site.errors[0].Line, 2);
    EXPECT_EQ(site.errors[0].Character, 0);
    EXPECT_EQ(site.errors[0].Info.bstrSource, "JavaScript compilation error");
    EXPECT_NE(site.errors[0].Info.bstrDescription.find("SyntaxError"), std::string::npos);
    // The position travels in Line and Character, so the message must not repeat it.
    EXPECT_EQ(site.errors[0].Info.bstrDescription.find("(line"), std::string::npos);
    EXPECT_TRUE(platform::VarIsEmpty(Call("a")));
}

TEST_F(JsEngineTest, TheStartingLineMovesReportedLines) {
    // The fourth argument is the number of the text's first line, so an error on that line is
    // reported as 10 itself.
    EXPECT_EQ(engine->ParseScriptText("x = ;", {}, 0, 10, 0, nullptr), SCRIPT_E_REPORTED);
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Line, 10);
}

TEST_F(JsEngineTest, ARunTimeErrorOfARoutineIsReportedWithItsLine) {
    ASSERT_EQ(Load("function ok() { return 1; }\n"
                   "function bad() {\n"
                   "  return missing + 1;\n"
                   "}"),
              S_OK);
    HRESULT answer = S_OK;
    EXPECT_TRUE(platform::VarIsEmpty(Call("bad", {}, &answer)));
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Line, 2);
    EXPECT_EQ(site.errors[0].Info.bstrSource, "JavaScript runtime error");
    EXPECT_NE(site.errors[0].Info.bstrDescription.find("ReferenceError"), std::string::npos);
    // A failed routine leaves the engine connected and its other routines callable.
    EXPECT_EQ(Call("ok"), Int(1));
}

TEST_F(JsEngineTest, AThrownErrorKeepsItsMessage) {
    ASSERT_EQ(Load("function f() { throw new Error('Price missing'); }\n"
                   "function g() { throw 'plain'; }"),
              S_OK);
    Call("f");
    Call("g");
    ASSERT_EQ(site.errors.size(), 2u);
    // A plain Error gives its bare message, and a thrown string is reported as it is. Errors of
    // the language itself keep their type name in the description.
    EXPECT_EQ(site.errors[0].Info.bstrDescription, "Price missing");
    EXPECT_EQ(site.errors[0].Line, 0);
    EXPECT_EQ(site.errors[1].Info.bstrDescription, "plain");
}

TEST_F(JsEngineTest, ATopLevelErrorTheSiteContinuesKeepsTheScript) {
    site.continueAfterError = true;
    // The second line fails, yet Load succeeds because the site chose to continue. Function
    // declarations exist before any statement runs, so g is there although it stands below the
    // failing line.
    EXPECT_EQ(Load("function f() { return 7; }\nnull.x;\nfunction g() { return 8; }"), S_OK);
    EXPECT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Line, 1);
    EXPECT_EQ(Call("f"), Int(7));
    EXPECT_EQ(Call("g"), Int(8));
}

TEST_F(JsEngineTest, ATopLevelErrorTheSiteEndsFailsTheConnection) {
    // The text is valid, so parsing succeeds and the error arises only when connecting runs it.
    EXPECT_EQ(Load("null.x;"), SCRIPT_E_REPORTED);
    EXPECT_EQ(site.errors.size(), 1u);
}

TEST_F(JsEngineTest, DeepRecursionIsAnErrorNotACrash) {
    // The + 1 after the call keeps it out of tail position, so each level needs its own stack
    // frame. The whole overflow must arrive as one RangeError, not one per level.
    ASSERT_EQ(Load("function down(n) { return down(n + 1) + 1; }"), S_OK);
    Call("down", {Int(0)});
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_NE(site.errors[0].Info.bstrDescription.find("RangeError"), std::string::npos);
}

TEST_F(JsEngineTest, AUseStrictLineKeepsTheRoutinesGlobal) {
    // Strict code run through eval keeps its declarations to itself, so this checks that Add and
    // total still become globals.
    ASSERT_EQ(Load("'use strict';\nfunction Add(a, b) { return a + b; }\nvar total = 2;"), S_OK);
    EXPECT_EQ(Call("Add", {Int(2), Int(3)}), Int(5));
    std::vector<std::string> names;
    engine->GetScriptVariables(names);
    EXPECT_EQ(names, std::vector<std::string>{"total"});
}

TEST_F(JsEngineTest, TheHelpersStayOutOfTheScriptsReach) {
    // typeof gives undefined for an undeclared name instead of throwing, so a helper visible to
    // scripts would change the joined text.
    ASSERT_EQ(Load("function probe() { return typeof koralindHelpers + typeof koralindHostGetter; }"),
              S_OK);
    EXPECT_EQ(Call("probe"), Variant::FromOleStr("undefinedundefined"));
}

TEST_F(JsEngineTest, AClosedEngineAnswersNothing) {
    ASSERT_EQ(Load("function f() { return 1; }"), S_OK);
    // Fetched before Close, because the engine hands out none afterwards. The reference outlives
    // the connection and must fail cleanly instead of reaching into the closed engine. TearDown
    // closes the engine a second time.
    IDispatchRef script = engine->GetScriptDispatch({});
    EXPECT_EQ(engine->Close(), S_OK);
    EXPECT_EQ(engine->GetScriptState(), ScriptState::Closed);
    EXPECT_EQ(engine->GetScriptDispatch({}), nullptr);
    std::string names[] = {"f"};
    DispId ids[] = {DISPID_UNKNOWN};
    EXPECT_EQ(script->GetIDsOfNames(names, ids), E_UNEXPECTED);
    EXPECT_EQ(script->Invoke(1, DISPATCH_METHOD, {}, nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(engine->ParseScriptText("1", {}, 0, 0, 0, nullptr), E_UNEXPECTED);
}

TEST_F(JsEngineTest, TheEngineTellsTheSiteWhenItEntersScriptCode) {
    ASSERT_EQ(Load("function f() { return 1; }"), S_OK);
    // Loading may have entered script code already, so only the difference made by this call is
    // compared. Equal counts afterwards mean that each entry was matched by a leave.
    int before = site.entered;
    Call("f");
    EXPECT_EQ(site.entered, before + 1);
    EXPECT_EQ(site.left, site.entered);
}

}  // namespace
}  // namespace koralind::script::javascript::testing
