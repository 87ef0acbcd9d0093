// The script among native objects: named items, global members, the script's own dispatch
// object, and by-reference arguments coming from the host.

#include <gtest/gtest.h>

#include <memory>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_objects.h"
#include "tests/script/vbscript/fake_object.h"
#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using platform::Variant;
using testing::EngineFixture;
using testing::FakeObject;

// Puts native objects and scripts together and checks the traffic in both directions. Host to
// script, it calls routines, script objects and the engine's own dispatch object; script to host,
// it reads, sets and calls members of named items, either through the item's name or bare when the
// item was added with global members. Arguments travel last first, as in a dispatch call, and by
// reference where the callee may change them. The later tests are about lifetime: closing an
// engine must end the objects its script still holds, cycles included, but leave whole what the
// host keeps.
class HostTest : public ::testing::Test, public EngineFixture {};

TEST_F(HostTest, TemplateScriptReadsAndSetsControlPropertiesOfNamedItems) {
    auto edit = std::make_shared<FakeObject>();
    edit->SetProperty("Text", Variant::FromOleStr("Blue Penny"));
    edit->SetProperty("Color", Variant(0));
    // The script joins edName itself to a text, which reads this default property.
    edit->SetDefault("Text");
    auto form = std::make_shared<FakeObject>();
    form->SetProperty("Caption", Variant::FromOleStr("Stamps"));
    engine.AddNamedItem("edName", edit, true);
    // With global members on, the bare Caption in the script sets the form's property. Otherwise
    // the assignment would only make a script variable of that name.
    engine.AddNamedItem("EditForm", form, true);
    ASSERT_TRUE(
        engine.Run("Sub edName_Change()\n"
                   "  If Len(edName.Text) > 5 Then edName.Color = vbRed\n"
                   "  Caption = \"Stamps - \" & edName\n"
                   "End Sub"));
    Variant result;
    ASSERT_TRUE(engine.Call("edName_Change", {}, result));
    // "Blue Penny" has 10 characters, more than 5, so the colour is set; vbRed is 0xFF.
    EXPECT_EQ(platform::VarToInteger(edit->Property("Color")), 0xFF);
    EXPECT_EQ(platform::VarToStr(form->Property("Caption")), "Stamps - Blue Penny");
}

TEST_F(HostTest, ByRefArgumentFromHostIsWrittenBack) {
    ASSERT_TRUE(
        engine.Run("Sub OnKeyPress(Sender, Key)\n If Key = 13 Then Key = 0\nEnd Sub\n"
                   "Sub Keep(ByVal Key)\n Key = 1\nEnd Sub"));
    Variant key(13);
    // The last parameter comes first, so element 0 is Key and the empty element 1 is Sender. The
    // reference points at the host's key, which has to live until the call returns.
    Variant args[2] = {Variant::ByRef(&key), Variant()};
    Variant result;
    ASSERT_TRUE(engine.Call("OnKeyPress", args, result));
    EXPECT_EQ(platform::VarToInteger(key), 0);

    Variant kept(13);
    Variant byVal[1] = {Variant::ByRef(&kept)};
    ASSERT_TRUE(engine.Call("Keep", byVal, result));
    // Keep declares Key ByVal and so changes a copy, even though the host offered a reference.
    EXPECT_EQ(platform::VarToInteger(kept), 13);
}

TEST_F(HostTest, ArgumentsArriveInDispatchOrder) {
    ASSERT_TRUE(engine.Run("Function Add(a, b)\nAdd = a * 10 + b\nEnd Function"));
    // The 3 belongs to b and the 2 to a, which gives 2 * 10 + 3 = 23; the opposite order would
    // give 32.
    Variant args[2] = {Variant(3), Variant(2)};
    Variant result;
    ASSERT_TRUE(engine.Call("Add", args, result));
    EXPECT_EQ(platform::VarToInteger(result), 23);
    EXPECT_EQ(platform::VarToInteger(args[0]), 3) << "the host's arguments stay as they were";
}

