/*
 * Checks the conversions between text and typed values: yes-or-no checks that must not raise,
 * boolean text, the per-field-type check, and the in-place conversion of date and time text into
 * its stored form. Most tests are tables of text and expected answer, so a new rule usually needs
 * just a new row. The in-place tests put text into a fixed buffer, convert it there and read the
 * number back from offset 0 of the same bytes.
 */
#include "engine/format/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/base/byte_order.h"
#include "platform/convert_error.h"
#include "tests/engine/format/sample_date_times.h"

namespace koralind::engine {
namespace {

using test::kHalfPastTwelve;
using test::kLeapDay2024;

TEST(ValueText, TryConversionsAnswerWithoutRaising) {
    struct Case {
        bool (*check)(std::string_view);
        const char* text;
        bool valid;
    };
    // The rows sit on both sides of each limit, for example 65535 and 65536 for a word. Dates are
    // checked against the calendar: 29 February passes in 2024 and fails in 2023.
    const Case cases[] = {
        {IsWord, "0", true},
        {IsWord, "65535", true},
        {IsWord, "65536", false},
        {IsWord, "-1", false},
        {IsSmallInt, "-32768", true},
        {IsSmallInt, "32768", false},
        {IsInteger, "2147483647", true},
        {IsInteger, "2147483648", false},
        {IsInteger, "12x", false},
        {IsBoolean, "true", true},
        {IsBoolean, "FaLsE", true},
        {IsBoolean, "yes", false},
        {IsFloat, "1.5E3", true},
        {IsFloat, "1,5", false},
        {IsCurrency, "12.3456", true},
        {IsCurrency, "abc", false},
        {IsDate, "2024-02-29", true},
        {IsDate, "2023-02-29", false},
        {IsTime, "12:30:00", true},
        {IsTime, "25:00", false},
        {IsDateTime, "2024-02-29 12:30", true},
        {IsDateTime, "later", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.valid) << c.text;
}

TEST(ValueText, BooleanText) {
    EXPECT_EQ(BooleanToText(true), "True");
    EXPECT_EQ(BooleanToText(false), "False");
    EXPECT_TRUE(TextToBoolean("tRuE"));
    EXPECT_FALSE(TextToBoolean("FALSE"));
    // Here the failure is raised, unlike in IsBoolean, and the message must quote the rejected
    // text exactly.
    try {
        TextToBoolean("maybe");
        FAIL() << "no error";
    } catch (const platform::EConvertError& error) {
        EXPECT_STREQ(error.what(), "'maybe' is not a valid boolean value");
    }
}

TEST(ValueText, FieldTextChecks) {
    struct Case {
        FieldType type;
        const char* text;
        bool valid;
    };
    // Empty text passes even for an integer field. The keywords depend on the type and ignore
    // case: a date field takes "date" but not "now", while a timestamp takes all of "now", "date"
    // and "time". 1e400 is well-formed but beyond the range of a double.
    const Case cases[] = {
        {fldString, "anything", true},
        {fldBytes, "x", true},
        {fldRawDeclared, "x", true},
        {fldInteger, "", true},
        {fldDate, "date", true},
        {fldDate, "2024-02-29", true},
        {fldDate, "now", false},
        {fldBoolean, "True", true},
        {fldBoolean, "1", false},
        {fldSmallInt, "40000", false},
        {fldInteger, "40000", true},
        {fldFloat, "2.5", true},
        {fldFloat, "two", false},
        {fldBCD, "12.34", true},
        {fldBCD, "1e400", false},
        {fldTime, "Time", true},
        {fldTime, "12:30", true},
        {fldTime, "noon", false},
        {fldTimestamp, "NOW", true},
        {fldTimestamp, "date", true},
        {fldTimestamp, "time", true},
        {fldTimestamp, "2024-02-29", true},
        {fldTimestamp, "2024-02-29 12:30", true},
        {fldTimestamp, "12:30", true},
        {fldTimestamp, "today", false},
        {fldWord, "-1", false},
        {fldWord, "65535", true},
        {fldBlob, "whatever", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidFieldText(c.text, c.type), c.valid) << int(c.type) << " " << c.text;
}

// The zero fill terminates the text, so it must stay at 31 characters or fewer; memcpy itself
// checks nothing. The longest text used here has 19.
std::array<std::uint8_t, 32> TextBuffer(const char* text) {
    std::array<std::uint8_t, 32> buffer{};
    std::memcpy(buffer.data(), text, std::strlen(text));
    return buffer;
}

TEST(ValueText, DateTimeTextBecomesTheStoredValueInPlace) {
    auto date = TextBuffer("2024-02-29");
    EXPECT_TRUE(StrToDateTimeValue(date, fldDate));
    EXPECT_EQ(GetI32(date, 0), kLeapDay2024);

    auto time = TextBuffer("12:30:00");
    EXPECT_TRUE(StrToDateTimeValue(time, fldTime));
    EXPECT_EQ(GetI32(time, 0), kHalfPastTwelve);

    auto stamp = TextBuffer("2024-02-29 12:30:00");
    EXPECT_TRUE(StrToDateTimeValue(stamp, fldTimestamp));
    // A timestamp is one double of milliseconds: 738945 days * 86,400,000 + 45,000,000 =
    // 63,844,893,000,000, which a double holds exactly, so plain equality works.
    EXPECT_EQ(GetF64(stamp, 0), kLeapDay2024 * 86'400'000.0 + kHalfPastTwelve);
}

TEST(ValueText, BadDateTimeTextGivesDayZero) {
    auto date = TextBuffer("not a date");
    EXPECT_FALSE(StrToDateTimeValue(date, fldDate));
    // A failed conversion still overwrites the text: the date becomes kDateDelta, the time 0, and
    // the timestamp kDateDelta days in milliseconds.
    EXPECT_EQ(GetI32(date, 0), kDateDelta);

    auto time = TextBuffer("99:99");
    EXPECT_FALSE(StrToDateTimeValue(time, fldTime));
    EXPECT_EQ(GetI32(time, 0), 0);

    auto stamp = TextBuffer("soon");
    EXPECT_FALSE(StrToDateTimeValue(stamp, fldTimestamp));
    EXPECT_EQ(GetF64(stamp, 0), kDateDelta * 86'400'000.0);
}

TEST(ValueText, OtherTypesAndShortBuffersAreLeftAlone) {
    auto text = TextBuffer("12");
    EXPECT_TRUE(StrToDateTimeValue(text, fldInteger));
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "12");

    // A timestamp needs eight bytes, so four are refused before anything is written.
    std::array<std::uint8_t, 4> shortBuffer{'1', '2', 0, 0};
    EXPECT_FALSE(StrToDateTimeValue(shortBuffer, fldTimestamp));
    EXPECT_EQ(shortBuffer, (std::array<std::uint8_t, 4>{'1', '2', 0, 0}));
}

}  // namespace
}  // namespace koralind::engine
