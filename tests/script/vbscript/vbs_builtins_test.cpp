// The run-time library: one expression per row, its text form expected.

#include <gtest/gtest.h>

#include "platform/format_settings.h"
#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using testing::EngineFixture;

// Many rows join several results with & and no separator, so expected has to be read piece by
// piece: "330" is 3, 3 and 0.
struct Row {
    const char* expression;
    const char* expected;
};

class BuiltinTest : public ::testing::TestWithParam<Row> {};

// A new engine for each row keeps the variables of one expression from reaching another.
TEST_P(BuiltinTest, Evaluates) {
    EngineFixture fixture;
    // The expression is assigned to r, whose text Result returns; a run-time error comes back as
    // "<error n>".
    EXPECT_EQ(fixture.Result(std::string("r = ") + GetParam().expression), GetParam().expected)
        << GetParam().expression;
}

// Lengths and positions count characters, not UTF-8 bytes: Größe has 7 bytes but length 5. InStr
// with a start still counts from the beginning of the text, so searching hello from 3 gives 3.
// Replace with a start drops what lies before it: abcabc from 3 is cabc, and removing one b leaves
// cac. Comparison is binary unless text mode is asked for, which is why "a" sorts after "B".
// Splitting an empty text gives an array with no items, whose UBound is -1.
const Row kText[] = {
    {"Len(\"Größe\")", "5"},
    {"Left(\"abcdef\", 3) & Right(\"abcdef\", 2)", "abcef"},
    {"Mid(\"abcdef\", 2, 3) & Mid(\"abcdef\", 5) & Mid(\"abc\", 9)", "bcdef"},
    {"Mid(\"Größe\", 3, 2)", "öß"},
    {"UCase(\"straße ä\") & LCase(\"ÄB\")", "STRAßE Ääb"},
    {"\"[\" & Trim(\"  a b  \") & \"|\" & LTrim(\" x \") & \"|\" & RTrim(\" y \") & \"]\"",
     "[a b|x | y]"},
    {"InStr(\"hello\", \"l\") & InStr(3, \"hello\", \"l\") & InStr(\"hello\", \"z\")", "330"},
    {"InStr(1, \"HeLLo\", \"ll\", vbTextCompare) & InStr(1, \"HeLLo\", \"ll\", 0)", "30"},
    {"InStrRev(\"a.b.c\", \".\") & InStrRev(\"a.b.c\", \".\", 3)", "42"},
    {"Replace(\"a-b-c\", \"-\", \"+\") & Replace(\"aXbxc\", \"x\", \"_\", 1, -1, vbTextCompare)",
     "a+b+ca_b_c"},
    {"Replace(\"abcabc\", \"b\", \"\", 3, 1)", "cac"},
    {"Replace(\"Größe & Maß <b>\", \"ß\", \"&szlig;\") & Replace(\"aaaa\", \"aa\", \"b\", 1, 1)",
     "Grö&szlig;e & Ma&szlig; <b>baa"},
    {"Replace(\"Größe\", \"x\", \"y\") & \"|\" & Replace(\"Größe\", \"\", \"y\") & \"|\" & "
     "Replace(\"Größe\", \"ö\", \"y\", 1, 0) & \"|\" & Replace(\"Größe\", \"\", \"y\", 3)",
     "Größe|Größe|Größe|öße"},
    {"Replace(\"ÄäÄä\", \"ä\", \"a\") & \"|\" & "
     "Replace(\"ÄäÄä\", \"ä\", \"a\", 1, -1, vbTextCompare) & \"|\" & "
     "Replace(\"ÄäÄä\", \"Ä\", \"\", 2, 1)",
     "ÄaÄa|aaaa|ää"},
    {"Replace(12321, 2, \"\") & TypeName(Replace(12, \"x\", \"y\")) & Replace(\"ab\", \"b\", 7)",
     "131Stringa7"},
    {"Replace(\"a&b<c>d\", \"&\", \"&amp;\") & \"|\" & Replace(\"xxx\", \"x\", \"xx\", 1, 2)",
     "a&amp;b<c>d|xxxxx"},
    {"\"[\" & Space(3) & \"]\" & String(3, \"xy\") & String(2, 65)", "[   ]xxxAA"},
    {"StrComp(\"a\", \"B\") & StrComp(\"a\", \"A\", 1) & StrComp(\"b\", \"a\")", "101"},
    {"StrReverse(\"abç\")", "çba"},
    {"Asc(\"A\") & \",\" & Chr(66) & \",\" & AscW(\"€\") & \",\" & ChrW(8364)", "65,B,8364,€"},
    {"Join(Split(\"a,b,,c\", \",\"), \"|\") & UBound(Split(\"\"))", "a|b||c-1"},
    {"UBound(Split(\"a b c\", \" \", 2)) & Split(\"a b c\", \" \", 2)(1)", "1b c"},
    {"Join(Filter(Array(\"apple\", \"berry\", \"grape\"), \"ap\"), \",\")", "apple,grape"},
    {"Join(Filter(Array(\"apple\", \"berry\"), \"ap\", False))", "berry"},
    {"Escape(\"a b&c\") & Unescape(\"%41%u20AC\")", "a%20b%26cA€"},
    {"IsNull(Left(Null, 1)) & IsNull(Len(Null))", "TrueTrue"},
};
// Rows are numbered from 0 in the test names, so inserting one shifts those after it; the
// expression printed on failure identifies the row.
INSTANTIATE_TEST_SUITE_P(Text, BuiltinTest, ::testing::ValuesIn(kText));