// Each name is offered by more than one source. The script's own variable hides an item's member,
// the built-in Chr hides the item's Chr, and of two items with the same member the one added later
// wins. First.Own still reaches the hidden member, because it names its item.
TEST_F(HostTest, NameLookupOrder) {
    auto first = std::make_shared<FakeObject>();
    first->SetProperty("Shared", Variant::FromOleStr("first"));
    first->SetProperty("Chr", Variant::FromOleStr("item chr"));
    first->SetProperty("Own", Variant::FromOleStr("item own"));
    auto second = std::make_shared<FakeObject>();
    second->SetProperty("Shared", Variant::FromOleStr("second"));
    engine.AddNamedItem("First", first, true);
    engine.AddNamedItem("Second", second, true);
    EXPECT_EQ(Result("Dim Own\nOwn = \"script\"\nr = Shared & \",\" & Chr(65) & \",\" & Own & "
                     "\",\" & First.Own"),
              "second,A,script,item own");
}

TEST_F(HostTest, ItemsWithoutGlobalMembersNeedTheirName) {
    auto item = std::make_shared<FakeObject>();
    item->SetProperty("Width", Variant(7));
    engine.AddNamedItem("Box", item, false);
    EXPECT_EQ(Result("r = Box.Width"), "7");
    EXPECT_EQ(Result("r = Width"), "") << "a new variable, empty";
    // Asks for Height because the line before has already made Width a global variable, and
    // globals stay from one run to the next.
    EXPECT_EQ(Result("Option Explicit\nDim r\nr = Height"), "<error 500>");
}

TEST_F(HostTest, NativeMethodGetsVariablesByReference) {
    auto tools = std::make_shared<FakeObject>();
    tools->SetMethod("Twice", [](std::span<Variant> args) {
        // The argument is a reference to the script's variable, so the value has to be changed
        // behind it; assigning to args[0] would leave x alone.
        Variant& target = platform::GetRefVariant(args[0]);
        target = Variant(platform::VarToInteger(target) * 2);
        return Variant();
    });
    engine.AddNamedItem("Tools", tools, false);
    // The first call turns 4 into 8. The parenthesized one doubles a copy; had it reached x, the
    // result would be 16.
    EXPECT_EQ(Result("x = 4\nTools.Twice x\nTools.Twice (x)\nr = x"), "8");
}

TEST_F(HostTest, CreateObjectWithClassReferenceGoesToHostRoutine) {
    auto vcl = std::make_shared<FakeObject>();
    vcl->SetProperty("TStringList", Variant(77));
    // The last element is the first argument of the call, whatever else is passed. TStringList is
    // itself found as a global member of vcl and arrives as 77.
    vcl->SetMethod("CreateObject", [](std::span<Variant> args) {
        return Variant::FromOleStr("made " + platform::VarToStr(args[args.size() - 1]));
    });
    engine.AddNamedItem("vcl", vcl, true);
    EXPECT_EQ(Result("r = CreateObject(TStringList)"), "made 77");
    // A text instead of a class reference does not go to the host's routine, which would have
    // answered with "made"; it fails with error 429.
    EXPECT_EQ(
        Result("On Error Resume Next\nr = CreateObject(\"Word.Application\")\nr = Err.Number"),
        "429");
}

// A C++ exception from a native method becomes an ordinary script error that On Error can catch,
// with the exception's text as its description.
TEST_F(HostTest, NativeExceptionIsError9999) {
    auto thrower = std::make_shared<FakeObject>();
    thrower->SetMethod(
        "Fail", [](std::span<Variant>) -> Variant { throw std::runtime_error("disk gone"); });
    engine.AddNamedItem("Native", thrower, false);
    EXPECT_EQ(Result("On Error Resume Next\nNative.Fail\nr = Err.Number & \" \" & Err.Description"),
              "9999 disk gone");
}

TEST_F(HostTest, ScriptDispatchCallsRoutinesAndReachesGlobals) {
    ASSERT_TRUE(
        engine.Run("Dim Count\nCount = 3\nFunction Next1(n)\nNext1 = n + Count\nEnd Function"));
    IDispatchRef script = engine.ScriptDispatch();
    // Spelled unlike the declaration on purpose: names are looked up without regard to case, here
    // and for COUNT below.
    const std::string names[1] = {"next1"};
    DispId id = 0;
    ASSERT_EQ(script->GetIDsOfNames(names, std::span<DispId>(&id, 1)), S_OK);
    Variant args[1] = {Variant(4)};
    Variant result;
    ASSERT_EQ(script->Invoke(id, DISPATCH_METHOD, args, &result, nullptr), S_OK);
    EXPECT_EQ(platform::VarToInteger(result), 7);

    const std::string count[1] = {"COUNT"};
    ASSERT_EQ(script->GetIDsOfNames(count, std::span<DispId>(&id, 1)), S_OK);
    Variant value[1] = {Variant(10)};
    // The put writes the very variable the script uses, so Next1(1) then gives 1 + 10 = 11.
    ASSERT_EQ(script->Invoke(id, DISPATCH_PROPERTYPUT, value, nullptr, nullptr), S_OK);
    EXPECT_EQ(Result("r = Next1(1)"), "11");
    // The list keeps the declared spelling, gains r from the run just made and leaves out the
    // function Next1.
    EXPECT_EQ(engine.GlobalVariables(), (std::vector<std::string>{"Count", "r"}));

    const std::string missing[1] = {"Nope"};
    EXPECT_EQ(script->GetIDsOfNames(missing, std::span<DispId>(&id, 1)), DISP_E_UNKNOWNNAME);
}

