/*
 * Runs short scripts against native objects and checks what crosses the border between them:
 * member reads and writes, calls, arguments, references, arrays, errors and object lifetimes. The
 * fixture builds a fake form whose handlers count or compute something the test can compare, and
 * adds it to the engine as Form1. Most tests load a text, call one of its functions and compare
 * the returned Variant, then the state of the form or the errors the site recorded. Arguments
 * reach a native handler last first, while the script sees them in its own order. The last test
 * uses a real registered class instead of a fake object.
 */
#include <gtest/gtest.h>

#include "js_engine_fixture.h"
#include "platform/component.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/object_bridge.h"
#include "script/registry.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

// A form with a caption, a counter of Clear calls, an adder, a child object, a method with a
// var parameter, a default member indexed by number and a method that fails.
class NativeObjectTest : public JsEngineTest {
protected:
    void SetUp() override {
        JsEngineTest::SetUp();
        child = std::make_shared<FakeObject>();
        child->Value("Name", Variant("Button1"));
        form = std::make_shared<FakeObject>();
        form->Value("Caption", Variant("Stamps"))
            .Method("Clear",
                    [this](std::span<Variant>, Variant&) {
                        // Counts real calls, so a test can tell a method that was merely read or
                        // looked up from one that ran.
                        ++clears;
                        return S_OK;
                    })
            .Method("Add",
                    [](std::span<Variant> args, Variant& result) {
                        // The strict count gives the tests a failure on demand: Form1.Add(1)
                        // answers DISP_E_BADPARAMCOUNT.
                        if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
                        result = Variant(platform::VarToInteger(args[1]) +
                                         platform::VarToInteger(args[0]));
                        return S_OK;
                    })
            .Member("Child", DispMemberKind::Property,
                    [this](std::span<Variant>, Variant& result) {
                        // Hands out the same object at each read, which the identity test needs: a
                        // new object each time would make Form1.Child === Form1.Child false for a
                        // good reason.
                        result = Variant::FromDispatch(child);
                        return S_OK;
                    })
            .Method("Swap",
                    [](std::span<Variant> args, Variant&) {
                        // A plain value is refused, so the test that uses Swap passes only if the
                        // script hands on the reference itself and not a copy of what it refers
                        // to.
                        if (args.size() != 1 || !platform::VarIsByRef(args[0])) {
                            return DISP_E_TYPEMISMATCH;
                        }
                        platform::GetRefVariant(args[0]) = Variant(std::int32_t{42});
                        return S_OK;
                    })
            .Method("Sum",
                    [](std::span<Variant> args, Variant& result) {
                        std::int32_t sum = 0;
                        const Variant& list = args[0];
                        // Both bounds are read from the array and the upper one is included, so
                        // the sum does not depend on the index at which the engine lets its arrays
                        // start.
                        for (std::int32_t i = platform::VarArrayLowBound(list, 1);
                             i <= platform::VarArrayHighBound(list, 1); ++i) {
                            sum += platform::VarToInteger(platform::VarArrayGet(list, {i}));
                        }
                        result = Variant(sum);
                        return S_OK;
                    })
            .Method("Fail", [](std::span<Variant>, Variant&) { return DISP_E_EXCEPTION; })
            .Default([](std::span<Variant> args, Variant& result) {
                // The default member serves two uses: without arguments it gives the object's
                // value, as when Form1 is joined to a string, and with one it gives the item, so
                // Form1(3) is "item 3".
                if (args.empty()) {
                    result = Variant("default");
                } else {
                    result = Variant("item " + platform::VarToStr(args[0]));
                }
                return S_OK;
            });
        // Added by name alone, so scripts reach the members through Form1 and not as bare names.
        AddItem("Form1", form);
    }

    std::shared_ptr<FakeObject> form;
    std::shared_ptr<FakeObject> child;
    int clears = 0;
};

TEST_F(NativeObjectTest, MethodsRunOnlyWhenCalled) {
    ASSERT_EQ(Load("function run() { var m = Form1.Clear; Form1.Clear(); m(); "
                   "return typeof m; }"),
              S_OK);
    EXPECT_EQ(Call("run"), Variant::FromOleStr("function"));
    // Reading Form1.Clear into m runs nothing; Form1.Clear() and m() make two calls. The second
    // also shows that a method taken off its object still knows which object it belongs to.
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(form->lastFlags, DISPATCH_METHOD);
}

