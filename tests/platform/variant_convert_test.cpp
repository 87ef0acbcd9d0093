/*
 * Checks conversion between variant types, through VarAsType with a type code and through typed
 * helpers such as VarToInteger. One table lists conversions that succeed; a second lists those
 * that fail, with the exact error kind and message. Text conversions depend on the FormatSettings
 * passed in, so tests use either the defaults or a German-like set. The remaining tests cover
 * Null, integer limits, references and objects that supply a default value.
 */
#include "platform/variant_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/variant.h"
#include "platform/variant_array.h"
#include "tests/platform/variant_test_support.h"

namespace koralind::platform {
namespace {

using testing::CaptureVariantError;

// The expected texts in the tables, such as "12.5" and "2023-03-15", depend on these default
// settings; changing the defaults breaks those rows.
const FormatSettings kConvertSettings{};

// The dot serves both as thousand separator and as date separator, so the meaning of a text with
// dots depends on the target type. Fields not set here keep their defaults.
FormatSettings GermanLike() {
    FormatSettings fs;
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
    fs.DateSeparator = ".";
    fs.ShortDateFormat = "dd.mm.yyyy";
    return fs;
}

struct ConvertCase {
    const char* name;
    Variant from;
    TVarType to;
    Variant expected;
};

// Ties round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and noon on day 45000 gives 45000.
// Currency counts ten-thousandths, so 25000 is 2.5 and becomes 2, and 15001 is 1.5001 and becomes
// 2. The same rule holds on the way in: 0.00005 is half a unit and becomes 0, while 1.23456 is
// 12345.6 units and becomes 12346. From text, 0.00015 and 0.00025 are 1.5 and 2.5 units, and both
// end at 2.
TEST(VariantConvertTest, ConversionTable) {
    // True has all bits set, hence -1 as Integer and 255 as Byte. Doubles print up to 15
    // significant digits and Singles up to 7, which is why 0.1f reads "0.1" without float noise. A
    // date's fraction is the part of a day, so .25 is 06:00; a whole day prints no time, and day 0
    // prints only the time, even at midnight. &HFFFFFFFF fills all 32 bits and so reads as -1.
    const ConvertCase cases[] = {
        // Empty is the zero of every type.
        {"empty to int", Variant(), varInteger, Variant(0)},
        {"empty to string", Variant(), varString, Variant("")},
        {"empty to bool", Variant(), varBoolean, Variant(false)},
        {"empty to date", Variant(), varDate, Variant::FromDate(0)},
        {"empty to null", Variant(), varNull, Variant::Null()},
        {"null to empty", Variant::Null(), varEmpty, Variant()},
        // Rounding half to even.
        {"2.5 to int", Variant(2.5), varInteger, Variant(2)},
        {"3.5 to int", Variant(3.5), varInteger, Variant(4)},
        {"-2.5 to smallint", Variant(-2.5), varSmallint, Variant::FromSmallint(-2)},
        {"-2.51 to int", Variant(-2.51), varInteger, Variant(-3)},
        {"currency 2.5 to int", Variant::FromCurrency(25000), varInteger, Variant(2)},
        {"currency -3.5 to int", Variant::FromCurrency(-35000), varInteger, Variant(-4)},
        {"currency 1.5001 to byte", Variant::FromCurrency(15001), varByte, Variant::FromByte(2)},
        {"date noon to int", Variant::FromDate(45000.5), varInteger, Variant(45000)},
        {"double to currency half even", Variant(0.00005), varCurrency, Variant::FromCurrency(0)},
        {"double to currency", Variant(1.23456), varCurrency, Variant::FromCurrency(12346)},
        {"int to currency", Variant(-7), varCurrency, Variant::FromCurrency(-70000)},
        // Booleans.
        {"true to int", Variant(true), varInteger, Variant(-1)},
        {"true to byte", Variant(true), varByte, Variant::FromByte(255)},
        {"true to double", Variant(true), varDouble, Variant(-1.0)},
        {"true to string", Variant(true), varString, Variant("True")},
        {"false to olestr", Variant(false), varOleStr, Variant::FromOleStr("False")},
        {"0.1 to bool", Variant(0.1), varBoolean, Variant(true)},
        {"zero currency to bool", Variant::FromCurrency(0), varBoolean, Variant(false)},
        // Numbers to text.
        {"int to string", Variant(-42), varString, Variant("-42")},
        {"byte to string", Variant::FromByte(255), varString, Variant("255")},
        {"double to string", Variant(1.0 / 3), varString, Variant("0.333333333333333")},
        {"big double to string", Variant(1e20), varString, Variant("1E20")},
        {"single to string", Variant(0.1f), varString, Variant("0.1")},
        {"single third to string", Variant(1.0f / 3), varString, Variant("0.3333333")},
        {"currency to string", Variant::FromCurrency(125000), varString, Variant("12.5")},
        {"currency cents to string", Variant::FromCurrency(-1), varString, Variant("-0.0001")},
        // Dates to text: date only, time only, or both.
        {"date to string", Variant::FromDate(45000), varString, Variant("2023-03-15")},
        {"time to string", Variant::FromDate(0.75), varString, Variant("18:00:00")},
        {"zero date to string", Variant::FromDate(0), varString, Variant("00:00:00")},
        {"date time to string", Variant::FromDate(45000.25), varString,
         Variant("2023-03-15 06:00:00")},
        // Text to numbers.
        {"text to int", Variant(" 42 "), varInteger, Variant(42)},
        {"text 2.5 to int", Variant("2.5"), varInteger, Variant(2)},
        {"text exponent to double", Variant("1.5E3"), varDouble, Variant(1500.0)},
        {"text thousands to double", Variant("1,234.5"), varDouble, Variant(1234.5)},
        {"text thousand groups to int", Variant("-1,234,567"), varInteger, Variant(-1234567)},
        {"hex text to int", Variant("&HFF"), varInteger, Variant(255)},
        {"hex text all bits", Variant("&HFFFFFFFF"), varInteger, Variant(-1)},
        {"octal text", Variant("&o17"), varSmallint, Variant::FromSmallint(15)},
        {"text to currency exact", Variant("0.00015"), varCurrency, Variant::FromCurrency(2)},
        {"text to currency even", Variant("0.00025"), varCurrency, Variant::FromCurrency(2)},
        {"olestr to byte", Variant::FromOleStr("7"), varByte, Variant::FromByte(7)},
        {"text true to bool", Variant("TRUE"), varBoolean, Variant(true)},
        {"text false to bool", Variant(" false "), varBoolean, Variant(false)},
        {"text number to bool", Variant("-3"), varBoolean, Variant(true)},
        {"text to date", Variant("2023-03-15"), varDate, Variant::FromDate(45000)},
        {"text to date time", Variant("2023-03-15 06:00"), varDate, Variant::FromDate(45000.25)},
        // Between string kinds, and into Variant.
        {"string to olestr", Variant("x"), varOleStr, Variant::FromOleStr("x")},
        {"olestr to string", Variant::FromOleStr("y"), varString, Variant("y")},
        {"to variant keeps", Variant(3.5), varVariant, Variant(3.5)},
        {"int to date", Variant(1), varDate, Variant::FromDate(1)},
        {"date to double", Variant::FromDate(-1.25), varDouble, Variant(-1.25)},
        {"double to single", Variant(0.5), varSingle, Variant(0.5f)},
    };
    for (const ConvertCase& c : cases) {
        // Catching here ties an unexpected exception to its row name and lets the remaining rows
        // run; uncaught, it would end the whole test.
        try {
            EXPECT_EQ(VarAsType(c.from, c.to, kConvertSettings), c.expected) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// The message is compared as a whole, so it pins the wording, the type names and their order:
// source first, target second.
struct FailureCase {
    const char* name;
    Variant from;
    TVarType to;
    VariantErrorKind kind;
    const char* message;
};

// TypeMismatch means the source has no reading as the target type, while ConvertOverflow means it
// was read as a number that the target cannot hold. That is why the text "abc" is a mismatch but
// "1e10" to Integer is an overflow. NaN to Integer counts as overflow too. BadType concerns the
// requested type code itself, whatever the value is.
TEST(VariantConvertTest, FailedConversionsNameBothTypes) {
    // A thousand separator must be followed by groups of three digits, so "2,5" and "1,23,456"
    // fail where "1,234.5" passes. The text "45000" is no date, although numbers convert to dates.
    // Day 2958466 is the day after 9999-12-31 and -693594 the day before 0001-01-01, each one step
    // outside the range. A Date variant can still hold 1e7; only turning it into text fails, and
    // as a mismatch.
    const FailureCase cases[] = {
        {"null to int", Variant::Null(), varInteger, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Null) into type (Integer)"},
        {"null to string", Variant::Null(), varString, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Null) into type (String)"},
        {"word to double", Variant("abc"), varDouble, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (String) into type (Double)"},
        {"olestr to bool", Variant::FromOleStr("yes"), varBoolean, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (OleStr) into type (Boolean)"},
        {"loose thousand separator", Variant("2,5"), varDouble, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (String) into type (Double)"},
        {"short thousand group", Variant("1,23,456"), varInteger, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (String) into type (Integer)"},
        {"number text to date", Variant("45000"), varDate, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (String) into type (Date)"},
        {"array to int", VarArrayOf({Variant(1)}), varInteger, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Array of Variant) into type (Integer)"},
        {"int to array", Variant(1), varArray | varInteger, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Integer) into type (Array of Integer)"},
        {"error to int", Variant::FromError(5), varInteger, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Error) into type (Integer)"},
        {"nothing to string", Variant::FromDispatch(nullptr), varString,
         VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Dispatch) into type (String)"},
        {"int to dispatch", Variant(1), varDispatch, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Integer) into type (Dispatch)"},
        {"int to null", Variant(1), varNull, VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Integer) into type (Null)"},
        {"32768 to smallint", Variant(32768), varSmallint, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Integer) into type (Smallint)"},
        {"256 to byte", Variant(256), varByte, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Integer) into type (Byte)"},
        {"-1 to byte", Variant::FromSmallint(-1), varByte, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Smallint) into type (Byte)"},
        {"big double to int", Variant(3e9), varInteger, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Double) into type (Integer)"},
        {"nan to int", Variant(std::nan("")), varInteger, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Double) into type (Integer)"},
        {"big text to int", Variant("1e10"), varInteger, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (String) into type (Integer)"},
        {"huge to currency", Variant(1e19), varCurrency, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Double) into type (Currency)"},
        {"huge to single", Variant(1e39), varSingle, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Double) into type (Single)"},
        {"year 10000 to date", Variant(2958466.0), varDate, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Double) into type (Date)"},
        {"before year 1 to date", Variant(-693594), varDate, VariantErrorKind::ConvertOverflow,
         "Overflow while converting variant of type (Integer) into type (Date)"},
        {"out of range date to text", Variant::FromDate(1e7), varString,
         VariantErrorKind::TypeMismatch,
         "Could not convert variant of type (Date) into type (String)"},
        {"by-ref target", Variant(1), varByRef | varInteger, VariantErrorKind::BadType,
         "Invalid variant type"},
        {"unknown code", Variant(1), 0x0E, VariantErrorKind::BadType, "Invalid variant type"},
    };
    for (const FailureCase& c : cases) {
        const EVariantError e =
            CaptureVariantError([&] { VarAsType(c.from, c.to, kConvertSettings); });
        EXPECT_EQ(e.Kind(), c.kind) << c.name;
        EXPECT_STREQ(e.what(), c.message) << c.name;
    }
}

TEST(VariantConvertTest, TextFollowsTheFormatSettings) {
    const FormatSettings german = GermanLike();
    // The dot groups thousands and the comma starts the fraction, so this reads as 1234.5; the
    // default settings give the two characters the opposite roles.
    EXPECT_EQ(VarToDouble(Variant("1.234,5"), german), 1234.5);
    EXPECT_EQ(VarToStr(Variant(2.5), german), "2,5");
    EXPECT_EQ(VarToStr(Variant::FromCurrency(15000), german), "1,5");
    EXPECT_EQ(VarToStr(Variant::FromDate(45000), german), "15.03.2023");
    // Asked for a date, the same dot separates day, month and year, in the order ShortDateFormat
    // gives.
    EXPECT_EQ(VarToDateTime(Variant("15.03.2023"), german), 45000);
    // The result is in ten-thousandths: 0.5 * 10000 = 5000.
    EXPECT_EQ(VarToCurrency(Variant("0,5"), german), 5000);
    // The decimal separator of one setting is no number in another.
    EXPECT_THROW(VarToDouble(Variant("2,5"), kConvertSettings), EVariantError);
}

TEST(VariantConvertTest, NullGivesEmptyTextOnlyThroughVarToStr) {
    // VarToStr turns Null into empty text, while VarAsType to varString raises for it. The two are
    // therefore not interchangeable where a value may be Null.
    EXPECT_EQ(VarToStr(Variant::Null(), kConvertSettings), "");
    EXPECT_EQ(VarToStr(Variant(), kConvertSettings), "");
    EXPECT_THROW(VarAsType(Variant::Null(), varString, kConvertSettings), EVariantError);
}

TEST(VariantConvertTest, LimitsOfTheIntegerTypesConvertExactly) {
    // The range applies to the rounded value, not the raw one: -32768.4 is below the Smallint
    // minimum but rounds to -32768, which fits.
    EXPECT_EQ(VarToSmallint(Variant(-32768.4), kConvertSettings), -32768);
    EXPECT_EQ(VarToInteger(Variant(2147483647.4), kConvertSettings), 2147483647);
    // The magnitude 2147483648 does not fit a 32-bit signed integer, so a parser that reads digits
    // first and negates afterwards needs a wider type.
    EXPECT_EQ(VarToInteger(Variant("-2147483648"), kConvertSettings),
              std::numeric_limits<int32_t>::min());
    // 254.5 is a tie that goes to the even 254, whereas 255.5 goes to 256 and leaves the Byte
    // range.
    EXPECT_EQ(VarToByte(Variant(254.5), kConvertSettings), 254);
    EXPECT_THROW(VarToByte(Variant(255.5), kConvertSettings), EVariantError);
}

TEST(VariantConvertTest, ConversionsReadThroughReferences) {
    Variant target("12");
    const Variant ref = Variant::ByRef(&target);
    // The conversion starts from the target's text "12", not from the reference, so the caller
    // need not dereference first.
    EXPECT_EQ(VarToInteger(ref, kConvertSettings), 12);
    EXPECT_EQ(VarAsType(ref, varDouble, kConvertSettings), Variant(12.0));
    EXPECT_EQ(VarAsType(ref, varVariant, kConvertSettings), Variant("12"));
}

// An object whose default value is fixed at construction, used to show that conversions look
// behind the object.
class ValueObject : public VariantObject {
public:
    explicit ValueObject(Variant value) : value_(std::move(value)) {}
    // Returning true reports that value has been filled in; the conversion then continues from
    // that variant.
    bool GetDefaultValue(Variant& value) override {
        value = value_;
        return true;
    }

private:
    Variant value_;
};

TEST(VariantConvertTest, ObjectsConvertThroughTheirDefaultValue) {
    // Two steps lead to the number: the object yields the text "7", which then converts to 7 like
    // other text.
    const Variant field = Variant::FromDispatch(std::make_shared<ValueObject>(Variant("7")));
    EXPECT_EQ(VarToInteger(field, kConvertSettings), 7);
    EXPECT_EQ(VarToStr(field, kConvertSettings), "7");
    // Conversions to objects keep the object itself.
    EXPECT_EQ(VarAsType(field, varDispatch, kConvertSettings), field);
    EXPECT_EQ(VarAsType(field, varVariant, kConvertSettings), field);

    // A plain VariantObject gives the conversion nothing to work with, so it fails, and the
    // message names the object's own type, Unknown.
    const Variant plain = Variant::FromUnknown(std::make_shared<VariantObject>());
    const EVariantError e = CaptureVariantError([&] { VarToInteger(plain, kConvertSettings); });
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Unknown) into type (Integer)");
}

}  // namespace
}  // namespace koralind::platform
