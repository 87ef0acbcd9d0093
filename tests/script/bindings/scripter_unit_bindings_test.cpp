/*
 * Tests the scripter bindings from a script's side: names are called through dispatch on
 * NullWrapper or on a TQXScripter, and the answers are compared with what C++ sees. Where a script
 * has to run, a test puts a C++ function into testing::Behaviours() under a routine's name, and a
 * text such as "routine Twice" in the TestScript language makes a call of that routine run it.
 * Objects travel as variants holding a dispatch, which VarToInterface and VarToObject turn back.
 */
#include "script/bindings/scripter_unit_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/scripter/scripter.h"
#include "tests/script/fake_classes.h"
#include "tests/script/scripter/test_runner.h"

namespace koralind::script {
namespace {

using platform::Variant;
using testing::Call;
using testing::Put;

class ScripterUnitBindings : public ::testing::Test {
protected:
    // Runs ahead of each test body, so a test has to put its entries into testing::Behaviours()
    // itself, after this call.
    void SetUp() override { testing::ResetTestLanguage(); }

    Variant Get(const IDispatchRef& target, const std::string& name,
                std::vector<Variant> args = {}) {
        Variant result;
        EXPECT_EQ(Call(target, name, std::move(args), result), S_OK) << name;
        return result;
    }
};

TEST_F(ScripterUnitBindings, Constants) {
    const IDispatchRef global = NullWrapper();
    struct Case {
        const char* name;
        std::int32_t value;
    } const cases[] = {{"MaxParams", 32},
                       {"valoffset", 12},
                       {"tNoTypeInfoTypes", 126},
                       {"TypeInfoPointer", 6},
                       {"PWideCharInfo", 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::VarToInteger(Get(global, c.name)), c.value) << c.name;
    }
    EXPECT_EQ(platform::VarToStr(Get(global, "SRunnerDescription")), "ScriptRun.Description");
    EXPECT_EQ(platform::VarToStr(Get(global, "SCRIPTERROREVENTNAME")), "EXRUNSCRIPTERROREVENT");
    EXPECT_EQ(platform::VarToStr(Get(global, "_Chr", {Variant(65)})),
              platform::VarToStr(Get(global, "Chr", {Variant(65)})));
}

TEST_F(ScripterUnitBindings, ParamRecordsAreIndependentZeroedCopies) {
    IDispatchRef first = VarToInterface(Get(NullWrapper(), "TParamRec"));
    IDispatchRef second = VarToInterface(Get(NullWrapper(), "TParamRec"));
    // These fields read zero before anything is written, so a script may set only the ones it
    // needs.
    for (const char* field : {"PSize", "UseRegister", "Flags"}) {
        EXPECT_EQ(platform::VarToInteger(Get(first, field)), 0) << field;
    }
    EXPECT_EQ(Put(first, "PSize", Variant(8)), S_OK);
    EXPECT_EQ(platform::VarToInteger(Get(first, "PSize")), 8);
    EXPECT_EQ(platform::VarToInteger(Get(second, "PSize")), 0);
}

// VarFromObject, PointerToVariant and VarFromInterface answer through their second, var
// parameter; one argument is too few.
TEST_F(ScripterUnitBindings, ConversionsAnswerThroughTheirVarParameter) {
    TQXScripter scripter(nullptr);
    const IDispatchRef self = GetObjectDispatch(&scripter);
    struct Case {
        const char* routine;
        Variant given;
        Variant expected;
    } const cases[] = {
        {"VarFromObject", Variant::Null(), Variant::Null()},
        {"VarFromObject", VarFromObject(&scripter), VarFromInterface(self)},
        {"PointerToVariant", Variant(0), Variant(0)},
        {"PointerToVariant", VarFromObject(&scripter), VarFromInterface(self)},
        {"VarFromInterface", VarFromInterface(self), VarFromInterface(self)},
    };
    for (const Case& c : cases) {
        // Starts from 42, a value no case expects, so a routine that leaves its var parameter
        // untouched fails the comparison.
        Variant out(42);
        Get(NullWrapper(), c.routine, {c.given, Variant::ByRef(&out)});
        EXPECT_EQ(platform::VarType(out), platform::VarType(c.expected)) << c.routine;
        // Objects are compared by the interface they hold, which shows that the very same object
        // came through; plain values are compared directly.
        if (platform::VarIsObject(out)) {
            EXPECT_EQ(VarToInterface(out), VarToInterface(c.expected)) << c.routine;
        } else {
            EXPECT_EQ(out, c.expected) << c.routine;
        }
        Variant result;
        EXPECT_EQ(Call(NullWrapper(), c.routine, {c.given}, result), DISP_E_BADPARAMCOUNT)
            << c.routine;
    }
}

TEST_F(ScripterUnitBindings, SetsCharactersAndClassEntriesAsScriptsSeeThem) {
    const IDispatchRef global = NullWrapper();
    // The second argument is the set's size in bytes, and that many low bytes are kept: 0x1234
    // with size 1 gives 0x34, 0x12345 with size 2 gives 0x2345, and size 4 keeps it whole.
    EXPECT_EQ(platform::VarToInteger(Get(global, "VarFromSet", {Variant(0x1234), Variant(1)})),
              0x34);
    EXPECT_EQ(platform::VarToInteger(Get(global, "VarFromSet", {Variant(0x12345), Variant(2)})),
              0x2345);
    EXPECT_EQ(platform::VarToInteger(Get(global, "VarFromSet", {Variant(0x12345), Variant(4)})),
              0x12345);
    // Only the low byte of 0x105, which is 05, goes in; the 7F above it lies outside a set of one
    // byte and stays.
    Variant set(0x7F00);
    Get(global, "VarToSet", {Variant::ByRef(&set), Variant(1), Variant(0x105)});
    EXPECT_EQ(platform::VarToInteger(set), 0x7F05) << "only the set's one byte changes";
    EXPECT_EQ(platform::VarToStr(Get(global, "VarToChar", {Variant("Stamp")})), "S");
    EXPECT_EQ(platform::VarToStr(Get(global, "VarToChar", {Variant("")})), "");
    RegisterScripterUnitBindings();
    std::vector<std::string> names;
    // Walks the class list by index as a script would. The registration above comes first so that
    // TQXScripter is sure to be among the names.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(RegisteredClassCount()); ++i) {
        names.push_back(platform::VarToStr(Get(global, "GetRegisteredClassInfo", {Variant(i)})));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "TQXScripter"), names.end());
    EXPECT_EQ(platform::VarToStr(Get(global, "GetRegisteredClassInfo", {Variant(-1)})), "");
}