TEST_F(NativeObjectTest, PropertiesReadAndWrite) {
    ASSERT_EQ(Load("function run() { var before = Form1.Caption; Form1.Caption = 'Coins'; "
                   "return before + '>' + Form1.Caption + ' ' + Form1.Add(2, 3); }"),
              S_OK);
    // The old caption is read before the write, hence "Stamps"; the read after it gives "Coins",
    // and Add(2, 3) gives 5.
    EXPECT_EQ(Call("run"), Variant::FromOleStr("Stamps>Coins 5"));
    EXPECT_EQ(form->Get("Caption"), Variant::FromOleStr("Coins"));
}

TEST_F(NativeObjectTest, AnObjectStaysTheSameObjectAndPassesBackAsItself) {
    ASSERT_EQ(Load("function same(sender) { return sender === Form1 && Form1.Child === "
                   "Form1.Child; }\n"
                   "function child() { return Form1.Child; }\n"
                   "function knows() { return ('Caption' in Form1) + ' ' + ('Nope' in Form1); }"),
              S_OK);
    // The form comes in as an argument here and as a named item in the script, yet both must be
    // one JavaScript object, because === compares identity.
    EXPECT_EQ(Call("same", {Variant::FromDispatch(form)}), Variant(true));
    Variant back = Call("child");
    ASSERT_EQ(back.VarType(), platform::varDispatch);
    // On the way out the script's object turns back into the native one, and the pointer is the
    // same as the fixture's.
    EXPECT_EQ(back.ObjectValue(), child);
    EXPECT_EQ(Call("knows"), Variant::FromOleStr("true false"));
}

TEST_F(NativeObjectTest, CallingTheObjectCallsItsDefaultMember) {
    ASSERT_EQ(Load("function run() { return Form1(3) + ', ' + Form1 + ', ' + (Form1 == "
                   "'default'); }"),
              S_OK);
    // The three parts are a call with an index, a conversion to text and a comparison with a
    // string; the last two ask for the default member without arguments.
    EXPECT_EQ(Call("run"), Variant::FromOleStr("item 3, default, true"));
}

TEST_F(NativeObjectTest, UnknownMembersReadUndefinedAndCannotBeWritten) {
    ASSERT_EQ(Load("function read() { return typeof Form1.Nope; }\n"
                   "function write() { Form1.Nope = 1; return 'after'; }"),
              S_OK);
    EXPECT_EQ(Call("read"), Variant::FromOleStr("undefined"));
    // Checked before write is called, since that call does report an error: reading an unknown
    // member is harmless, writing one is not.
    EXPECT_TRUE(site.errors.empty());
    // The failed write ended the function, so 'after' is not returned and the result stays empty.
    EXPECT_TRUE(platform::VarIsEmpty(Call("write")));
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Info.bstrDescription,
              "Object doesn't support this property or method");
}

