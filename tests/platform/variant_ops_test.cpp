/*
 * Checks Variant arithmetic against tables that pin the type of a result as well as its value.
 * RunTable calls each row's operator through a function pointer with default format settings and
 * compares the outcome with ==, which tells types apart, so the right number in the wrong type
 * fails. Rows that must fail go through CaptureVariantError instead, which hands back the raised
 * error so that its kind and text can be compared. Further tests cover negation, settings given by
 * the caller, and operands that are reached through a reference or an object's default value.
 */
#include "platform/variant_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/variant.h"
#include "platform/variant_array.h"
#include "tests/platform/variant_test_support.h"

namespace koralind::platform {
namespace {

using testing::CaptureVariantError;
using BinaryOp = Variant (*)(const Variant&, const Variant&, const FormatSettings&);

// These settings read a point as the decimal separator: "1.5" + 2 gives 3.5 with them, while "1,5"
// + 1 raises an error.
const FormatSettings kArithmeticSettings{};

// The Variant constructor makes an Integer from a plain int, so the narrower kinds need their own
// factories to appear in a table.
Variant SmallintValue(std::int16_t v) {
    return Variant::FromSmallint(v);
}
Variant ByteValue(std::uint8_t v) {
    return Variant::FromByte(v);
}
// Takes the amount in ten-thousandths: Currency(15000) is 1.5, and Currency(1) is the smallest
// step, 0.0001.
Variant Currency(std::int64_t scaled) {
    return Variant::FromCurrency(scaled);
}
// Takes a day count whose fraction is the time of day: 45000 is 2023-03-15 and 45001.5 is noon on
// the day after.
Variant Date(double v) {
    return Variant::FromDate(v);
}

// One row: op applied to a and b must equal expected in type and value. The name labels the row in
// the failure output.
struct ArithmeticCase {
    const char* name;
    BinaryOp op;
    Variant a;
    Variant b;
    Variant expected;
};

// The try block sits inside the loop, so a row that throws is reported under its name and the rows
// after it still run.
void RunTable(std::span<const ArithmeticCase> cases) {
    for (const ArithmeticCase& c : cases) {
        try {
            EXPECT_EQ(c.op(c.a, c.b, kArithmeticSettings), c.expected) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// The result type follows from the pair of operands. Byte with Smallint gives Smallint, and a
// Boolean counts as a Smallint of -1, so True + True is -2. Single stays Single beside a Smallint
// but becomes Double beside an Integer. Currency wins over Double, and Date wins over Currency,
// yet the difference of two dates is a plain Double count of days.
TEST(VariantOpsTest, AdditionAndSubtractionTypes) {
    // Two texts are joined by VarAdd but read as numbers by VarSub, so "10" - "4" is the Double
    // 6.0. Beside a number, text is read as a Double. Beside a Date it may hold a date or a
    // number: "2023-03-15" is day 45000, and adding 1.5 gives 45001.5.
    const ArithmeticCase cases[] = {
        {"int + int", VarAdd, Variant(2), Variant(3), Variant(5)},
        {"smallint + smallint", VarAdd, SmallintValue(2), SmallintValue(3), SmallintValue(5)},
        {"byte + byte", VarAdd, ByteValue(2), ByteValue(3), ByteValue(5)},
        {"byte + smallint", VarAdd, ByteValue(2), SmallintValue(3), SmallintValue(5)},
        {"bool + bool", VarAdd, Variant(true), Variant(true), SmallintValue(-2)},
        {"int + double", VarAdd, Variant(1), Variant(0.5), Variant(1.5)},
        {"single + smallint", VarAdd, Variant(1.5f), SmallintValue(1), Variant(2.5f)},
        {"single + int", VarAdd, Variant(1.5f), Variant(1), Variant(2.5)},
        {"double + currency", VarAdd, Variant(0.5), Currency(10000), Currency(15000)},
        {"date + int", VarAdd, Date(45000), Variant(1), Date(45001)},
        {"date + currency", VarAdd, Date(1), Currency(5000), Date(1.5)},
        {"date - date", VarSub, Date(45001.5), Date(45000), Variant(1.5)},
        {"date - int", VarSub, Date(45001), Variant(1), Date(45000)},
        {"text + text", VarAdd, Variant("ab"), Variant("cd"), Variant("abcd")},
        {"olestr + text", VarAdd, Variant::FromOleStr("ab"), Variant("cd"),
         Variant::FromOleStr("abcd")},
        {"text + int", VarAdd, Variant("1.5"), Variant(2), Variant(3.5)},
        {"int - text", VarSub, Variant(10), Variant("4"), Variant(6.0)},
        {"text - text", VarSub, Variant("10"), Variant("4"), Variant(6.0)},
        {"date text + date", VarAdd, Variant("2023-03-15"), Date(1.5), Date(45001.5)},
        {"number text + date", VarAdd, Variant("2"), Date(1), Date(3)},
        {"text + bool", VarAdd, Variant("1"), Variant(true), Variant(0.0)},
        {"currency - int", VarSub, Currency(15000), Variant(1), Currency(5000)},
    };
    RunTable(cases);
}

// Empty acts as zero, or as no text when added to text, and takes the other operand's type where
// that type can hold the result. Empty - Byte 5 is -5, which does not fit a Byte, so a Smallint
// comes back. Two Empty operands give Smallint 0.
TEST(VariantOpsTest, EmptyAndNullRules) {
    // In arithmetic a Null on either side makes the result Null, and this wins over a zero
    // divisor: Null div 0 is Null, not an error. Concatenation differs: Null & "x" is "x", and
    // Null comes back when both sides are Null.
    const ArithmeticCase cases[] = {
        {"empty + empty", VarAdd, Variant(), Variant(), SmallintValue(0)},
        {"empty - empty", VarSub, Variant(), Variant(), SmallintValue(0)},
        {"empty * empty", VarMul, Variant(), Variant(), SmallintValue(0)},
        {"empty + byte", VarAdd, Variant(), ByteValue(7), ByteValue(7)},
        {"double + empty", VarAdd, Variant(2.5), Variant(), Variant(2.5)},
        {"empty + text", VarAdd, Variant(), Variant("x"), Variant("x")},
        {"empty + bool", VarAdd, Variant(), Variant(true), SmallintValue(-1)},
        {"empty - byte", VarSub, Variant(), ByteValue(5), SmallintValue(-5)},
        {"empty - text", VarSub, Variant(), Variant("3"), Variant(-3.0)},
        {"empty * int", VarMul, Variant(), Variant(9), Variant(0)},
        {"null + int", VarAdd, Variant::Null(), Variant(1), Variant::Null()},
        {"text + null", VarAdd, Variant("a"), Variant::Null(), Variant::Null()},
        {"null * null", VarMul, Variant::Null(), Variant::Null(), Variant::Null()},
        {"int / null", VarDiv, Variant(1), Variant::Null(), Variant::Null()},
        {"null div int", VarIntDiv, Variant::Null(), Variant(0), Variant::Null()},
        {"null mod int", VarMod, Variant::Null(), Variant(3), Variant::Null()},
        {"null ^ int", VarPower, Variant::Null(), Variant(3), Variant::Null()},
        {"null & text", VarCat, Variant::Null(), Variant("x"), Variant("x")},
        {"null & null", VarCat, Variant::Null(), Variant::Null(), Variant::Null()},
        {"empty & int", VarCat, Variant(), Variant(5), Variant("5")},
    };
    RunTable(cases);
}

// Integer results that do not fit move up instead of wrapping: Byte to Smallint, Smallint to
// Integer, Integer to Double. Byte 200 + 100 gives Smallint 300. A result right at the edge keeps
// its type: -65536 * 32768 is -2147483648, still an Integer.
TEST(VariantOpsTest, IntegerOverflowMovesToTheNextWiderType) {
    // The smallest value of a type has no positive counterpart in the same width, so -32768 div -1
    // becomes Integer 32768. An operand that is already infinite passes through without an
    // overflow error. Day 2958465 + 10 leaves the date range and comes back as a Double. The
    // Single product is expected as a Double computed from 3e38f after widening, because the
    // literal 3e39 would differ in its last digits.
    const ArithmeticCase cases[] = {
        {"byte + byte", VarAdd, ByteValue(200), ByteValue(100), SmallintValue(300)},
        {"byte - byte", VarSub, ByteValue(1), ByteValue(2), SmallintValue(-1)},
        {"smallint + smallint", VarAdd, SmallintValue(32767), SmallintValue(1), Variant(32768)},
        {"smallint * smallint", VarMul, SmallintValue(300), SmallintValue(300), Variant(90000)},
        {"int + int", VarAdd, Variant(INT32_MAX), Variant(1), Variant(2147483648.0)},
        {"int - int", VarSub, Variant(INT32_MIN), Variant(1), Variant(-2147483649.0)},
        {"int * int", VarMul, Variant(65536), Variant(65536), Variant(4294967296.0)},
        {"int * -int", VarMul, Variant(INT32_MIN), Variant(-1), Variant(2147483648.0)},
        {"int * int at the limit", VarMul, Variant(-65536), Variant(32768), Variant(INT32_MIN)},
        {"double + infinity", VarAdd, Variant(1.0), Variant(HUGE_VAL), Variant(HUGE_VAL)},
        {"int - infinity", VarSub, Variant(1), Variant(HUGE_VAL), Variant(-HUGE_VAL)},
        {"single * single", VarMul, Variant(3e38f), Variant(10.0f), Variant(double{3e38f} * 10)},
        {"date + big", VarAdd, Date(2958465), Variant(10), Variant(2958475.0)},
        {"smallint div -1", VarIntDiv, SmallintValue(-32768), SmallintValue(-1), Variant(32768)},
        {"int div -1", VarIntDiv, Variant(INT32_MIN), Variant(-1), Variant(2147483648.0)},
    };
    RunTable(cases);
}

// A product of two Currency values is scaled back by 10000, with ties going to the even step: 1 *
// 5000 is half a step and gives 0, while 3 * 5000 is one and a half steps and gives 2. Currency
// times Double is a Double, but Currency times Single stays Currency.
TEST(VariantOpsTest, MultiplicationAndDivision) {
    // VarIntDiv and VarMod round their operands to integers first, ties to even: 7.5 and 2.5
    // become 8 and 2, giving 4, where dividing the unrounded values would give 3. The quotient is
    // cut toward zero, so -7 div 2 is -3, and the remainder keeps the sign of the dividend, so -7
    // mod 3 is -1.
    const ArithmeticCase cases[] = {
        {"currency * currency", VarMul, Currency(15000), Currency(25000), Currency(37500)},
        {"currency * currency half even down", VarMul, Currency(1), Currency(5000), Currency(0)},
        {"currency * currency half even up", VarMul, Currency(3), Currency(5000), Currency(2)},
        {"currency * double", VarMul, Currency(20000), Variant(1.5), Variant(3.0)},
        {"currency * single", VarMul, Currency(20000), Variant(1.5f), Currency(30000)},
        {"currency * int", VarMul, Currency(-12345), Variant(3), Currency(-37035)},
        {"date * int", VarMul, Date(2), Variant(3), Variant(6.0)},
        {"text * int", VarMul, Variant("2"), Variant(3), Variant(6.0)},
        {"single * int", VarMul, Variant(2.0f), Variant(3), Variant(6.0)},
        {"int / int", VarDiv, Variant(1), Variant(4), Variant(0.25)},
        {"smallint / smallint", VarDiv, SmallintValue(1), SmallintValue(4), Variant(0.25)},
        {"single / byte", VarDiv, Variant(1.0f), ByteValue(4), Variant(0.25f)},
        {"single / int", VarDiv, Variant(1.0f), Variant(4), Variant(0.25)},
        {"currency / currency", VarDiv, Currency(10000), Currency(40000), Variant(0.25)},
        {"div rounds operands half even", VarIntDiv, Variant(7.5), Variant(2.5), Variant(4)},
        {"div truncates toward zero", VarIntDiv, Variant(-7), Variant(2), Variant(-3)},
        {"div of bytes", VarIntDiv, ByteValue(9), ByteValue(2), ByteValue(4)},
        {"div of smallint and byte", VarIntDiv, SmallintValue(9), ByteValue(2), SmallintValue(4)},
        {"div of text", VarIntDiv, Variant("9"), SmallintValue(2), Variant(4)},
        {"mod sign of dividend", VarMod, Variant(-7), Variant(3), Variant(-1)},
        {"mod of doubles", VarMod, Variant(7.6), Variant(3.0), Variant(2)},
        {"mod of bools", VarMod, Variant(true), SmallintValue(2), SmallintValue(-1)},
        {"power", VarPower, Variant(2), Variant(10), Variant(1024.0)},
        {"power of text", VarPower, Variant("9"), Variant(0.5), Variant(3.0)},
    };
    RunTable(cases);
}

// Operands are turned into text and joined in order, so 1 & 2.5 reads "12.5" and is no sum. An
// OleStr operand makes the result an OleStr, not a String.
TEST(VariantOpsTest, ConcatenationGivesText) {
    const ArithmeticCase cases[] = {
        {"int & double", VarCat, Variant(1), Variant(2.5), Variant("12.5")},
        {"bool & text", VarCat, Variant(true), Variant("!"), Variant("True!")},
        {"olestr & int", VarCat, Variant::FromOleStr("n="), Variant(3), Variant::FromOleStr("n=3")},
        {"date & text", VarCat, Date(45000), Variant(""), Variant("2023-03-15")},
    };
    RunTable(cases);
}

// The message is compared with the whole text of what(), so a row also pins the type names that a
// conversion error prints.
struct ErrorCase {
    const char* name;
    BinaryOp op;
    Variant a;
    Variant b;
    VariantErrorKind kind;
    const char* message;
};

// The kind tells what went wrong. Text that does not read as a number is a TypeMismatch; arrays,
// error values and null objects in arithmetic are an InvalidOperation. A result that is too large
// is an Overflow, whereas an operand too large to convert is a ConvertOverflow, as 3e9 is for the
// Integer that div needs.
TEST(VariantOpsTest, FailuresRaiseTheirOwnErrors) {
    // Zero over zero raises Overflow, also when the zeros come from Empty, while 1 / 0 raises
    // DivisionByZero. For div the divisor is rounded first, so 0.4 counts as 0. Date text is not
    // accepted beside an Integer, though it is beside a Date. Currency does not move to a wider
    // type as the integers do, so its overflow is an error.
    const ErrorCase cases[] = {
        {"date text + int", VarAdd, Variant("2023-03-15"), Variant(1),
         VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (String) into type (Double)"},
        {"text no number", VarAdd, Variant("abc"), Variant(1), VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (String) into type (Double)"},
        {"mul by word", VarMul, Variant(2), Variant::FromOleStr("x"),
         VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (OleStr) into type (Double)"},
        {"array + int", VarAdd, VarArrayOf({Variant(1)}), Variant(1),
         VariantErrorKind::InvalidOperation, "Invalid variant operation"},
        {"error + int", VarAdd, Variant::FromError(1), Variant(1),
         VariantErrorKind::InvalidOperation, "Invalid variant operation"},
        {"object + int", VarAdd, Variant::FromDispatch(nullptr), Variant(1),
         VariantErrorKind::InvalidOperation, "Invalid variant operation"},
        {"x / 0", VarDiv, Variant(1), Variant(0), VariantErrorKind::DivisionByZero,
         "Division by zero"},
        {"0 / 0", VarDiv, Variant(0), Variant(0.0), VariantErrorKind::Overflow, "Variant overflow"},
        {"empty / empty", VarDiv, Variant(), Variant(), VariantErrorKind::Overflow,
         "Variant overflow"},
        {"x div 0", VarIntDiv, Variant(5), Variant(0.4), VariantErrorKind::DivisionByZero,
         "Division by zero"},
        {"x mod empty", VarMod, Variant(5), Variant(), VariantErrorKind::DivisionByZero,
         "Division by zero"},
        {"currency overflow", VarAdd, Currency(INT64_MAX), Currency(1), VariantErrorKind::Overflow,
         "Variant overflow"},
        {"currency product overflow", VarMul, Currency(INT64_MAX), Variant(2),
         VariantErrorKind::Overflow, "Variant overflow"},
        {"double overflow", VarMul, Variant(1e308), Variant(10), VariantErrorKind::Overflow,
         "Variant overflow"},
        {"div operand too big", VarIntDiv, Variant(3e9), Variant(2),
         VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Double) into type (Integer)"},
        {"zero to negative power", VarPower, Variant(0), Variant(-1),
         VariantErrorKind::DivisionByZero, "Division by zero"},
        {"root of negative", VarPower, Variant(-8), Variant(0.5),
         VariantErrorKind::InvalidOperation, "Invalid variant operation"},
        {"cat of array", VarCat, VarArrayOf({}), Variant("x"), VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Array of Variant) into type (String)"},
    };
    for (const ErrorCase& c : cases) {
        // When the operator raises nothing, the helper records a failure and returns an
        // InvalidOperation error in its place, so a row that expects another kind also fails
        // below, under its own name.
        const EVariantError e = CaptureVariantError([&] { c.op(c.a, c.b, kArithmeticSettings); });
        EXPECT_EQ(e.Kind(), c.kind) << c.name;
        EXPECT_STREQ(e.what(), c.message) << c.name;
    }
}

// The type changes where the source type cannot carry the negated value: Byte 200 gives Smallint
// -200, and Integer -2147483648 gives a Double. True is -1, so its negation is Smallint 1. Text is
// read as a Double.
TEST(VariantOpsTest, Negation) {
    struct Case {
        const char* name;
        Variant value;
        Variant expected;
    };
    const Case cases[] = {
        {"null", Variant::Null(), Variant::Null()},
        {"empty", Variant(), SmallintValue(0)},
        {"true", Variant(true), SmallintValue(1)},
        {"byte", ByteValue(200), SmallintValue(-200)},
        {"smallint min", SmallintValue(INT16_MIN), Variant(32768)},
        {"int min", Variant(INT32_MIN), Variant(2147483648.0)},
        {"int", Variant(5), Variant(-5)},
        {"single", Variant(1.5f), Variant(-1.5f)},
        {"double", Variant(1.5), Variant(-1.5)},
        {"currency", Currency(15000), Currency(-15000)},
        {"date", Date(2.5), Date(-2.5)},
        {"text", Variant("2.5"), Variant(-2.5)},
    };
    // Unlike RunTable, this loop does not catch, so an exception from one row ends the test.
    for (const Case& c : cases) {
        EXPECT_EQ(VarNeg(c.value, kArithmeticSettings), c.expected) << c.name;
    }
    // The Currency minimum has no positive counterpart in 64 bits, and the result is not widened,
    // so this case raises an error and cannot sit in the table of values.
    const EVariantError e =
        CaptureVariantError([] { VarNeg(Currency(INT64_MIN), kArithmeticSettings); });
    EXPECT_EQ(e.Kind(), VariantErrorKind::Overflow);
}

// The separators come from the settings passed with the call. With a comma as decimal separator
// "1,5" + 1 is 2.5; with the default settings the same text is refused instead of being read as 1
// or 15.
TEST(VariantOpsTest, TextOperandsFollowTheFormatSettings) {
    FormatSettings comma;
    comma.DecimalSeparator = ",";
    // The point serves the thousands here, so the two separators stay distinct.
    comma.ThousandSeparator = ".";
    EXPECT_EQ(VarAdd(Variant("1,5"), Variant(1), comma), Variant(2.5));
    EXPECT_EQ(VarCat(Variant(1.5), Variant(""), comma), Variant("1,5"));
    EXPECT_THROW(VarAdd(Variant("1,5"), Variant(1), kArithmeticSettings), EVariantError);
}

// An object that can be used as an operand: GetDefaultValue copies value_ out and returns true to
// report that there is one. The object keeps its own value, so it can be read again by a later
// operator.
class DefaultValueObject : public VariantObject {
public:
    explicit DefaultValueObject(Variant value) : value_(std::move(value)) {}
    bool GetDefaultValue(Variant& value) override {
        value = value_;
        return true;
    }

private:
    Variant value_;
};

// Operands are resolved before their types decide the result: ref leads to the Integer 40 and
// field to the Integer 2, so the sum is Integer 42. Concatenation keeps the operand order and
// gives "240".
TEST(VariantOpsTest, OperandsReadThroughReferencesAndDefaultValues) {
    Variant target(40);
    // The reference holds the address of target, so target has to outlive it.
    const Variant ref = Variant::ByRef(&target);
    const Variant field = Variant::FromDispatch(std::make_shared<DefaultValueObject>(Variant(2)));
    EXPECT_EQ(VarAdd(ref, field, kArithmeticSettings), Variant(42));
    EXPECT_EQ(VarCat(field, ref, kArithmeticSettings), Variant("240"));
    // Reading through a reference must leave its target unchanged.
    EXPECT_EQ(target, Variant(40));
}

}  // namespace
}  // namespace koralind::platform