// A host may hand a script bytes that are no UTF-8: Replace reads each such byte as U+FFFD, found
// or not, wherever it lies among the ASCII runs read a word at a time.
TEST(ReplaceText, BytesThatAreNoUtf8AreReadAsReplacementCharacters) {
    const std::string mark = "\xEF\xBF\xBD";
    // The first text is joined from two pieces because a hex escape would take the following b as
    // another digit. Seven letters before \xC3 put it in the last of the first eight bytes: alone
    // it becomes the mark, while with \xA9 behind it the é must survive across that boundary. The
    // last three rows show that a stray byte and a real U+FFFD match each other, and that bad
    // bytes in the replacement are converted too.
    struct Case {
        std::string text;
        std::string find;
        std::string with;
        std::string expected;
    } const cases[] = {
        {std::string("a\xFF") + "b", "x", "y", "a" + mark + "b"},
        {"abcdefghij\xFF", "j", "J", "abcdefghiJ" + mark},
        {"abcdefg\xC3", "a", "A", "Abcdefg" + mark},
        {"abcdefg\xC3\xA9h", "h", "H", "abcdefg\xC3\xA9H"},
        {"abcdefgh\xFFijklmnop", mark, "?", "abcdefgh?ijklmnop"},
        {"a" + mark + "b", "\xFF", "-", "a-b"},
        {"a-b", "-", "\xFE", "a" + mark + "b"},
    };
    testing::EngineFixture fixture;
    // The bytes go in as call arguments rather than inside script source, so Replace gets them
    // without the script text having to hold them.
    ASSERT_TRUE(fixture.engine.Run("Function R(t, f, w)\nR = Replace(t, f, w)\nEnd Function"));
    for (const Case& c : cases) {
        // Dispatch order is last argument first: w, f, t for R(t, f, w).
        platform::Variant args[] = {platform::Variant(c.with), platform::Variant(c.find),
                                    platform::Variant(c.text)};
        platform::Variant result;
        ASSERT_TRUE(fixture.engine.Call("R", args, result)) << c.text;
        EXPECT_EQ(platform::VarToStr(result), c.expected) << c.text;
    }
}