// Names made at run time come and go, their strings freed as soon as nothing holds them: each
// read still reaches the member of its own name, never one whose string once lived at the same
// place.
TEST_F(NativeObjectTest, NamesMadeAtRunTimeEachReachTheirOwnMember) {
    // Half of the 400 rounds build 'Caption' and 'Clear', the other half the near misses 'CaptioX'
    // and 'CleaX'. Setting name to null drops the string, so its memory may be used again for a
    // later name. A lookup remembered by the string's address alone would then give a wrong member
    // and raise the count.
    ASSERT_EQ(Load("function run() {\n"
                   "  var wrong = 0;\n"
                   "  for (var i = 0; i < 400; i++) {\n"
                   "    var known = i % 2 == 0, name = 'Capt' + (known ? 'ion' : 'ioX');\n"
                   "    if (Form1[name] !== (known ? 'Stamps' : undefined)) wrong++;\n"
                   "    name = null;\n"
                   "    if ((('Cle' + (known ? 'ar' : 'aX')) in Form1) !== known) wrong++;\n"
                   "  }\n"
                   "  return wrong;\n"
                   "}"),
              S_OK);
    EXPECT_EQ(Call("run"), Int(0));
    // The script asked 200 times whether 'Clear' is in the form, and asking must not call it.
    EXPECT_EQ(clears, 0);
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(NativeObjectTest, JavaScriptArraysPassAsVariantArrays) {
    ASSERT_EQ(Load("function run() { return Form1.Sum([1, 2, 3, 4]); }"), S_OK);
    // Sum finds the JavaScript array as its first argument and adds 1, 2, 3 and 4.
    EXPECT_EQ(Call("run"), Int(10));
}

TEST_F(NativeObjectTest, AReferencePassedOnIsWrittenByTheNativeCall) {
    ASSERT_EQ(Load("function OnKey(key) { Form1.Swap(key); return key.value; }"), S_OK);
    Variant key = Int(13);
    // The argument points at the local key, which therefore has to live until Invoke returns. In
    // the script the reference appears as an object with a value property.
    Variant args[] = {Variant::ByRef(&key)};
    IDispatchRef script = engine->GetScriptDispatch({});
    std::string names[] = {"OnKey"};
    DispId ids[] = {DISPID_UNKNOWN};
    ASSERT_EQ(script->GetIDsOfNames(names, ids), S_OK);
    Variant result;
    ASSERT_EQ(script->Invoke(ids[0], DISPATCH_METHOD, args, &result, nullptr), S_OK);
    // The script read key.value after Swap and got 42 instead of 13, so the native write is
    // visible to it at once. The next check shows that the same write reached the caller's
    // variable.
    EXPECT_EQ(result, Int(42));
    EXPECT_EQ(key, Int(42));
}

// Few arguments and more than a call usually passes, each with a reference among them.
TEST_F(NativeObjectTest, ArgumentsReachTheCallInOrderWhateverTheirNumber) {
    std::vector<std::string> seen;
    form->Method("Collect", [&seen](std::span<Variant> args, Variant& result) {
        // The vector is shared by both cases of the loop below, so the arguments of the previous
        // call have to go first.
        seen.clear();
        // Dispatch order is the script's last argument first.
        for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
            // Works for both kinds of argument: for a reference it yields the value referred to,
            // for a plain one the value itself. The text is taken before the next line overwrites
            // a reference with "set".
            seen.push_back(platform::VarToStr(platform::GetRefVariant(*arg)));
            if (platform::VarIsByRef(*arg)) platform::GetRefVariant(*arg) = Variant("set");
        }
        result = Variant(static_cast<std::int32_t>(args.size()));
        return S_OK;
    });
    ASSERT_EQ(Load("function few(key) { return Form1.Collect(key, 2) + key.value; }\n"
                   "function many(key) {\n"
                   "  return Form1.Collect(1, 'two', 3.5, null, true, 6, 7, key, 9) + key.value;\n"
                   "}"),
              S_OK);
    IDispatchRef script = engine->GetScriptDispatch({});
    struct Case {
        const char* routine;
        std::vector<std::string> seen;
        const char* result;
    };
    // The result joins the number of arguments and the reference's new value: two arguments give
    // "2set", nine give "9set". As text, null is empty and true is "True". The key is first in one
    // call and eighth in the other, so its place is checked as well.
    const Case cases[] = {
        {"few", {"k", "2"}, "2set"},
        {"many", {"1", "two", "3.5", "", "True", "6", "7", "k", "9"}, "9set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        // Made anew for each case, since the call leaves "set" in it and the next one expects to
        // see "k".
        Variant key("k");
        Variant args[] = {Variant::ByRef(&key)};
        std::string names[] = {c.routine};
        DispId ids[] = {DISPID_UNKNOWN};
        ASSERT_EQ(script->GetIDsOfNames(names, ids), S_OK);
        Variant result;
        ASSERT_EQ(script->Invoke(ids[0], DISPATCH_METHOD, args, &result, nullptr), S_OK);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(result, Variant::FromOleStr(c.result));
        EXPECT_EQ(key, Variant::FromOleStr("set"));
    }
}

TEST_F(NativeObjectTest, AnUncaughtFailedCallIsReportedAtItsLineAndEndsTheCall) {
    // Even a site that asks to go on cannot resume the function: the call still ends, and steps
    // stays "a" without the 'b'.
    site.continueAfterError = true;
    ASSERT_EQ(Load("var steps = '';\n"
                   "function run() {\n"
                   "  steps = 'a';\n"
                   "  Form1.Add(1);\n"
                   "  steps += 'b';\n"
                   "}\n"
                   "function read() { return steps; }"),
              S_OK);
    HRESULT answer = S_OK;
    Call("run", {}, &answer);
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    ASSERT_EQ(site.errors.size(), 1u);
    // Lines count from zero: "var steps" is 0, the function opens on 1, the first assignment is 2
    // and Form1.Add(1) is 3.
    EXPECT_EQ(site.errors[0].Line, 3);
    // The form gave no details of its own, so the source is the engine's, the description is the
    // text for the code, and scode is the code itself.
    EXPECT_EQ(site.errors[0].Info.bstrSource, "JavaScript runtime error");
    EXPECT_EQ(site.errors[0].Info.bstrDescription,
              "Wrong number of arguments or invalid property assignment");
    EXPECT_EQ(site.errors[0].Info.scode, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call("read"), Variant::FromOleStr("a"));
}

TEST_F(NativeObjectTest, FinallyBlocksRunAndACaughtFailureLetsTheScriptGoOn) {
    ASSERT_EQ(Load("var reached = '';\n"
                   "function run() {\n"
                   "  try { Form1.Fail(); } finally { reached += 'finally'; }\n"
                   "}\n"
                   "function both() {\n"
                   "  try { run(); } catch (e) { reached += ' caught'; }\n"
                   "  reached += ' after';\n"
                   "  Form1.Clear();\n"
                   "  reached += ' end';\n"
                   "}\n"
                   "function read() { return reached; }"),
              S_OK);
    HRESULT answer = S_OK;
    Call("run", {}, &answer);
    EXPECT_EQ(answer, DISP_E_EXCEPTION);
    // The failure passed through a finally block without a catch, so it left the script and was
    // reported once.
    EXPECT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(Call("read"), Variant::FromOleStr("finally"));
    // Caught in the script, the failure reaches no one; the script goes on.
    Call("both");
    EXPECT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(clears, 1);
    // reached keeps its text between calls: the first run left "finally", the second adds another,
    // and then come " caught", " after" and " end". The single call of Clear confirms that native
    // calls still work after a caught failure.
    EXPECT_EQ(Call("read"), Variant::FromOleStr("finallyfinally caught after end"));
}

TEST_F(NativeObjectTest, ExceptionDetailsOfTheObjectReachTheSite) {
    auto failing = std::make_shared<FakeObject>();
    failing->Method("Open", [](std::span<Variant>, Variant&) { return DISP_E_EXCEPTION; });
    class Describing : public FakeObject {
    public:
        HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                       ExcepInfo* info) override {
            // The details are filled in before the base class runs the handler, and the base's
            // result is returned unchanged. They count because Open answers DISP_E_EXCEPTION, the
            // code that tells the caller to look at them.
            if (info != nullptr) {
                info->wCode = 9999;
                info->bstrSource = "EDatabaseError";
                info->bstrDescription = "Table is busy";
            }
            return FakeObject::Invoke(id, flags, args, result, info);
        }
    };
    auto table = std::make_shared<Describing>();
    table->Method("Open", [](std::span<Variant>, Variant&) { return DISP_E_EXCEPTION; });
    AddItem("Table", table);
    ASSERT_EQ(Load("function run() { Table.Open(); }"), S_OK);
    Call("run");
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].Info.wCode, 9999);
    EXPECT_EQ(site.errors[0].Info.bstrSource, "EDatabaseError");
    EXPECT_EQ(site.errors[0].Info.bstrDescription, "Table is busy");
}

