/*
 * Exercises the step from a script's call to native code: counting and converting arguments,
 * running the routine and writing results back. Most tests go through a dispatch reference with
 * the helper Call, which takes arguments in script order; code that receives or builds the raw
 * argument array sees them last first. The later tests cover the set and character routines,
 * records that scripts hold by copy, and event handlers, where the direction is reversed and
 * native code calls the script. The fixture registers the fake classes before each of its tests,
 * and the tests without it use only what is built in or what they register themselves.
 */
#include "script/native_call.h"

#include <gtest/gtest.h>

#include "fake_classes.h"
#include "platform/class_info_builder.h"
#include "platform/variant_convert.h"
#include "script/builtin_routines.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/record_wrapper.h"
#include "script/registry.h"

namespace koralind::script {
namespace {

using platform::Variant;
using testing::Call;
using testing::TFakeShape;
using testing::TFakeSquare;

class NativeCall : public ::testing::Test {
protected:
    void SetUp() override { testing::RegisterFakeBindings(); }
};

TEST_F(NativeCall, WrongArgumentCountsAreRefused) {
    TFakeShape shape(nullptr);
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    Variant result;
    // Describe takes no argument, Grow one and InSet two, so each call is off by one and is
    // refused with a result code instead of an exception.
    EXPECT_EQ(Call(dispatch, "Describe", {Variant(1)}, result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(dispatch, "Grow", {}, result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(NullWrapper(), "InSet", {Variant(1)}, result), DISP_E_BADPARAMCOUNT);
    // A script procedure takes any count.
    EXPECT_EQ(Call(NullWrapper(), "MkSet", {Variant(1), Variant(3), Variant(4)}, result), S_OK);
    // Bits 1, 3 and 4 are set: 2 + 8 + 16 = 26.
    EXPECT_EQ(result, Variant(0b11010));

    // Called directly, the native code checks its own count too.
    const TMethodInfo* inSet = FindRegisteredMethod(nullptr, "InSet");
    Variant one[] = {Variant(1)};
    try {
        CallRegisteredMethod({}, *inSet, one, result);
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of parameters");
    }
    // The copy claims one parameter, which agrees with the one argument given, yet its invoker
    // still wraps a routine of two. The throw shows that the invoker does not rely on the declared
    // count. Changing a copy leaves the registered InSet as it was.
    TMethodInfo resized = *inSet;
    resized.SetParamCount(1);
    EXPECT_THROW(CallRegisteredMethod({}, resized, one, result), EScriptError);
}

// Grow adds its argument to the width and stores the new width in the argument. By reference, 10 +
// 5 leaves 15 in both the variable and the shape; the literal 5 then brings the width to 20, and
// the text "2" to 22.
TEST_F(NativeCall, VarParameterIsWrittenBackOnlyThroughAReference) {
    TFakeShape shape(nullptr);
    shape.SetWidth(10);
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    Variant variable(5);
    Variant result;
    ASSERT_EQ(Call(dispatch, "Grow", {Variant::ByRef(&variable)}, result), S_OK);
    EXPECT_EQ(variable, Variant(15));
    EXPECT_EQ(shape.Width(), 15);

    Variant literal(5);
    ASSERT_EQ(Call(dispatch, "Grow", {literal}, result), S_OK);
    EXPECT_EQ(shape.Width(), 20);

    Variant text = Variant::FromOleStr("2");
    ASSERT_EQ(Call(dispatch, "Grow", {Variant::ByRef(&text)}, result), S_OK);
    EXPECT_EQ(text, Variant(22));  // written back as the routine's type
}

TEST_F(NativeCall, VirtualOverrideIsReachedThroughTheRegisteredMethod) {
    TFakeSquare square(nullptr);
    square.side = 4;
    IDispatchRef dispatch = GetObjectDispatch(&square);
    Variant result;
    ASSERT_EQ(Call(dispatch, "Describe", {}, result), S_OK);
    EXPECT_EQ(result, Variant::FromOleStr("square"));
    ASSERT_EQ(Call(dispatch, "Area", {}, result), S_OK);
    EXPECT_EQ(result, Variant(16));
}

// Both arguments are unconvertible, so the message tells which one was tried first. cRegister
// starts with the first parameter, the text "x"; cStdCall starts with the last, the Null.
TEST_F(NativeCall, CallingConventionOrdersTheConversions) {
    auto code = [](std::int32_t, std::int32_t) {};
    TMethodInfo forward;
    forward.Invoker = MakeInvoker(code, TCallConv::cRegister);
    TMethodInfo backward;
    backward.Invoker = MakeInvoker(code, TCallConv::cStdCall);
    Variant args[] = {Variant::Null(), Variant::FromOleStr("x")};  // second, first
    Variant result;
    auto messageOf = [&](const TMethodInfo& method) -> std::string {
        try {
            method.Invoker({}, args, result);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    };
    EXPECT_NE(messageOf(forward).find("OleStr"), std::string::npos);
    EXPECT_NE(messageOf(backward).find("Null"), std::string::npos);
}

TEST_F(NativeCall, ScriptMethodsReceiveTheInstanceAndTheArgumentsAsTheyCome) {
    // Static because the method stays registered after the test ends; references to locals would
    // then dangle.
    static TInstance seen;
    static std::size_t count = 0;
    RegisterScriptMethod(TFakeShape::StaticClassInfo(), "NativeCallRaw",
                         [](const TInstance& self, TArgs args, Variant& result) {
                             seen = self;
                             count = args.size();
                             result = args.empty() ? Variant() : args[0];
                         });
    TFakeShape shape(nullptr);
    Variant result;
    ASSERT_EQ(
        Call(GetObjectDispatch(&shape), "NativeCallRaw", {Variant(1), Variant("last")}, result),
        S_OK);
    EXPECT_EQ(seen.Object, &shape);
    EXPECT_EQ(count, 2u);
    // Index 0 of the raw arguments is the last one the script wrote.
    EXPECT_EQ(result, Variant("last"));
}

// The assigned value becomes the method's single argument: 1 + 4 = 5.
TEST_F(NativeCall, MethodCalledWithAssignmentSyntax) {
    TFakeShape shape(nullptr);
    shape.SetWidth(1);
    Variant argument(4);
    EXPECT_EQ(testing::Put(GetObjectDispatch(&shape), "Grow", argument), S_OK);
    EXPECT_EQ(shape.Width(), 5);
}

TEST(BuiltinRoutines, SetsAndCharacters) {
    struct Row {
        std::int32_t value;
        std::int32_t bits;
        bool expected;
    };
    // 32 has only bit 5 set, and -1 has all 32 bits set. Values 40 and -1 are therefore refused
    // for lying outside 0 to 31, not for a missing bit, while 31 tests the sign bit.
    const Row rows[] = {{5, 32, true},  {4, 32, false},  {40, -1, false},
                        {31, -1, true}, {-1, -1, false}, {0, 1, true}};
    for (const Row& row : rows) {
        Variant result;
        Variant args[] = {Variant(row.bits), Variant(row.value)};
        CallRegisteredMethod({}, *FindRegisteredMethod(nullptr, "InSet"), args, result);
        EXPECT_EQ(result, Variant(row.expected)) << row.value << " in " << row.bits;
    }

    Variant set;
    // Elements 2 and 0 give 4 + 1 = 5. The empty list that follows must replace this 5 with 0,
    // since the same variable is reused.
    Variant two[] = {Variant(2), Variant(0)};
    MkSet(two, set);
    EXPECT_EQ(set, Variant(5));
    MkSet({}, set);
    EXPECT_EQ(set, Variant(0));
    Variant high[] = {Variant(31)};
    MkSet(high, set);
    // Element 31 is the sign bit, so the set reads as the smallest 32-bit integer. Element 32 has
    // no bit left and throws.
    EXPECT_EQ(set, Variant(std::numeric_limits<std::int32_t>::min()));
    Variant outside[] = {Variant(32)};
    EXPECT_THROW(MkSet(outside, set), EScriptError);

    Variant chr;
    Variant code[] = {Variant(65)};
    CallRegisteredMethod({}, *FindRegisteredMethod(nullptr, "chr"), code, chr);
    EXPECT_EQ(chr, Variant::FromOleStr("A"));
    // Character 233 is U+00E9, which takes two bytes in UTF-8.
    EXPECT_EQ(Chr(233), "\xC3\xA9");
}

// A record that travels by copy, with the wrapper class its binding would declare.
struct TBridgePoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The accessors work on the wrapper's own record, so a write through one wrapper cannot reach the
// record of another.
class TBridgePointWrapper : public TRecordWrapperOf<TBridgePoint> {
public:
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<TBridgePointWrapper>("__TBridgePoint__Wrapper",
                                                             &TQXRecordWrapper::StaticClassInfo())
                .Integer(
                    "X", [](const TBridgePointWrapper& w) { return w.Record().X; },
                    [](TBridgePointWrapper& w, std::int32_t x) { w.Record().X = x; })
                .Integer(
                    "Y", [](const TBridgePointWrapper& w) { return w.Record().Y; },
                    [](TBridgePointWrapper& w, std::int32_t y) { w.Record().Y = y; })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

TEST(RecordWrappers, RecordsAreIndependentZeroedCopiesFreedWithTheirLastReference) {
    ASSERT_NE(RegisterRWProc<TBridgePointWrapper>("TBridgePoint"), nullptr);
    // A name already taken yields null, not a second registration.
    EXPECT_EQ(RegisterRWProc<TBridgePointWrapper>("TBridgePoint"), nullptr);

    // Each call of the record's name makes a new zeroed record: writing 7 to the first must leave
    // the second at 0.
    Variant first;
    Variant second;
    ASSERT_EQ(Call(NullWrapper(), "TBridgePoint", {}, first), S_OK);
    ASSERT_EQ(Call(NullWrapper(), "TBridgePoint", {}, second), S_OK);
    Variant x;
    ASSERT_EQ(Call(VarToInterface(first), "X", {}, x), S_OK);
    EXPECT_EQ(x, Variant(0));
    ASSERT_EQ(testing::Put(VarToInterface(first), "X", Variant(7)), S_OK);
    ASSERT_EQ(Call(VarToInterface(first), "x", {}, x), S_OK);
    EXPECT_EQ(x, Variant(7));
    ASSERT_EQ(Call(VarToInterface(second), "X", {}, x), S_OK);
    EXPECT_EQ(x, Variant(0));

    TQXRecordWrapper* record = RecordWrapperOf(VarToInterface(first).get());
    ASSERT_NE(record, nullptr);
    // The cast is unchecked, so it must name the same record type that the wrapper was declared
    // with.
    EXPECT_EQ(static_cast<TBridgePoint*>(record->GetRecordPtr())->X, 7);
    EXPECT_EQ(VarToObject(first), nullptr);  // a record is no native object
    EXPECT_EQ(RecordWrapperOf(NullWrapper().get()), nullptr);

    IDispatchRef copy = MakeRecordDispatch<TBridgePointWrapper>(TBridgePoint{3, 4});
    ASSERT_EQ(Call(copy, "Y", {}, x), S_OK);
    EXPECT_EQ(x, Variant(4));
    // Dropping the Variants frees wrappers and copies (the leak check sees any left).
}

TEST(EventTypes, HandlerPassesArgumentsAndWritesVarArgumentsBack) {
    using Handler = std::function<void(platform::TObject*, std::string, std::int32_t&)>;
    RegisterEventType<Handler>("TNativeCallTestEvent");
    const TEventInfo* info = FindEventType(std::type_index(typeid(Handler)));
    ASSERT_NE(info, nullptr);
    // The third parameter is a non-const reference, and its flag of 1 marks it as one to be
    // written back.
    EXPECT_EQ(info->Method.Params[2].Flags, 1);

    std::vector<Variant> seen;
    std::any made = info->MakeHandler([&](TArgs args, Variant&) {
        seen.assign(args.begin(), args.end());
        // The arguments arrive last first, so args[0] refers to count and args[2] is the sender.
        // The text "41" is converted to the parameter's integer type on the way back.
        platform::GetRefVariant(args[0]) = Variant::FromOleStr("41");
    });
    // any_cast matches the exact type only and gives null for another, so the handler has to be
    // stored as this very std::function.
    auto* handler = std::any_cast<Handler>(&made);
    ASSERT_NE(handler, nullptr);
    TFakeShape sender(nullptr);
    std::int32_t count = 1;
    (*handler)(&sender, "text", count);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(VarToObject(seen[2]), &sender);
    EXPECT_EQ(seen[1], Variant::FromOleStr("text"));
    EXPECT_EQ(count, 41);
}

}  // namespace
}  // namespace koralind::script