// Halves round to the even neighbour, so CInt(2.5) is 2, CInt(3.5) is 4 and Round(2.125, 2) is
// 2.12. Int goes down and Fix goes towards zero: -3 and -2 for -2.5. Hex follows the width of the
// type, four digits for the Integer -1 and eight for the Long. VarType gives 2, 8, 8204 (8192 for
// an array plus 12 for Variant) and 1, run together as 2882041. RGB puts red in the low byte: 255
// + 1 * 65536 = 65791.
const Row kConversion[] = {
    {"CInt(2.5) & CInt(3.5) & CInt(\"12\")", "2412"},
    {"CLng(\"&H10\") + CDbl(\"1.5\")", "17.5"},
    {"CBool(\"true\") & CBool(0) & CStr(True)", "TrueFalseTrue"},
    {"CCur(1.23456)", "1.2346"},
    {"TypeName(CByte(7)) & TypeName(CSng(1)) & TypeName(CCur(1)) & TypeName(CDate(1))",
     "ByteSingleCurrencyDate"},
    {"Int(-2.5) & \",\" & Fix(-2.5) & \",\" & Int(2.7)", "-3,-2,2"},
    {"Abs(-3) & Sgn(-2) & Sgn(0) & Sgn(5)", "3-101"},
    {"Round(2.5) & Round(3.5) & Round(2.125, 2)", "242.12"},
    {"Hex(255) & Oct(8) & Hex(-1) & Hex(CLng(-1))", "FF10FFFFFFFFFFFF"},
    {"Sqr(16) & Exp(0) & Log(1)", "410"},
    {"Round(Atn(1) * 4, 5)", "3.14159"},
    {"TypeName(1) & TypeName(100000) & TypeName(1.5) & TypeName(\"s\") & TypeName(Nothing)",
     "IntegerLongDoubleStringNothing"},
    {"TypeName(Empty) & TypeName(Null) & TypeName(True) & TypeName(Array())",
     "EmptyNullBooleanVariant()"},
    {"VarType(1) & VarType(\"s\") & VarType(Array(1)) & VarType(Null)", "2882041"},
    {"IsNumeric(\"12.5\") & IsNumeric(\"abc\") & IsNumeric(Empty) & IsDate(\"2024-02-30\")",
     "TrueFalseTrueFalse"},
    {"IsArray(Array()) & IsEmpty(Empty) & IsObject(Nothing) & IsNull(Null)", "TrueTrueTrueTrue"},
    {"LBound(Array(1, 2)) & UBound(Array(1, 2, 3))", "02"},
    {"RGB(255, 0, 1)", "65791"},
    {"ScriptEngine() & ScriptEngineMajorVersion", "VBScript5"},
};
// The prefix must differ between instantiations of one suite, or their test names would collide.
INSTANTIATE_TEST_SUITE_P(Conversion, BuiltinTest, ::testing::ValuesIn(kConversion));