TEST(NativeObjectGuessTest, AnObjectThatDoesNotTellKindsHasItsMembersGuessed) {
    // With false the object does not tell the kinds of its members, so the engine has to work out
    // for itself that Count is a value and Add a function.
    auto object = std::make_shared<FakeObject>(false);
    object->Value("Count", Variant(std::int32_t{3}))
        .Member("Add", DispMemberKind::Unknown, [](std::span<Variant> args, Variant& result) {
            // Without arguments Add fails while Count gives its value, so the two behave
            // differently when they are simply read.
            if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
            result = Variant(platform::VarToInteger(args[0]) + platform::VarToInteger(args[1]));
            return S_OK;
        });
    RecordingSite site;
    site.items["List"] = object;
    IActiveScriptRef engine = CreateJavaScriptEngine();
    engine->SetScriptSite(&site);
    engine->InitNew();
    ASSERT_EQ(engine->AddNamedItem("List", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(engine->ParseScriptText("var got = List.Count + List.Add(4, 5) + typeof List.Add;",
                                      {}, 0, 0, 0, nullptr),
              S_OK);
    // The text ran at the latest with this change of state, so got may be read only after it.
    ASSERT_EQ(engine->SetScriptState(ScriptState::Connected), S_OK);
    std::vector<std::string> names;
    IDispatchRef script = engine->GetScriptDispatch({});
    std::string name[] = {"got"};
    DispId id[] = {DISPID_UNKNOWN};
    ASSERT_EQ(script->GetIDsOfNames(name, id), S_OK);
    Variant got;
    script->Invoke(id[0], DISPATCH_PROPERTYGET, {}, &got, nullptr);
    // JavaScript adds from left to right: 3 and 9 make the number 12, and then the string
    // 'function' is joined to it.
    EXPECT_EQ(got, Variant::FromOleStr("12function"));
    EXPECT_TRUE(site.errors.empty());
    // The engine was given a plain pointer to site, a local of this test, so it is closed while
    // site still exists.
    engine->Close();
}

TEST_F(NativeObjectTest, ManyShortLivedObjectsAreReleased) {
    auto made = std::make_shared<int>(0);
    auto factory = std::make_shared<FakeObject>();
    // The counter is captured as a shared pointer by value, so it lives as long as the factory
    // does, even if the engine lets go of the factory after the test's body has ended.
    factory->Method("Make", [made](std::span<Variant>, Variant& result) {
        ++*made;
        auto object = std::make_shared<FakeObject>();
        object->Value("Id", Variant(*made));
        result = Variant::FromDispatch(object);
        return S_OK;
    });
    AddItem("Factory", factory);
    ASSERT_EQ(Load("function run() { var s = 0; for (var i = 0; i < 5000; i++) s += "
                   "Factory.Make().Id; return s; }"),
              S_OK);
    // The ids run from 1 to 5000 and add up to 12502500. A Make called twice or left out in some
    // round would change the sum.
    EXPECT_EQ(Call("run"), Int(5000 * 5001 / 2));
    // What the script no longer holds is freed by the collector, and the rest with the heap; the
    // leak checker of the test run sees any object left behind.
}

TEST_F(NativeObjectTest, MethodsOfReleasedObjectsLeaveNoTraceOnTheMethodsOfNewOnes) {
    auto made = std::make_shared<int>(0);
    auto factory = std::make_shared<FakeObject>();
    factory->Method("Make", [made](std::span<Variant>, Variant& result) {
        // A copy of the number is kept in the handler, so each object goes on answering its own id
        // however far the counter has moved.
        const std::int32_t id = ++*made;
        auto object = std::make_shared<FakeObject>();
        object->Method("Id", [id](std::span<Variant>, Variant& answer) {
            answer = Variant(id);
            return S_OK;
        });
        result = Variant::FromDispatch(object);
        return S_OK;
    });
    AddItem("Factory", factory);
    // Each round keeps the methods of new objects while the collector frees the last round's.
    ASSERT_EQ(Load("function run() {\n"
                   "  var wrong = 0, first = 1;\n"
                   "  for (var round = 0; round < 4; round++) {\n"
                   "    var methods = [];\n"
                   "    for (var i = 0; i < 40; i++) methods.push(Factory.Make().Id);\n"
                   "    Duktape.gc(); Duktape.gc();\n"
                   "    for (var i = 0; i < 40; i++) if (methods[i]() !== first + i) wrong++;\n"
                   "    first += 40;\n"
                   "  }\n"
                   "  return wrong;\n"
                   "}"),
              S_OK);
    EXPECT_EQ(Call("run"), Int(0));
    EXPECT_TRUE(site.errors.empty());
}

// A registered routine the program replaces while a script runs: the function the script got for
// the method, and every later read of the name, call the replacement.
using BridgeObjectTest = JsEngineTest;

TEST_F(BridgeObjectTest, AMethodReplacedInTheRegistryIsCalledFromThenOn) {
    // Static, because the registrations below refer to this class description. Probe returns it
    // from ClassInfo, which is how a method registered for the class is found for the object.
    static const platform::TClassInfo probeInfo("TJsReplacedProbe",
                                                &platform::TComponent::StaticClassInfo(), {});
    struct Probe : platform::TComponent {
        using TComponent::TComponent;
        const platform::TClassInfo& ClassInfo() const override { return probeInfo; }
    } probe(nullptr);
    // The returned pointer is kept because unregistering needs it to name this registration and
    // not just the method's name.
    TMethodInfo* first = RegisterMethod(probeInfo, "Answer", [](Probe&) { return 1; });
    AddItem("Probe", GetObjectDispatch(&probe));
    // kept takes the function once, when the text runs, while Probe.Answer is looked up at each
    // call. Multiplying by ten puts the two answers in separate digits.
    ASSERT_EQ(Load("var kept = Probe.Answer;\n"
                   "function run() { return kept() * 10 + Probe.Answer(); }"),
              S_OK);
    EXPECT_EQ(Call("run"), Int(11));
    UnregisterMethod(&probeInfo, "Answer", first);
    TMethodInfo* second = RegisterMethod(probeInfo, "Answer", [](Probe&) { return 2; });
    // Both digits have changed from 1 to 2. Had kept stayed bound to the first registration, the
    // result would be 12.
    EXPECT_EQ(Call("run"), Int(22));
    EXPECT_TRUE(site.errors.empty());
    // The second registration is removed before the probe goes out of scope, so no method for this
    // class stays behind for later tests.
    UnregisterMethod(&probeInfo, "Answer", second);
}

}  // namespace
}  // namespace koralind::script::javascript::testing