TEST_F(ScripterUnitBindings, ScriptsDriveAScripter) {
    testing::Behaviours()["Twice"] = [](testing::TTestRunner&, TArgs args, Variant& result) {
        result = Variant(2 * platform::VarToInteger(args[0]));
    };
    TQXScripter scripter(nullptr);
    IDispatchRef self = GetObjectDispatch(&scripter);
    EXPECT_EQ(Put(self, "Language", Variant("TestScript")), S_OK);
    EXPECT_EQ(Put(self, "Script", Variant("routine Twice")), S_OK);
    // The arguments travel as one array. DispatchMethod hands the routine's result back through
    // its third, by-reference argument: 2 * 21 = 42.
    Variant args = platform::VarArrayOf({Variant(21)});
    Variant out;
    Get(self, "DispatchMethod", {Variant("Twice"), args, Variant::ByRef(&out)});
    EXPECT_EQ(platform::VarToInteger(out), 42);
    EXPECT_FALSE(platform::VarToBoolean(Get(self, "RunFailed")));
    // 1234 stands for no module, so the answer is false; the scripter itself, still alive here,
    // answers true.
    EXPECT_FALSE(platform::VarToBoolean(Get(NullWrapper(), "IsModuleRunning", {Variant(1234)})));
    EXPECT_TRUE(
        platform::VarToBoolean(Get(NullWrapper(), "IsModuleRunning", {VarFromObject(&scripter)})));
    EXPECT_FALSE(
        platform::VarToBoolean(Get(NullWrapper(), "FileCanBeExecuted", {Variant("notes.txt")})));
    // The last extension decides, so the extra dot in a.b.tst makes no difference.
    EXPECT_TRUE(
        platform::VarToBoolean(Get(NullWrapper(), "FileCanBeExecuted", {Variant("a.b.tst")})));
}

TEST_F(ScripterUnitBindings, ScriptsReachTheEventItems) {
    TQXScripter scripter(nullptr);
    scripter.AddObjectToScript(&scripter, "Me", false);
    // Added as Me and found as ME: item names ignore case.
    EXPECT_TRUE(scripter.HasOwnItem("ME"));
    IDispatchRef events = VarToInterface(Get(GetObjectDispatch(&scripter), "Events"));
    ASSERT_NE(events, nullptr);
    IDispatchRef item = VarToInterface(Get(events, "Add"));
    EXPECT_EQ(Put(item, "ScriptMethod", Variant("Clicked")), S_OK);
    EXPECT_EQ(platform::VarToInteger(Get(events, "Count")), 1);
    // Reads the name back through the collection by index, not through item, so what Add returned
    // must be the entry that was stored.
    EXPECT_EQ(
        platform::VarToStr(Get(VarToInterface(Get(events, "Items", {Variant(0)})), "ScriptMethod")),
        "Clicked");
    EXPECT_EQ(VarToObject(Get(item, "Scripter")), &scripter);
}

TEST_F(ScripterUnitBindings, ExecScriptFromAScript) {
    // Weights the first argument by ten so that swapped arguments show: 3 and 2 give 32, reversed
    // they would give 23.
    testing::Behaviours()["Add"] = [](testing::TTestRunner&, TArgs args, Variant& result) {
        result = Variant(platform::VarToInteger(args[0]) * 10 + platform::VarToInteger(args[1]));
    };
    Variant args = platform::VarArrayOf({Variant(3), Variant(2)});
    Variant result =
        Get(NullWrapper(), "ExecScript",
            {Variant("TestScript"), Variant("routine Add"), Variant::Null(), Variant("Add"), args});
    EXPECT_EQ(platform::VarToInteger(result), 32);
    // The runner made for the call must be gone by the time ExecScript returns.
    EXPECT_EQ(testing::LiveTestRunners(), 0);
}

}  // namespace
}  // namespace koralind::script