// Numbers become text with 15 significant digits (a Single with 7), in exponent form below 1E-04
// and from 1E+15 (1E+07 for a Single) up, the exponent signed and of two digits at least; the same
// through CStr, "&" and the text arguments of the library.
const Row kNumberText[] = {
    {"CStr(1E+20) & \" \" & CStr(1E20) & \" \" & CStr(-1E+20)", "1E+20 1E+20 -1E+20"},
    {"CStr(1E-20) & \" \" & CStr(1.5E+300) & \" \" & CStr(-2.5E-300)", "1E-20 1.5E+300 -2.5E-300"},
    {"CStr(0.0001) & \" \" & CStr(0.000123) & \" \" & CStr(0.00001) & \" \" & CStr(0.0000123)",
     "0.0001 0.000123 1E-05 1.23E-05"},
    {"CStr(1E+14) & \" \" & CStr(1E+15) & \" \" & CStr(123456789012345)",
     "100000000000000 1E+15 123456789012345"},
    {"CStr(1234567890123456) & \" \" & CStr(2 ^ 53)", "1.23456789012346E+15 9.00719925474099E+15"},
    {"CStr(1 / 3) & \" \" & CStr(2 / 3) & \" \" & CStr(0.1 + 0.2)",
     "0.333333333333333 0.666666666666667 0.3"},
    {"CStr(4.94065645841247E-324) & \" \" & CStr(1.7976931348623157E+308)",
     "4.94065645841247E-324 1.79769313486232E+308"},
    {"CStr(-0.0) & \" \" & CStr(-0.5) & \" \" & CStr(2.5)", "0 -0.5 2.5"},
    {"CStr(CSng(1 / 3)) & \" \" & CStr(CSng(12345678)) & \" \" & CStr(CSng(0.00001))",
     "0.3333333 1.234568E+07 1E-05"},
    {"CStr(CSng(1234567)) & \" \" & CStr(CSng(0.1))", "1234567 0.1"},
    {"1E+20 & \"|\" & \"x\" & 1E-5 & \"|\" & Len(1E+20) & \"|\" & Join(Array(1E+20, 0.5))",
     "1E+20|x1E-05|5|1E+20 0.5"},
    {"Left(2 ^ 60, 6) & \"|\" & Replace(1E-7, \"-\", \"~\") & \"|\" & UCase(1e21)",
     "1.1529|1E~07|1E+21"},
};
// Rounding to 15 digits comes before the choice of form: 2 ^ 53 is 9007199254740992, 16 digits,
// and becomes 9.00719925474099E+15, while 0.1 + 0.2 loses its binary tail and reads 0.3. Text
// functions see that same form, so the first six characters of 2 ^ 60 are 1.1529.
INSTANTIATE_TEST_SUITE_P(NumberText, BuiltinTest, ::testing::ValuesIn(kNumberText));

TEST(NumberText, WritesTheDecimalSeparatorOfTheFormatSettings) {
    platform::FormatSettings& settings = platform::CurrentFormatSettings();
    // Copies the old separator before it is changed and puts it back on any way out of the test; a
    // comma left behind would break the rows that expect a point.
    struct Restore {
        platform::FormatSettings& settings;
        std::string separator;
        ~Restore() { settings.DecimalSeparator = separator; }
    } restore{settings, settings.DecimalSeparator};
    settings.DecimalSeparator = ",";
    EngineFixture fixture;
    // Number literals in the script keep the point; the comma shows up just in the text made from
    // them.
    EXPECT_EQ(fixture.Result("r = CStr(1.5E+20) & \"|\" & 0.25 & \"|\" & CSng(2.5E-7)"),
              "1,5E+20|0,25|2,5E-07");
}

