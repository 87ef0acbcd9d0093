/*
 * Exercises script objects and functions that the host holds as dispatch objects, and by-reference
 * arguments that the host lends to a script. Each test loads a script into the fixture's engine
 * and calls into it; where an object comes back, the host finds its members by name and invokes
 * them by id. The by-reference tests go through the engine's own script dispatch instead and then
 * look at the caller's variable.
 */
#include <gtest/gtest.h>

#include "js_engine_fixture.h"
#include "platform/variant_convert.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

// Gives null when the variant's object is not an IDispatch, so callers that dereference the result
// rely on the script having returned an object or function.
IDispatchRef DispatchOf(const Variant& value) {
    return std::dynamic_pointer_cast<IDispatch>(value.ObjectValue());
}

// The id starts as DISPID_UNKNOWN and the lookup's HRESULT is dropped, so a name that isn't found
// shows up as DISPID_UNKNOWN in the returned id.
DispId IdOf(IDispatch& object, const std::string& name) {
    std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    object.GetIDsOfNames(names, ids);
    return ids[0];
}

TEST_F(JsEngineTest, ScriptObjectsReachTheHostAsDispatchObjects) {
    ASSERT_EQ(Load("function make() { return { total: 2, add: function (n) { this.total += n; "
                   "return this.total; } }; }"),
              S_OK);
    Variant made = Call("make");
    ASSERT_EQ(made.VarType(), platform::varDispatch);
    IDispatchRef object = DispatchOf(made);
    DispId add = IdOf(*object, "add");
    // The script spells this member "total"; finding it as "TOTAL" shows that the lookup ignores
    // case, as Delphi callers expect.
    DispId total = IdOf(*object, "TOTAL");
    ASSERT_NE(add, DISPID_UNKNOWN);
    ASSERT_NE(total, DISPID_UNKNOWN);
    auto* kinds = dynamic_cast<IDispatchMemberKind*>(object.get());
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->GetMemberKind(add), DispMemberKind::Method);
    EXPECT_EQ(kinds->GetMemberKind(total), DispMemberKind::Property);

    // The method adds 5 to the object's own total of 2 and returns 7. Reading the property
    // afterwards gives 7 as well, which proves that "this" was the object itself and not a copy.
    Variant args[] = {Int(5)};
    Variant result;
    ASSERT_EQ(object->Invoke(add, DISPATCH_METHOD, args, &result, nullptr), S_OK);
    EXPECT_EQ(result, Int(7));
    ASSERT_EQ(object->Invoke(total, DISPATCH_PROPERTYGET, {}, &result, nullptr), S_OK);
    EXPECT_EQ(result, Int(7));
    EXPECT_EQ(IdOf(*object, "missing"), DISPID_UNKNOWN);
}

TEST_F(JsEngineTest, AScriptFunctionIsCalledThroughItsDefaultMember) {
    ASSERT_EQ(Load("var calls = 0;\n"
                   "function handler() { return function (a, b) { calls++; return a * b; }; }\n"
                   "function count() { return calls; }"),
              S_OK);
    IDispatchRef callback = DispatchOf(Call("handler"));
    // Dispatch order puts the last parameter first, so b is 6 and a is 7; the product is 42 either
    // way.
    Variant args[] = {Int(6), Int(7)};
    Variant result;
    ASSERT_EQ(callback->Invoke(DISPID_VALUE, DISPATCH_METHOD, args, &result, nullptr), S_OK);
    EXPECT_EQ(result, Int(42));
    // One call in total: fetching the function from handler() did not run it.
    EXPECT_EQ(Call("count"), Int(1));
}

TEST_F(JsEngineTest, AScriptObjectPassedBackIsTheSameObject) {
    ASSERT_EQ(Load("var kept = {};\n"
                   "function give() { return kept; }\n"
                   "function isKept(o) { return o === kept; }"),
              S_OK);
    // The script compares with ===, so a fresh wrapper around the object on its way back in would
    // make this false.
    EXPECT_EQ(Call("isKept", {Call("give")}), Variant(true));
}

TEST_F(JsEngineTest, ScriptObjectsHeldByTheHostOutliveTheScriptsReferences) {
    // give() clears the script's only lasting reference before it returns, which leaves the host's
    // dispatch reference as the one thing keeping the object alive.
    ASSERT_EQ(Load("var o = { v: 9 };\nfunction give() { var g = o; o = null; return g; }"), S_OK);
    IDispatchRef object = DispatchOf(Call("give"));
    engine->SetScriptState(ScriptState::Connected);
    // Creating 20000 short-lived objects gives the garbage collector reason to run, so an object
    // that was not kept alive for the host would be gone by the read of v.
    ASSERT_EQ(Load("function churn() { for (var i = 0; i < 20000; i++) { var x = {a: [i]}; } }"),
              S_OK);
    Call("churn");
    Variant value;
    ASSERT_EQ(object->Invoke(IdOf(*object, "v"), DISPATCH_PROPERTYGET, {}, &value, nullptr), S_OK);
    EXPECT_EQ(value, Int(9));
    engine->Close();
    // After Close the host may still hold the object, but invoking it answers E_UNEXPECTED and no
    // longer reaches the script.
    EXPECT_EQ(object->Invoke(IdOf(*object, "v"), DISPATCH_PROPERTYGET, {}, &value, nullptr),
              E_UNEXPECTED);
}

TEST_F(JsEngineTest, AVarArgumentIsAReferenceWhoseValueIsWrittenBack) {
    ASSERT_EQ(Load("function OnKeyPress(Sender, Key) {\n"
                   "  var seen = (Key == 13) + ' ' + (Key + 1) + ' ' + Key.value;\n"
                   "  Key.value = 0;\n"
                   "  return seen;\n"
                   "}"),
              S_OK);
    Variant key = Int(13);
    Variant sender = Variant::Null();
    // Arguments are in dispatch order, last first: Key is args[0] and Sender is args[1]. The ByRef
    // variant points at the local key, which therefore has to outlive the call.
    Variant args[] = {Variant::ByRef(&key), sender};
    IDispatchRef script = engine->GetScriptDispatch({});
    Variant result;
    ASSERT_EQ(script->Invoke(IdOf(*script, "OnKeyPress"), DISPATCH_METHOD, args, &result, nullptr),
              S_OK);
    // Key acts as its value in expressions (13 == 13, 13 + 1) and also offers it as Key.value. The
    // text is built before the script assigns 0, so it still shows 13 while the host's variable
    // ends up 0.
    EXPECT_EQ(result, Variant::FromOleStr("true 14 13"));
    EXPECT_EQ(key, Int(0));
}

// Counterpart of the write-back test: a script that only reads Key.value must leave the caller's
// variable as it was, here with a text in place of a number.
TEST_F(JsEngineTest, AVarArgumentLeftAloneKeepsItsValue) {
    ASSERT_EQ(Load("function f(Key) { return Key.value; }"), S_OK);
    Variant key = Variant("text");
    Variant args[] = {Variant::ByRef(&key)};
    IDispatchRef script = engine->GetScriptDispatch({});
    Variant result;
    ASSERT_EQ(script->Invoke(IdOf(*script, "f"), DISPATCH_METHOD, args, &result, nullptr), S_OK);
    EXPECT_EQ(result, Variant::FromOleStr("text"));
    EXPECT_EQ(platform::VarToStr(key), "text");
}

}  // namespace
}  // namespace koralind::script::javascript::testing