TEST_F(HostTest, ScriptObjectUsedByTheHost) {
    // Inside Make, Make.Name without parentheses means the object already set as the return value;
    // it does not call the function again.
    ASSERT_TRUE(
        engine.Run("Class Greeter\nPublic Name\nPublic Function Hello()\nHello = \"Hi \" & Name\n"
                   "End Function\nEnd Class\nFunction Make()\nSet Make = New Greeter\n"
                   "Make.Name = \"Ann\"\nEnd Function"));
    Variant object;
    ASSERT_TRUE(engine.Call("Make", {}, object));
    IDispatchRef greeter = VariantDispatch(object);
    ASSERT_TRUE(greeter);
    const std::string names[1] = {"hello"};
    DispId id = 0;
    ASSERT_EQ(greeter->GetIDsOfNames(names, std::span<DispId>(&id, 1)), S_OK);
    Variant result;
    ASSERT_EQ(greeter->Invoke(id, DISPATCH_METHOD, {}, &result, nullptr), S_OK);
    EXPECT_EQ(platform::VarToStr(result), "Hi Ann");
}

TEST_F(HostTest, ObjectsOutlivingTheEngineAnswerWithAnError) {
    // Declared outside the block so that the object lives on after the engine that made it is
    // gone.
    IDispatchRef greeter;
    {
        EngineFixture other;
        ASSERT_TRUE(
            other.engine.Run("Class G\nPublic Function F()\nF = 1\nEnd Function\nEnd Class\n"
                             "Function Make()\nSet Make = New G\nEnd Function"));
        Variant object;
        ASSERT_TRUE(other.engine.Call("Make", {}, object));
        greeter = VariantDispatch(object);
    }
    const std::string names[1] = {"F"};
    DispId id = 0;
    // The status is not checked here, since the test is about Invoke, which must answer E_FAIL
    // without needing the closed engine.
    greeter->GetIDsOfNames(names, std::span<DispId>(&id, 1));
    Variant result;
    EXPECT_EQ(greeter->Invoke(id, DISPATCH_METHOD, {}, &result, nullptr), E_FAIL);
}

TEST_F(HostTest, ForEachWalksTheItemsANativeCollectionGives) {
    auto list = std::make_shared<FakeObject>();
    list->SetItems([](std::span<Variant>) {
        return platform::VarArrayOf({Variant(2), Variant(5)});
    });
    engine.AddNamedItem("Items", list, false);
    // r starts out empty and counts as 0, so the loop gives 0 + 2 + 5. A plain number such as 5
    // has no items to walk and raises 451.
    EXPECT_EQ(Result("For Each x In Items\nr = r + x\nNext"), "7");
    EXPECT_EQ(Result("On Error Resume Next\nFor Each x In 5\nNext\nr = Err.Number"), "451");
}

