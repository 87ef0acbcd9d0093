/*
 * Checks the logical and bitwise operators on variants, along with Not and the shifts. Operands
 * are brought to a common Boolean or integer type, with doubles rounded and text parsed, and the
 * operator then works bit by bit. Tables call the binary operators through one function pointer
 * type; separate cases cover Null, the result type of Not, shift counts and operands that have no
 * integer value.
 */
#include "platform/variant_logic.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/variant.h"
#include "platform/variant_array.h"
#include "tests/platform/variant_test_support.h"

namespace koralind::platform {
namespace {

using BinaryOp = Variant (*)(const Variant&, const Variant&, const FormatSettings&);

const FormatSettings kLogicSettings{};
const Variant kTrue(true);
const Variant kFalse(false);
const Variant kNull = Variant::Null();

Variant Smallint(std::int16_t v) {
    return Variant::FromSmallint(v);
}
Variant Byte(std::uint8_t v) {
    return Variant::FromByte(v);
}

// The operator is part of the row, so one loop can run different functions that share the BinaryOp
// signature.
struct BinaryCase {
    const char* name;
    BinaryOp op;
    Variant a;
    Variant b;
    Variant expected;
};

TEST(VariantLogicTest, BooleansAndBitwiseTypes) {
    // True is all bits set, so True and 6 keeps 6. Differing narrow types widen to Smallint, and a
    // Byte widens without sign: 0xFF and -1 gives 255. Eqv is the inverse of Xor: 0xF0 xor 0x0F is
    // 0xFF, inverted 0x00. Imp is (not a) or b, so 0 imp 0 gives -1.
    const BinaryCase cases[] = {
        {"true and false", VarAnd, kTrue, kFalse, kFalse},
        {"true or false", VarOr, kTrue, kFalse, kTrue},
        {"true xor true", VarXor, kTrue, kTrue, kFalse},
        {"false eqv false", VarEqv, kFalse, kFalse, kTrue},
        {"true imp false", VarImp, kTrue, kFalse, kFalse},
        {"false imp false", VarImp, kFalse, kFalse, kTrue},
        {"int and int", VarAnd, Variant(12), Variant(10), Variant(8)},
        {"int or smallint", VarOr, Variant(12), Smallint(3), Variant(15)},
        {"byte and byte", VarAnd, Byte(0xF0), Byte(0x3C), Byte(0x30)},
        {"byte eqv byte", VarEqv, Byte(0xF0), Byte(0x0F), Byte(0x00)},
        {"byte and smallint", VarAnd, Byte(0xFF), Smallint(-1), Smallint(0xFF)},
        {"bool and int", VarAnd, kTrue, Variant(6), Variant(6)},
        {"bool or byte", VarOr, kFalse, Byte(3), Smallint(3)},
        {"empty and bool", VarAnd, Variant(), kTrue, Smallint(0)},
        {"double rounds", VarAnd, Variant(2.5), Variant(3), Variant(2)},
        {"text true and true", VarAnd, Variant("True"), kTrue, kTrue},
        {"text number or int", VarOr, Variant("8"), Variant(1), Variant(9)},
        {"smallint xor", VarXor, Smallint(-1), Smallint(5), Smallint(-6)},
        {"int imp int", VarImp, Variant(0), Variant(0), Variant(-1)},
    };
    for (const BinaryCase& c : cases) {
        EXPECT_EQ(c.op(c.a, c.b, kLogicSettings), c.expected) << c.name;
    }
}

TEST(VariantLogicTest, NullPropagatesUnlessTheOtherOperandDecides) {
    // A known operand decides when the unknown bits cannot matter: 0 for And, all bits set for Or,
    // and for Imp a zero left side or a True right side. With 5 and Null some bits stay open, so
    // the result is Null. The decided result keeps the known operand's type, hence 255 for Byte 0
    // imp Null. Xor and Eqv need both operands.
    const BinaryCase cases[] = {
        {"null and false", VarAnd, kNull, kFalse, kFalse},
        {"true and null", VarAnd, kTrue, kNull, kNull},
        {"0 and null", VarAnd, Variant(0), kNull, Variant(0)},
        {"5 and null", VarAnd, Variant(5), kNull, kNull},
        {"null or true", VarOr, kNull, kTrue, kTrue},
        {"false or null", VarOr, kFalse, kNull, kNull},
        {"byte 255 or null", VarOr, Byte(255), kNull, Byte(255)},
        {"-1 or null", VarOr, Variant(-1), kNull, Variant(-1)},
        {"null or null", VarOr, kNull, kNull, kNull},
        {"null and null", VarAnd, kNull, kNull, kNull},
        {"null xor true", VarXor, kNull, kTrue, kNull},
        {"null eqv false", VarEqv, kNull, kFalse, kNull},
        {"null imp true", VarImp, kNull, kTrue, kTrue},
        {"null imp false", VarImp, kNull, kFalse, kNull},
        {"false imp null", VarImp, kFalse, kNull, kTrue},
        {"true imp null", VarImp, kTrue, kNull, kNull},
        {"byte 0 imp null", VarImp, Byte(0), kNull, Byte(255)},
        {"null shl int", VarShl, kNull, Variant(1), kNull},
    };
    for (const BinaryCase& c : cases) {
        EXPECT_EQ(c.op(c.a, c.b, kLogicSettings), c.expected) << c.name;
    }
}

TEST(VariantLogicTest, NotKeepsTheNarrowTypes) {
    struct Case {
        const char* name;
        Variant value;
        Variant expected;
    };
    // Inverting all bits turns 1 into -2, and 1.4 is rounded to 1 first. Empty acts as a Smallint
    // 0. The text "false" is taken as a Boolean, but "1" as a number, so it gives -2 and not
    // False.
    const Case cases[] = {
        {"true", kTrue, kFalse},
        {"false", kFalse, kTrue},
        {"null", kNull, kNull},
        {"empty", Variant(), Smallint(-1)},
        {"byte", Byte(0x0F), Byte(0xF0)},
        {"smallint", Smallint(0), Smallint(-1)},
        {"int 1", Variant(1), Variant(-2)},
        {"double", Variant(1.4), Variant(-2)},
        {"text false", Variant("false"), kTrue},
        {"text number", Variant("1"), Variant(-2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarNot(c.value, kLogicSettings), c.expected) << c.name;
    }
}

TEST(VariantLogicTest, ShiftsTakeTheCountModulo32AndShiftRightLogically) {
    EXPECT_EQ(VarShl(Variant(1), Variant(4), kLogicSettings), Variant(16));
    // 33 modulo 32 is 1, so this shifts by one bit.
    EXPECT_EQ(VarShl(Variant(1), Variant(33), kLogicSettings), Variant(2));
    // The Byte widens to Integer before the shift; otherwise the top bit would be lost and the
    // result would be 0.
    EXPECT_EQ(VarShl(Byte(0x80), Variant(1), kLogicSettings), Variant(0x100));
    // Zeros come in from the left, so only the lowest four of the 32 set bits remain: 15. An
    // arithmetic shift would give -1.
    EXPECT_EQ(VarShr(Variant(-1), Variant(28), kLogicSettings), Variant(15));
    EXPECT_EQ(VarShr(Variant("256"), Smallint(4), kLogicSettings), Variant(16));
}

TEST(VariantLogicTest, OperandsThatAreNoNumbersFail) {
    EXPECT_THROW(VarAnd(Variant("yes"), kTrue, kLogicSettings), EVariantError);
    EXPECT_THROW(VarOr(VarArrayOf({}), kTrue, kLogicSettings), EVariantError);
    // 1e10 is a number but exceeds the Integer range, so Not cannot take it.
    EXPECT_THROW(VarNot(Variant(1e10), kLogicSettings), EVariantError);
}

}  // namespace
}  // namespace koralind::platform
