/*
 * Checks two layers of variant comparison. VarCompareValue yields a relationship, with vrNotEqual
 * standing for operands that differ without an order, and VarCompare turns a comparison into the
 * Variant an operator would return, including Null. Tables cover mixed types, and separate tests
 * cover case folding, operands that cannot be compared and references.
 */
#include "platform/variant_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/variant.h"
#include "platform/variant_array.h"
#include "tests/platform/variant_test_support.h"

namespace koralind::platform {
namespace {

using R = TVariantRelationship;

TEST(VariantCompareTest, CompareValueTable) {
    struct Case {
        const char* name;
        Variant a;
        Variant b;
        R expected;
    };
    // One object is held by both a Dispatch and an Unknown variant, which shows that identity of
    // the object decides equality, not the type code.
    const auto object = std::make_shared<VariantObject>();
    // Currency counts ten-thousandths, so 20000 equals 2 and 15000 is 1.5, below 1.6. True counts
    // as -1 and therefore sorts below 0. Text ranks after numbers whatever its digits say, so "1"
    // is greater than 5. Empty acts as 0 beside a number and as "" beside text. Null against a
    // value, NaN and two different objects have no order and give vrNotEqual.
    const Case cases[] = {
        {"int < int", Variant(1), Variant(2), R::vrLessThan},
        {"int = double", Variant(2), Variant(2.0), R::vrEqual},
        {"byte > smallint", Variant::FromByte(200), Variant::FromSmallint(-1), R::vrGreaterThan},
        {"true < 0", Variant(true), Variant(0), R::vrLessThan},
        {"true = -1", Variant(true), Variant(-1), R::vrEqual},
        {"currency = int", Variant::FromCurrency(20000), Variant(2), R::vrEqual},
        {"currency < currency", Variant::FromCurrency(1), Variant::FromCurrency(2), R::vrLessThan},
        {"currency < double", Variant::FromCurrency(15000), Variant(1.6), R::vrLessThan},
        {"date = double", Variant::FromDate(45000.5), Variant(45000.5), R::vrEqual},
        {"single = double", Variant(0.5f), Variant(0.5), R::vrEqual},
        {"big ints exact", Variant(2147483647), Variant(2147483646), R::vrGreaterThan},
        {"text < text", Variant("Apple"), Variant("apple"), R::vrLessThan},
        {"olestr = string", Variant::FromOleStr("x"), Variant("x"), R::vrEqual},
        {"prefix shorter", Variant("ab"), Variant("abc"), R::vrLessThan},
        {"utf8 code point order", Variant("z"), Variant("\xC3\xA9"), R::vrLessThan},
        {"text > number", Variant("1"), Variant(5), R::vrGreaterThan},
        {"number < text", Variant(5), Variant("1"), R::vrLessThan},
        {"bool < text", Variant(true), Variant(""), R::vrLessThan},
        {"empty = empty", Variant(), Variant(), R::vrEqual},
        {"empty = 0", Variant(), Variant(0), R::vrEqual},
        {"empty < 1", Variant(), Variant(1.0), R::vrLessThan},
        {"empty = text ''", Variant(), Variant(""), R::vrEqual},
        {"empty < text", Variant(), Variant("a"), R::vrLessThan},
        {"null = null", Variant::Null(), Variant::Null(), R::vrEqual},
        {"null vs int", Variant::Null(), Variant(0), R::vrNotEqual},
        {"empty vs null", Variant(), Variant::Null(), R::vrNotEqual},
        {"nan vs nan", Variant(std::nan("")), Variant(std::nan("")), R::vrNotEqual},
        {"same object", Variant::FromDispatch(object), Variant::FromUnknown(object), R::vrEqual},
        {"other object", Variant::FromDispatch(object), Variant::FromDispatch(nullptr),
         R::vrNotEqual},
        {"errors", Variant::FromError(3), Variant::FromError(3), R::vrEqual},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected) << c.name;
    }
}

TEST(VariantCompareTest, IgnoringCaseFoldsEveryCharacter) {
    EXPECT_EQ(VarCompareValue(Variant("Apple"), Variant("aPPLE"), true), R::vrEqual);
    // Both sides mix upper and lower case of a two-byte character, so folding only ASCII letters
    // would not make them equal.
    EXPECT_EQ(VarCompareValue(Variant("\xC3\x89t\xC3\xA9"), Variant("\xC3\xA9T\xC3\x89"), true),
              R::vrEqual);
    // Without folding the result would flip, as "B" (0x42) comes before "a" (0x61).
    EXPECT_EQ(VarCompareValue(Variant("a"), Variant("B"), true), R::vrLessThan);
    EXPECT_EQ(VarCompareValue(Variant("ab"), Variant("A"), true), R::vrGreaterThan);
    // A byte that is no UTF-8 still compares, after every character.
    EXPECT_EQ(VarCompareValue(Variant("\xFF"), Variant("\xF4\x8F\xBF\xBF"), true),
              R::vrGreaterThan);
}

TEST(VariantCompareTest, ArraysAndMixedObjectsCannotBeCompared) {
    // Arrays raise even when both are empty. Objects and errors compare with their own kind in the
    // table above, but raise beside a number.
    EXPECT_THROW(VarCompareValue(VarArrayOf({}), VarArrayOf({})), EVariantError);
    EXPECT_THROW(VarCompareValue(Variant::FromDispatch(nullptr), Variant(1)), EVariantError);
    EXPECT_THROW(VarCompareValue(Variant::FromError(1), Variant(1)), EVariantError);
}

TEST(VariantCompareTest, OperatorsGiveNullForNull) {
    struct Case {
        VarCompareOp op;
        Variant a;
        Variant b;
        Variant expected;
    };
    // A Null operand makes the result Null, even for Null = Null, where VarCompareValue says
    // vrEqual. NaN relates to 1 as vrNotEqual, so NotEqual gives True while LessOrEqual gives
    // False.
    const Case cases[] = {
        {VarCompareOp::Equal, Variant(1), Variant(1.0), Variant(true)},
        {VarCompareOp::NotEqual, Variant(1), Variant(1.0), Variant(false)},
        {VarCompareOp::Less, Variant(1), Variant(2), Variant(true)},
        {VarCompareOp::LessOrEqual, Variant(2), Variant(2), Variant(true)},
        {VarCompareOp::Greater, Variant("b"), Variant("a"), Variant(true)},
        {VarCompareOp::GreaterOrEqual, Variant(1), Variant(2), Variant(false)},
        {VarCompareOp::Equal, Variant::Null(), Variant::Null(), Variant::Null()},
        {VarCompareOp::Less, Variant(1), Variant::Null(), Variant::Null()},
        {VarCompareOp::NotEqual, Variant(std::nan("")), Variant(1), Variant(true)},
        {VarCompareOp::LessOrEqual, Variant(std::nan("")), Variant(1), Variant(false)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarCompare(c.op, c.a, c.b), c.expected) << static_cast<int>(c.op);
    }
}

TEST(VariantCompareTest, ComparesThroughReferences) {
    Variant target("x");
    EXPECT_EQ(VarCompareValue(Variant::ByRef(&target), Variant("x")), R::vrEqual);
    // ByRef takes the address of a Variant, so the Null needs a named variable that outlives the
    // call. It must still propagate when found behind a reference.
    Variant null = Variant::Null();
    EXPECT_EQ(VarCompare(VarCompareOp::Equal, Variant::ByRef(&null), Variant(1)), Variant::Null());
}

}  // namespace
}  // namespace koralind::platform
