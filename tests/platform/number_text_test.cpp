/*
 * Pins the exact text written for integers, doubles, currency amounts and picture patterns, and
 * what is accepted when such text is read back. Currency travels as an int64 that counts
 * ten-thousandths, so 12.5 is 125,000. Wide sets of inputs sit in tables that a loop walks, with
 * refused texts in lists of their own. The Try functions report failure by their result, while the
 * plain ones raise EConvertError. Separators come from the FormatSettings argument, which is
 * either the default set or CommaSettings.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/convert_error.h"

namespace koralind::platform {
namespace {

// Doubles as the plain int64 limit in the integer and rounding tests; read as currency it is
// 922337203685477.5807.
constexpr std::int64_t kMaxCurrency = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinCurrency = std::numeric_limits<std::int64_t>::min();
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Decimal comma and full stop as thousand separator, as many European languages have.
FormatSettings CommaSettings() {
    FormatSettings fs;
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
    fs.DateSeparator = ".";
    fs.ShortDateFormat = "dd.mm.yyyy";
    return fs;
}

TEST(IntegerText, WritesAndReadsTheWholeRange) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(kMaxCurrency), "9223372036854775807");
    // The magnitude of this value does not fit in an int64, so a writer that negates first and
    // then prints digits would overflow here.
    EXPECT_EQ(IntToStr(kMinCurrency), "-9223372036854775808");

    // Hexadecimal text is read as a 32-bit pattern, so $FFFFFFFF gives -1 although decimal
    // 2147483648 is refused. A sign may stand before the hex prefix, and leading blanks are
    // skipped.
    struct Case {
        const char* text;
        std::int32_t expected;
    } const accepted[] = {
        {"0", 0},
        {"123", 123},
        {"-123", -123},
        {"+7", 7},
        {"  42", 42},
        {"007", 7},
        {"2147483647", 2'147'483'647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"$FF", 255},
        {"$ff", 255},
        {"0x10", 16},
        {"$7FFFFFFF", 2'147'483'647},
        {"$FFFFFFFF", -1},
        {"-$1", -1},
    };
    for (const Case& c : accepted) {
        std::int32_t value = 0;
        EXPECT_TRUE(TryStrToInt(c.text, value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // A trailing blank is refused although leading ones are accepted, and so are separators,
    // exponents and a second sign. The last entry is a no-break space before a digit. Its literal
    // is split because the 1 would otherwise be taken as one more hex digit of the escape.
    for (const char* text :
         {"", " ", "-", "2147483648", "-2147483649", "99999999999999999999", "12 ", "1.5", "abc",
          "1e3", "$", "0x", "$1FFFFFFFF", "--1", "+-1", "1,000", "12a",
          "\xC2\xA0"
          "1"}) {
        std::int32_t value = 99;
        EXPECT_FALSE(TryStrToInt(text, value)) << text;
        // A failed read must leave the target alone, so a caller can preset a default and ignore
        // the result.
        EXPECT_EQ(value, 99) << text;
    }
}

TEST(IntegerText, Int64LimitsAndErrors) {
    std::int64_t value = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", value));
    EXPECT_EQ(value, kMaxCurrency);
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", value));
    EXPECT_EQ(value, kMinCurrency);
    // Sixteen hex digits fill all 64 bits and give -1. The 17-digit value refused below is 2^64,
    // one more than the pattern can hold.
    EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", value));
    EXPECT_FALSE(TryStrToInt64("-9223372036854775809", value));
    EXPECT_FALSE(TryStrToInt64("$10000000000000000", value));
    EXPECT_EQ(StrToInt64(" -12"), -12);
    EXPECT_EQ(StrToInt("12"), 12);
    try {
        StrToInt("abc");
        // Reached only if the call above returns, so a missing error cannot pass unnoticed.
        FAIL() << "no error raised";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
    EXPECT_THROW(StrToInt64("1e3"), EConvertError);
}

TEST(FloatText, GeneralFormatWithFifteenDigits) {
    // Values are rounded to 15 significant digits and trailing zeros are dropped, so 0.1 + 0.2
    // prints as 0.3. Rounding comes before the choice of form: 9999999999999999 becomes 1E16,
    // while 999999999999999 keeps its 15 plain digits. At the small end 0.0001 stays plain and
    // 1e-5 takes an exponent. Negative zero loses its sign.
    struct Case {
        double value;
        const char* ansi;
        const char* comma;
    } const cases[] = {
        {0, "0", "0"},
        {1, "1", "1"},
        {-1.5, "-1.5", "-1,5"},
        {0.1 + 0.2, "0.3", "0,3"},
        {1.0 / 3, "0.333333333333333", "0,333333333333333"},
        {2.0 / 3, "0.666666666666667", "0,666666666666667"},
        {123.456, "123.456", "123,456"},
        {1e14, "100000000000000", "100000000000000"},
        {999999999999999.0, "999999999999999", "999999999999999"},
        {9999999999999999.0, "1E16", "1E16"},
        {1e15, "1E15", "1E15"},
        {1e20, "1E20", "1E20"},
        {123456789012345678.0, "1.23456789012346E17", "1,23456789012346E17"},
        {0.0001, "0.0001", "0,0001"},
        {0.00012, "0.00012", "0,00012"},
        {1e-5, "1E-5", "1E-5"},
        {-1.5e-7, "-1.5E-7", "-1,5E-7"},
        {1e300, "1E300", "1E300"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324",
         "4,94065645841247E-324"},
        {-0.0, "0", "0"},
        {kNan, "NAN", "NAN"},
        {kInfinity, "INF", "INF"},
        {-kInfinity, "-INF", "-INF"},
    };
    const FormatSettings ansi;
    const FormatSettings comma = CommaSettings();
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value, ansi), c.ansi) << c.ansi;
        EXPECT_EQ(FloatToStr(c.value, comma), c.comma) << c.comma;
    }
}

TEST(FloatText, ReadsTheDecimalSeparatorOfTheSettings) {
    // Unlike integers, floats may have blanks at both ends. Digits may be absent on one side of
    // the separator, but not on both. A value too small for a double reads as 0, even when the
    // exponent itself would overflow an integer.
    struct Case {
        const char* text;
        double expected;
    } const accepted[] = {
        {"1.5", 1.5},
        {" -1.5e3 ", -1500},
        {".5", 0.5},
        {"5.", 5},
        {"1E-5", 1e-5},
        {"+2", 2},
        {"0", 0},
        {"1e-400", 0},
        {"007.25", 7.25},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e-99999999999999999999", 0},
    };
    const FormatSettings ansi;
    for (const Case& c : accepted) {
        // Starts at -1 so that the rows expecting 0 prove that the call wrote the result.
        double value = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, value, ansi)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // Hex, inf and nan are forms that the C function strtod accepts, so a reader built on it has
    // to reject them itself. Thousand separators are refused even where they are well placed, and
    // overflow is a failure rather than infinity.
    for (const char* text :
         {"", " ", "-", ".", "e5", "1e", "1e+", "abc", "1.2.3", "1,5", "1 000", "1,000.5", "0x10",
          "inf", "nan", "1e400", "1e99999999999999999999", "1.5x", "--1"}) {
        double value = 7;
        EXPECT_FALSE(TryStrToFloat(text, value, ansi)) << text;
        EXPECT_EQ(value, 7) << text;
    }
    const FormatSettings comma = CommaSettings();
    double value = 0;
    EXPECT_TRUE(TryStrToFloat(" 1,5 ", value, comma));
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(TryStrToFloat("1.5", value, comma));
    EXPECT_FALSE(TryStrToFloat("1.000,5", value, comma));
    try {
        StrToFloat("x", ansi);
        FAIL() << "no error raised";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'x' is not a valid floating point value");
    }
}

TEST(FloatText, WrittenTextReadsBackToTheSameText) {
    for (const FormatSettings& fs : {FormatSettings{}, CommaSettings()}) {
        for (double value : {0.1, -2.5e-9, 1.0 / 7, 12345.678, 6.02214076e23, -1e-300, 4e15,
                             123456789.123456789}) {
            const std::string text = FloatToStr(value, fs);
            const double read = StrToFloat(text, fs);
            // The text is what must be stable, not the double. Fifteen digits do not identify
            // every double: 1.0 / 7 is written as 0.142857142857143, which reads back as a
            // slightly different value. Hence the relative tolerance in the next check.
            EXPECT_EQ(FloatToStr(read, fs), text);
            EXPECT_NEAR(read, value, std::fabs(value) * 1e-14) << text;
        }
    }
}

TEST(CurrencyText, WritesUpToFourDecimals) {
    // Four decimals can express each scaled value exactly, so every row is checked in both
    // directions. The two limits have 19 digits, more than a double can carry, so a detour through
    // floating point would change their last digits.
    struct Case {
        std::int64_t scaled;
        const char* ansi;
        const char* comma;
    } const cases[] = {
        {0, "0", "0"},
        {125'000, "12.5", "12,5"},
        {30'000, "3", "3"},
        {-1, "-0.0001", "-0,0001"},
        {kMaxCurrency, "922337203685477.5807", "922337203685477,5807"},
        {kMinCurrency, "-922337203685477.5808", "-922337203685477,5808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurrToStr(c.scaled, FormatSettings{}), c.ansi);
        EXPECT_EQ(CurrToStr(c.scaled, CommaSettings()), c.comma);
        EXPECT_EQ(StrToCurr(c.ansi, FormatSettings{}), c.scaled) << c.ansi;
        EXPECT_EQ(StrToCurr(c.comma, CommaSettings()), c.scaled) << c.comma;
    }
}

TEST(CurrencyText, ReadsExactlyAndRoundsHalfToEven) {
    // Ties are judged on the decimal digits of the text. 0.00015 is 1.5 units and goes to the even
    // 2; 0.00025 is 2.5 units and also goes to 2; 0.000251 is past the tie and gives 3. Near the
    // top, a fraction of .58065 is a tie between 5806 and 5807 and ends on 5806.
    struct Case {
        const char* text;
        std::int64_t expected;
    } const accepted[] = {
        {"12.5", 125'000},
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.00025", 2},
        {"0.000251", 3},
        {"0.000049999", 0},
        {"-0.00015", -2},
        {"-0", 0},
        {"1e3", 10'000'000},
        {"1e-5", 0},
        {"1.23456e2", 1'234'560},
        {"922337203685477.5807", kMaxCurrency},
        {"922337203685477.58065", kMaxCurrency - 1},
        {"-922337203685477.5808", kMinCurrency},
        {"-922337203685477.58085", kMinCurrency},
        {"0.0000000000000000000000000001", 0},
    };
    for (const Case& c : accepted) {
        std::int64_t scaled = -1;
        EXPECT_TRUE(TryStrToCurr(c.text, scaled, FormatSettings{})) << c.text;
        EXPECT_EQ(scaled, c.expected) << c.text;
    }
    // The range applies to the rounded value. 922337203685477.58075 lies halfway between 5807 and
    // 5808 in its last places, and the even neighbour 5808 is one unit above the maximum, so it is
    // refused.
    for (const char* text :
         {"922337203685477.5808", "922337203685477.58075", "-922337203685477.5809", "1e30",
          "1e99999999999", "99999999999999999999", "1,5", "", "abc", "1.2.3"}) {
        std::int64_t scaled = 42;
        EXPECT_FALSE(TryStrToCurr(text, scaled, FormatSettings{})) << text;
        EXPECT_EQ(scaled, 42) << text;
    }
    EXPECT_THROW(StrToCurr("1e30"), EConvertError);
}

TEST(FloatConversions, AreRangeChecked) {
    // Here the binary value is what gets rounded. 0.03125 is exactly 312.5 units and goes to 312,
    // 0.09375 is 937.5 and goes to 938. The double 0.00015 gives 1, whereas the text "0.00015"
    // reads as 2.
    struct Case {
        double value;
        bool ok;
        std::int64_t expected;
    } const currency[] = {
        {1.5, true, 15'000},
        {-1.5, true, -15'000},
        {0.03125, true, 312},  // exact ties in binary: half to even
        {0.09375, true, 938},
        {0.00015, true, 1},  // the double is just below 0.00015
        {9e14, true, 9'000'000'000'000'000'000},
        {-922337203685477.5808, true, kMinCurrency},
        {922337203685477.5807, false, 0},  // the nearest double is 2^63 / 10,000
        {1e15, false, 0},
        {-1e300, false, 0},
        {kNan, false, 0},
        {kInfinity, false, 0},
    };
    // Doubles near the currency limits lie 0.125 apart, so the literals ending in .5807 and .5808
    // have the same magnitude. The negative one is accepted as the minimum, the positive one is
    // refused, because int64 reaches 2^63 only on the negative side.
    for (const Case& c : currency) {
        std::int64_t scaled = 0;
        EXPECT_EQ(TryFloatToCurr(c.value, scaled), c.ok) << c.value;
        // Refused rows carry 0 only as a filler, so their expected value is not compared.
        if (c.ok) {
            EXPECT_EQ(scaled, c.expected) << c.value;
        }
    }
    EXPECT_THROW(FloatToCurr(1e20), EConvertError);
    EXPECT_EQ(CurrToFloat(125'000), 12.5);

    // The upper bound must exclude 2^63 itself. The int64 maximum converted to double becomes
    // exactly 2^63, so a test for "not greater than the maximum" would let that row through.
    const Case rounded[] = {
        {2.5, true, 2},
        {3.5, true, 4},
        {-2.5, true, -2},
        {-2.6, true, -3},
        {-9223372036854775808.0, true, kMinCurrency},
        {9223372036854775808.0, false, 0},
        {1e19, false, 0},
        {kNan, false, 0},
        {-kInfinity, false, 0},
    };
    for (const Case& c : rounded) {
        std::int64_t result = 0;
        EXPECT_EQ(TryRoundToInt64(c.value, result), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(result, c.expected) << c.value;
        }
    }
    std::int64_t result = 0;
    // Truncation goes towards zero, so -2.7 gives -2 where rounding would give -3.
    EXPECT_TRUE(TryTruncToInt64(-2.7, result));
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(TryTruncToInt64(9.3e18, result));
    EXPECT_FALSE(TryTruncToInt64(kNan, result));
}

TEST(FormatFloat, PicturePatterns) {
    struct Case {
        // Up to three sections separated by semicolons: positive, negative and zero. An empty
        // negative section falls back to the first one with a minus sign, so "0;;'nil'" writes -5
        // as "-5". Semicolons and digit signs inside quotes are plain text.
        const char* pattern;
        // Halves move away from zero here, so 2.5 under "0" gives 3 where TryRoundToInt64 gives 2.
        // The value is also held to 15 digits, which turns 123456789012345678 into
        // 123456789012346000.00. At 1e20 the pattern gives way to the general form.
        double value;
        // Sign and section follow the rounded value: -0.4 under "0" is "0" without a minus, and
        // -0.2 takes the zero section. Grouping follows it too, so 999.5 becomes "1,000".
        const char* expected;
    } const cases[] = {
        {"##############0", 12.5, "13"},
        {"##############0", -12.5, "-13"},
        {"##############0.00", 12.5, "12.50"},
        {"##############0.00", -12.345, "-12.35"},
        {"##############0.00", 2.345, "2.35"},
        {"##############0.000", 0.001, "0.001"},
        {"##############0.00", 123456789012345678.0, "123456789012346000.00"},
        {"##############0.00", 1e20, "1E20"},
        {"0", 2.5, "3"},
        {"0", -0.4, "0"},
        {"#", 0, ""},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0", 999.5, "1,000"},
        {"#,##0", 12, "12"},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1.5"},
        {"0.0#", 1, "1.0"},
        {".00", 12.345, "12.35"},
        {"000", 7, "007"},
        {"00", 12345, "12345"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00e+0", 9.999, "1.00e+1"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", -0.001, "-1.00E-03"},
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 5, "5"},
        {"0;(0);'nil'", 0, "nil"},
        {"0;(0);'nil'", -0.2, "nil"},
        {"0;;'nil'", -5, "-5"},
        {"'#'0", 5, "#5"},
        {"\"x;y\"0", 5, "x;y5"},
        {"0' units'", 3, "3 units"},
        {"\"$\"#,##0.00", -5, "-$5.00"},
        {"", 1.5, "1.5"},
        {"0.00", kNan, "NAN"},
        {"0.00", -kInfinity, "-INF"},
    };
    // In exponent patterns the digits before the point set the scale: "00.0E+0" writes 12345 as
    // 12.3E+3. A carry from rounding has to raise the exponent, as 9.999 becomes 1.00e+1. E-
    // leaves out the plus sign of the exponent.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(c.pattern, c.value, FormatSettings{}), c.expected)
            << c.pattern << " / " << c.value;
    }
}

TEST(FormatFloat, UsesTheSeparatorsOfTheSettings) {
    const FormatSettings comma = CommaSettings();
    // In a pattern the comma means grouping and the full stop means the decimal point, whatever
    // the settings say. The settings only choose the text that is written for them.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, comma), "1.234.567,89");
    EXPECT_EQ(FormatFloat("##############0.00", 12.5, comma), "12,50");
    EXPECT_EQ(FormatFloat("0.00E+00", 12345, comma), "1,23E+04");
    FormatSettings narrowSpace;
    // One character but three bytes in UTF-8, so the separator has to be inserted as a whole
    // string between groups.
    narrowSpace.ThousandSeparator = "\xE2\x80\xAF";
    EXPECT_EQ(FormatFloat("#,##0", 1234567, narrowSpace),
              "1\xE2\x80\xAF"
              "234\xE2\x80\xAF"
              "567");
}

TEST(FormatCurr, IsExactOverTheWholeRange) {
    // The digits come from the scaled integer, so all 19 survive, unlike the 15 of FormatFloat. 50
    // units are 0.005 and round away from zero to 0.01, and -4,999 units are -0.4999, which become
    // "0" with no minus sign.
    struct Case {
        const char* pattern;
        std::int64_t scaled;
        const char* expected;
    } const cases[] = {
        {"#,##0.00", kMaxCurrency, "922,337,203,685,477.58"},
        {"0.0000", kMinCurrency, "-922337203685477.5808"},
        {"##############0.0000", kMaxCurrency, "922337203685477.5807"},
        {"0.00", 125, "0.01"},
        {"0.00", 50, "0.01"},
        {"0.00", -50, "-0.01"},
        {"0", -4'999, "0"},
        {"", 125'000, "12.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCurr(c.pattern, c.scaled, FormatSettings{}), c.expected) << c.pattern;
    }
    // 12,345,678 units are 1234.5678, which rounds to two decimals before grouping.
    EXPECT_EQ(FormatCurr("#,##0.00", 12'345'678, CommaSettings()), "1.234,57");
}

}  // namespace
}  // namespace koralind::platform