// DateSerial carries excess over: 30 February 2024 is 1 March, month 13 is the next January and
// day 0 the last day of the month before. DateAdd by months or years instead stops at the month's
// end, so 31 January plus one month is 29 February. DateDiff counts boundaries crossed, not time
// elapsed: 10:59 to 11:01 is one hour. In the DatePart row, 3, 32 and 2 run together; 7 January
// 2024 is a Sunday and opens week 2.
const Row kDates[] = {
    {"DateSerial(2024, 2, 30)", "2024-03-01"},
    {"DateSerial(2024, 13, 1) & \" \" & DateSerial(2024, 1, 0)", "2025-01-01 2023-12-31"},
    {"TimeSerial(13, 5, 9)", "13:05:09"},
    {"Year(#2024-07-04#) & Month(#2024-07-04#) & Day(#2024-07-04#)", "202474"},
    {"Hour(#2024-07-04 13:45:30#) & Minute(#2024-07-04 13:45:30#) & Second(#2024-07-04 13:45:30#)",
     "134530"},
    {"Weekday(#2024-07-04#) & Weekday(#2024-07-04#, vbMonday)", "54"},
    {"WeekdayName(1) & MonthName(2, True)", "SundayFeb"},
    {"DateAdd(\"m\", 1, #2024-01-31#)", "2024-02-29"},
    {"DateAdd(\"yyyy\", -1, #2024-02-29#) & \" \" & DateAdd(\"d\", 10, #2024-12-25#)",
     "2023-02-28 2025-01-04"},
    {"DateAdd(\"h\", 25, #2024-01-01#)", "2024-01-02 01:00:00"},
    {"DateDiff(\"d\", #2024-01-01#, #2024-03-01#) & \",\" & DateDiff(\"m\", #2024-01-31#, "
     "#2024-02-01#)",
     "60,1"},
    {"DateDiff(\"yyyy\", #2023-12-31#, #2024-01-01#) & DateDiff(\"h\", #2024-01-01 10:59#, "
     "#2024-01-01 11:01#)",
     "11"},
    {"DatePart(\"q\", #2024-08-15#) & DatePart(\"y\", #2024-02-01#) & DatePart(\"ww\", "
     "#2024-01-07#)",
     "3322"},
    {"DateValue(\"2024-05-06\") & \" \" & Hour(TimeValue(\"10:20:30\"))", "2024-05-06 10"},
    {"#2024-01-01# + 1", "2024-01-02"},
    {"FormatNumber(1234567.891) & \"|\" & FormatNumber(-0.5, 0) & \"|\" & FormatNumber(0.25, 2, "
     "False)",
     "1,234,567.89|-1|.25"},
    {"FormatNumber(-1234.5, 1, True, True, False)", "(1234.5)"},
    {"FormatPercent(0.256, 1)", "25.6%"},
    {"FormatDateTime(#2024-03-05 14:07:09#, vbShortDate) & \" \" & FormatDateTime(#2024-03-05 "
     "14:07:09#, 4)",
     "2024-03-05 14:07"},
    {"FormatDateTime(#2024-03-05 14:07:09#, vbLongTime)", "14:07:09"},
};
// FormatNumber rounds halves away from zero, so -0.5 with no decimals is -1, unlike Round. Its
// optional flags choose, in order, the leading zero, parentheses for negatives and digit grouping.
INSTANTIATE_TEST_SUITE_P(Dates, BuiltinTest, ::testing::ValuesIn(kDates));

// Bad input must raise the right error number, not return a value. The large DateAdd amounts need
// a range check on the number itself: 1E+300 fits no integer type, while 1E+18 fits 64 bits and
// still lies far beyond any valid year. Split takes -1 as no limit, so -2 is the first refused
// value. CStr refuses Null, although Left and Len pass it through.
const Row kErrorsOfRoutines[] = {
    {"Mid(\"abc\", 0)", "<error 5>"},
    {"Left(\"abc\", -1)", "<error 5>"},
    {"Sqr(-1)", "<error 5>"},
    {"Chr(-1)", "<error 5>"},
    {"CStr(Null)", "<error 94>"},
    {"CInt(\"abc\")", "<error 13>"},
    {"CByte(300)", "<error 6>"},
    {"UBound(1)", "<error 13>"},
    {"UBound(Array(1), 2)", "<error 9>"},
    {"Len()", "<error 450>"},
    {"DateAdd(\"x\", 1, Now)", "<error 5>"},
    {"DateAdd(\"m\", 1E+300, #2024-01-01#)", "<error 5>"},
    {"DateAdd(\"yyyy\", 1E+18, #2024-01-01#)", "<error 5>"},
    {"DateAdd(\"q\", -1E+300, #2024-01-01#)", "<error 5>"},
    {"Rnd(1E+300)", "<error 6>"},
    {"Split(\"a\", \",\", -2)", "<error 5>"},
    {"Space(2000000000)", "<error 14>"},
    {"String(200000000, \"€\")", "<error 14>"},
};
// The two string rows ask for sizes that must be refused with an error; building such texts would
// make the test slow and hungry for memory.
INSTANTIATE_TEST_SUITE_P(Errors, BuiltinTest, ::testing::ValuesIn(kErrorsOfRoutines));

}  // namespace
}  // namespace koralind::script::vbscript