TEST_F(HostTest, GetRefGivesARoutineTheHostCanCall) {
    ASSERT_TRUE(
        engine.Run("Dim clicks\nSub OnClick(n)\nclicks = clicks + n\nEnd Sub\n"
                   "Set handler = GetRef(\"OnClick\")\nhandler 2"));
    Variant handler;
    ASSERT_TRUE(engine.Evaluate("handler", handler));
    IDispatchRef dispatch = VariantDispatch(handler);
    ASSERT_TRUE(dispatch);
    Variant args[1] = {Variant(3)};
    // A routine reference is called through its default member. The script's own call had brought
    // clicks to 2, and this one adds 3.
    EXPECT_EQ(dispatch->Invoke(DISPID_VALUE, DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
    EXPECT_EQ(Result("r = clicks"), "5");
}

TEST_F(HostTest, ObjectsStillHeldEndWithTheEngine) {
    // The log and the text it fills stand outside the block, because Class_Terminate writes to
    // them while the engine is closing.
    auto log = std::make_shared<FakeObject>();
    std::string ended;
    log->SetMethod("Write", [&](std::span<Variant> args) {
        ended += platform::VarToStr(args[0]);
        return Variant();
    });
    {
        EngineFixture other;
        other.engine.AddNamedItem("Log", log, true);
        ASSERT_TRUE(other.engine.Run(
            "Class T\nPublic Name\nSub Class_Terminate()\nWrite Name\nEnd Sub\nEnd Class\n"
            "Set a = New T\na.Name = \"a\"\nSet b = New T\nb.Name = \"b\""));
        // Both objects are still held by globals, so nothing may have ended yet.
        EXPECT_EQ(ended, "");
    }
    // Closing the engine must still be able to run script code, and the objects end in the order
    // in which a and b were made.
    EXPECT_EQ(ended, "ab");
}

// A script's own object named by the host keeps its private members to itself, read from top-level
// code or from a routine.
TEST_F(HostTest, OwnObjectAsNamedItemShowsOnlyPublicMembers) {
    ASSERT_TRUE(engine.Run("Class C\nPublic V\nPrivate P\nEnd Class\nSet o = New C\no.V = 3"));
    Variant object;
    ASSERT_TRUE(engine.Evaluate("o", object));
    engine.AddNamedItem("Shared", VariantDispatch(object), false);
    EXPECT_EQ(Result("Function ReadV()\nReadV = Shared.V\nEnd Function\nr = Shared.V & ReadV()"),
              "33");
    // Reached as a named item, even the script's own instance refuses its private member, just as
    // it would to a stranger.
    EXPECT_EQ(Result("r = Shared.P"), "<error 438>");
}

// Each node holds the only reference to the next once n and head are cleared. Releasing them by
// plain recursion would nest 100000 destructors and could exhaust the native stack; getting as far
// as "gone" shows that it does not.
TEST_F(HostTest, LongChainOfObjectsEndsWithoutDeepNesting) {
    EXPECT_EQ(
        Result("Class Node\nPublic NextNode\nEnd Class\nSet head = Nothing\nFor i = 1 To 100000\n"
               "Set n = New Node\nSet n.NextNode = head\nSet head = n\nNext\n"
               "Set n = Nothing\nSet head = Nothing\nr = \"gone\""),
        "gone");
}

TEST_F(HostTest, PromptsAnswerMsgBoxAndInputBox) {
    std::vector<std::string> shown;
    VbsPrompts prompts;
    prompts.msgBox = [&](const MsgBoxRequest& request) {
        shown.push_back(request.title + ":" + request.prompt + ":" +
                        std::to_string(request.buttons));
        // 6 is vbYes, which makes a = vbYes true in the script.
        return 6;
    };
    prompts.inputBox = [](const InputBoxRequest& request) -> std::optional<std::string> {
        // No value stands for a cancelled box, which the script sees as Empty.
        if (request.prompt == "cancel") return std::nullopt;
        return request.defaultText + "!";
    };
    engine.SetPrompts(prompts);
    EXPECT_EQ(
        Result(
            "a = MsgBox(\"Sure?\", vbYesNo + vbQuestion, \"Ask\")\n"
            "MsgBox 1E+20, 0, 0.00001\n"
            "r = (a = vbYes) & InputBox(\"Name\", \"T\", \"Bo\") & IsEmpty(InputBox(\"cancel\"))"),
        "TrueBo!True");
    // 36 is vbYesNo (4) plus vbQuestion (32). The second box shows that a number given as prompt
    // or title arrives as the text the script language makes of it.
    EXPECT_EQ(shown, (std::vector<std::string>{"Ask:Sure?:36", "1E-05:1E+20:0"}));
}

// Objects of a script that hold themselves, directly or through others, are never let go by
// reference counts alone: closing the engine must still end them.
struct CycleCase {
    const char* name;
    const char* script;  // calls Watch on every object of its cycle
};

class ObjectCycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(ObjectCycleTest, EndsWithTheEngine) {
    // Weak pointers, so that watching an object does not keep it alive and spoil the test.
    std::vector<std::weak_ptr<platform::VariantObject>> watched;
    auto watcher = std::make_shared<FakeObject>();
    watcher->SetMethod("Watch", [&](std::span<Variant> args) {
        watched.push_back(platform::GetRefVariant(args[0]).ObjectValue());
        return Variant();
    });
    {
        EngineFixture fixture;
        fixture.engine.AddNamedItem("Host", watcher, true);
        ASSERT_TRUE(fixture.engine.Run(std::string("Class Node\nPublic Other\nEnd Class\n") +
                                       GetParam().script))
            << (fixture.errors.empty() ? "" : fixture.errors.back().Description());
        ASSERT_FALSE(watched.empty());
        // Checked before closing, because some scripts have already let go of their variables:
        // there only the cycle itself keeps the objects alive.
        for (const auto& object : watched) EXPECT_FALSE(object.expired());
    }
    for (const auto& object : watched) EXPECT_TRUE(object.expired());
}

// The cycles run through each place that can hold an object here: a dictionary's key, its item, an
// instance's variable, an array inside an array, and locals of a routine that has returned.
INSTANTIATE_TEST_SUITE_P(
    Cycles, ObjectCycleTest,
    ::testing::Values(
        CycleCase{"DictionaryAsItsOwnKey",
                  "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add d, 1\nWatch d"},
        CycleCase{"DictionaryAsItsOwnKeyAndItem",
                  "Set d = CreateObject(\"Scripting.Dictionary\")\nSet d(d) = d\nWatch d"},
        CycleCase{"InstanceHoldingItself", "Set a = New Node\nSet a.Other = a\nWatch a"},
        CycleCase{"InstancesHoldingEachOther",
                  "Set a = New Node\nSet b = New Node\nSet a.Other = b\nSet b.Other = a\n"
                  "Watch a\nWatch b\nSet a = Nothing\nSet b = Nothing"},
        CycleCase{"InstanceInAnArrayItHolds",
                  "Set a = New Node\na.Other = Array(1, Array(a))\nWatch a"},
        CycleCase{"DictionaryAndInstanceInALocal",
                  "Sub Make()\nDim d, n\nSet d = CreateObject(\"Scripting.Dictionary\")\n"
                  "Set n = New Node\nSet n.Other = d\nd.Add \"n\", n\nWatch d\nWatch n\nEnd Sub\n"
                  "Make"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the tests above: the host still holds one object of the cycle, so closing the
// engine must not empty it or anything it reaches.
TEST(ObjectCycleHeldByHost, StaysWholeAfterTheEngineCloses) {
    Variant kept;
    auto host = std::make_shared<FakeObject>();
    host->SetMethod("Keep", [&](std::span<Variant> args) {
        // The argument refers to the script's variable d, so the value behind it is copied; a kept
        // reference would point at a variable that goes away with the engine.
        kept = platform::VarCopyIndirect(args[0]);
        return Variant();
    });
    {
        EngineFixture fixture;
        fixture.engine.AddNamedItem("Host", host, true);
        ASSERT_TRUE(
            fixture.engine.Run("Class Node\nPublic Other\nEnd Class\n"
                               "Set d = CreateObject(\"Scripting.Dictionary\")\nSet n = New Node\n"
                               "Set n.Other = d\nd.Add \"self\", d\nd.Add \"node\", n\nKeep d"));
    }
    const IDispatchRef dictionary = VariantDispatch(kept);
    ASSERT_TRUE(dictionary);
    const auto call = [&](const char* member, std::span<Variant> args) {
        std::string name = member;
        DispId id = DISPID_UNKNOWN;
        EXPECT_EQ(dictionary->GetIDsOfNames({&name, 1}, {&id, 1}), S_OK);
        Variant result;
        // Both flags are given so that the helper serves methods and property reads alike.
        EXPECT_EQ(
            dictionary->Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, nullptr),
            S_OK);
        return result;
    };
    // The two entries are "self" and "node".
    EXPECT_EQ(platform::VarToInteger(call("Count", {})), 2);
    Variant key[1] = {Variant::FromOleStr("node")};
    const IDispatchRef node = VariantDispatch(call("Item", key));
    ASSERT_TRUE(node);
    // The node is whole too: its variable still holds the dictionary.
    auto* instance = dynamic_cast<ClassInstance*>(node.get());
    ASSERT_NE(instance, nullptr);
    // Other is the class's only variable, so it is field 0.
    EXPECT_EQ(VariantDispatch(instance->Fields()[0]), dictionary);
    // The host breaks the cycle it keeps.
    call("RemoveAll", {});
}

}  // namespace
}  // namespace koralind::script::vbscript
