// Registered routines called by their bare names through the global object's item: the name is
// held as the routine's function between registry changes, and must still mean what the items
// say after a registration, an unregistration, a new item or the script's own assignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "js_engine_fixture.h"
#include "script/object_bridge.h"
#include "script/registry.h"

namespace koralind::script::javascript::testing {
namespace {

using platform::Variant;

class GlobalRoutinesTest : public JsEngineTest {
protected:
    void SetUp() override {
        JsEngineTest::SetUp();
        next = RegisterProc(nullptr, "JsBoundNext", TMethodKind::mtProc,
                            [](std::int32_t value) { return value + 1; });
        // Unregisters JsBoundNext while a script runs, as an add-in unloading itself would.
        drop = RegisterProc(nullptr, "JsBoundDrop", TMethodKind::mtProc,
                            [this] { UnregisterProcedure("JsBoundNext", std::exchange(next, nullptr)); });
        AddItem("vcl", GetObjectDispatch(nullptr), true);
    }
    void TearDown() override {
        JsEngineTest::TearDown();
        if (next != nullptr) UnregisterProcedure("JsBoundNext", next);
        UnregisterProcedure("JsBoundDrop", drop);
    }

    // Calls JsBoundNext by its bare name, then reads the name again after the native call
    // JsBoundDrop unregistered it, in the same run.
    static constexpr const char* kScript =
        "function count(n) { var s = 0; for (var i = 0; i < n; i++) s = JsBoundNext(s); return s; }\n"
        "function kind() { try { return typeof JsBoundNext + ' ' + JsBoundNext(1); }\n"
        "                  catch (e) { return e.name; } }\n"
        "function dropThenCall() { var before = JsBoundNext(1); JsBoundDrop();\n"
        "  try { return before + ' ' + JsBoundNext(1); } catch (e) { return before + ' ' + e.name; } }";

    TMethodInfo* next = nullptr;
    TMethodInfo* drop = nullptr;
};

TEST_F(GlobalRoutinesTest, ARoutineCalledByItsBareNameFollowsTheRegistry) {
    ASSERT_EQ(Load(kScript), S_OK);
    EXPECT_EQ(Call("count", {Variant(1000)}), Variant(1000));
    // Unregistered from outside between two runs, then within a run by a native call.
    UnregisterProcedure("JsBoundNext", std::exchange(next, nullptr));
    EXPECT_EQ(Call("kind"), Text("ReferenceError"));
    next = RegisterProc(nullptr, "JsBoundNext", TMethodKind::mtProc,
                        [](std::int32_t value) { return value * 10; });
    EXPECT_EQ(Call("kind"), Text("function 10"));
    EXPECT_EQ(Call("dropThenCall"), Text("10 ReferenceError"));
    EXPECT_TRUE(site.errors.empty());
}

TEST_F(GlobalRoutinesTest, AnItemAddedLaterWinsTheName) {
    ASSERT_EQ(Load(kScript), S_OK);
    EXPECT_EQ(Call("kind"), Text("function 2"));
    auto later = std::make_shared<FakeObject>();
    later->Method("JsBoundNext", [](std::span<Variant> args, Variant& result) {
        result = Variant(args[0].IntegerValue() - 1);
        return S_OK;
    });
    AddItem("Later", later, true);
    EXPECT_EQ(Call("kind"), Text("function 0"));
}

TEST_F(GlobalRoutinesTest, TheScriptsOwnUseOfTheNameTakesItOver) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"JsBoundNext = function (v) { return -v; };", "function -1"},
        {"var JsBoundNext = function (v) { return v * 3; };", "function 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        ASSERT_EQ(Load(kScript), S_OK);
        EXPECT_EQ(Call("count", {Variant(3)}), Variant(3));
        // Before: the host's routine is no variable of the script's.
        std::vector<std::string> names;
        engine->GetScriptVariables(names);
        EXPECT_TRUE(names.empty());
        HRESULT answer = S_OK;
        Call("JsBoundNext", {Variant(1)}, &answer);
        EXPECT_EQ(answer, DISP_E_UNKNOWNNAME);

        ASSERT_EQ(Load(c.text), S_OK);
        EXPECT_EQ(Call("kind"), Text(c.expected));
        // The registry moving on must not bring the host's routine back.
        TMethodInfo* other = RegisterProc(nullptr, "JsBoundOther", TMethodKind::mtProc, [] {});
        UnregisterProcedure("JsBoundOther", other);
        EXPECT_EQ(Call("kind"), Text(c.expected));
        answer = S_OK;
        Call("JsBoundNext", {Variant(1)}, &answer);
        EXPECT_EQ(answer, S_OK);
    }
    EXPECT_TRUE(site.errors.empty());
}

}  // namespace
}  // namespace koralind::script::javascript::testing
