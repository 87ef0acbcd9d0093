/*
 * Tests ConvertFieldValue, which turns a stored field value into another field type inside the
 * same buffer. Small builders put a typed value into a Stored, Convert or ConvertUnder runs the
 * conversion, and the test reads the result back from the same bytes in the form of the target
 * type. A failed conversion returns false and leaves the buffer zeroed. The last tests pass format
 * settings explicitly and change the process-wide ones for their duration, to show that texts
 * depend on the settings given, even when two threads convert at once.
 */
#include "engine/format/convert_field_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <string>

#include "engine/base/byte_order.h"
#include "platform/format_settings.h"
#include "tests/engine/format/sample_date_times.h"

namespace koralind::engine {
namespace {

using test::kHalfPastTwelve;
using test::kLeapDay2024;
// A timestamp is a double counting milliseconds: the day number times 86,400,000 plus the
// milliseconds since midnight, here 45,000,000 for half past twelve.
constexpr double kLeapDayNoon = kLeapDay2024 * 86'400'000.0 + kHalfPastTwelve;

using ValueBuffer = std::array<std::uint8_t, kConvertBufferSize>;

// A stored value and how the test reads the result.
struct Stored {
    FieldType type;
    int size;
    // Both the input and the output of a conversion. It starts zeroed, which gives a text its
    // terminator and makes leftover bytes visible.
    ValueBuffer bytes{};
};

// The size is the declared width of the field, not the length of the text. The characters are
// copied without a terminator or a bounds check, so the text must be shorter than the buffer to
// end in one of its zeros.
Stored Text(std::string_view text, int size = 250) {
    Stored value{fldString, size};
    std::memcpy(value.bytes.data(), text.data(), text.size());
    return value;
}
Stored SmallInt(std::int16_t number) {
    Stored value{fldSmallInt, 0};
    PutI16(value.bytes, 0, number);
    return value;
}
// A Boolean is stored as a 16-bit number, 1 or 0.
Stored Boolean(bool flag) {
    Stored value{fldBoolean, 0};
    PutI16(value.bytes, 0, flag ? 1 : 0);
    return value;
}
Stored Word(std::uint16_t number) {
    Stored value{fldWord, 0};
    PutU16(value.bytes, 0, number);
    return value;
}
// Integers, dates and times share this 32-bit form and differ only in the type passed along: a
// plain number, a day number, or milliseconds since midnight.
Stored Int32(FieldType type, std::int32_t number) {
    Stored value{type, 0};
    PutI32(value.bytes, 0, number);
    return value;
}
Stored Integer(std::int32_t number) {
    return Int32(fldInteger, number);
}
Stored Date(std::int32_t day) {
    return Int32(fldDate, day);
}
Stored Time(std::int32_t milliseconds) {
    return Int32(fldTime, milliseconds);
}
// Floats and timestamps share the 8-byte double form.
Stored Double(FieldType type, double number) {
    Stored value{type, 0};
    PutF64(value.bytes, 0, number);
    return value;
}
Stored Float(double number) {
    return Double(fldFloat, number);
}
Stored Timestamp(double milliseconds) {
    return Double(fldTimestamp, milliseconds);
}
// The last decimal digit of the stored number is the count of decimals and the digits before it
// are the value without its point. So -1251 is -125 with one decimal, or -12.5, and 12602 is
// 12.60.
Stored BCD(std::int64_t bcd) {
    Stored value{fldBCD, 0};
    PutI64(value.bytes, 0, bcd);
    return value;
}
// The size is the number of bytes given, since a bytes field has no terminator to mark its end.
Stored StoredBytes(std::initializer_list<std::uint8_t> bytes) {
    Stored value{fldBytes, static_cast<int>(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), value.bytes.begin());
    return value;
}

// Only the bytes change; type and size keep describing the source. A converted value must
// therefore be assigned anew before it is converted again, as the tests do.
bool Convert(Stored& value, FieldType target, int targetSize = 0, int targetDecimals = 0) {
    return ConvertFieldValue(value.type, value.size, 0, value.bytes, targetDecimals, targetSize,
                             target);
}

// Reads up to the first zero byte, so the conversion must have left a terminator in the buffer.
std::string TextIn(const Stored& value) {
    return reinterpret_cast<const char*>(value.bytes.data());
}

// Looks at the whole buffer, not just the bytes the target type would use, so that remains of the
// source count as well.
bool AllZero(const Stored& value) {
    for (std::uint8_t byte : value.bytes)
        if (byte != 0) return false;
    return true;
}

TEST(ConvertFieldValue, ToText) {
    struct Case {
        const char* name;
        Stored source;
        const char* expected;
    };
    const Case cases[] = {
        {"small integer", SmallInt(-5), "-5"},
        {"integer", Integer(70000), "70000"},
        {"word", Word(65535), "65535"},
        {"float", Float(2.5), "2.5"},
        {"BCD", BCD(-1251), "-12.5"},
        {"Boolean", Boolean(true), "True"},
        {"date", Date(kLeapDay2024), "2024-02-29"},
        {"time", Time(kHalfPastTwelve), "12:30:00"},
        {"timestamp", Timestamp(kLeapDayNoon), "2024-02-29 12:30:00"},
    };
    // Each case is copied because the conversion overwrites its source, and the table is const.
    for (Case c : cases) {
        ASSERT_TRUE(Convert(c.source, fldString, 30)) << c.name;
        EXPECT_EQ(TextIn(c.source), c.expected) << c.name;
    }
}

TEST(ConvertFieldValue, TextToValues) {
    Stored value = Text("123");
    ASSERT_TRUE(Convert(value, fldSmallInt, 2));
    EXPECT_EQ(GetI16(value.bytes, 0), 123);
    // The third byte held the character 3 of the text, while the small integer fills only the
    // first two.
    EXPECT_EQ(value.bytes[2], 0);  // the rest of the text is cleared

    value = Text("-7");
    ASSERT_TRUE(Convert(value, fldInteger, 4));
    EXPECT_EQ(GetI32(value.bytes, 0), -7);

    value = Text("1.5");
    ASSERT_TRUE(Convert(value, fldFloat, 8));
    EXPECT_EQ(GetF64(value.bytes, 0), 1.5);

    value = Text("12.345");
    // Rounded to the two decimals asked for, 12.345 is 12.35, stored as 1235 followed by the digit
    // 2.
    ASSERT_TRUE(Convert(value, fldBCD, 8, 2));
    EXPECT_EQ(GetI64(value.bytes, 0), 12352);

    value = Text("true");
    ASSERT_TRUE(Convert(value, fldBoolean, 2));
    EXPECT_EQ(GetI16(value.bytes, 0), 1);

    value = Text("2024-02-29");
    ASSERT_TRUE(Convert(value, fldDate, 4));
    EXPECT_EQ(GetI32(value.bytes, 0), kLeapDay2024);

    value = Text("12:30:00");
    ASSERT_TRUE(Convert(value, fldTime, 4));
    EXPECT_EQ(GetI32(value.bytes, 0), kHalfPastTwelve);

    value = Text("2024-02-29 12:30:00");
    ASSERT_TRUE(Convert(value, fldTimestamp, 8));
    EXPECT_EQ(GetF64(value.bytes, 0), kLeapDayNoon);
}

TEST(ConvertFieldValue, NumbersBetweenTypes) {
    Stored value = SmallInt(-5);
    ASSERT_TRUE(Convert(value, fldInteger));
    EXPECT_EQ(GetI32(value.bytes, 0), -5);

    value = SmallInt(-5);
    ASSERT_TRUE(Convert(value, fldFloat));
    EXPECT_EQ(GetF64(value.bytes, 0), -5.0);

    value = SmallInt(-5);
    ASSERT_TRUE(Convert(value, fldBCD, 8, 2));
    // The sign covers the whole stored number: -5 with two decimals is -500, and the appended 2
    // makes it -5002.
    EXPECT_EQ(GetI64(value.bytes, 0), -5002);

    value = SmallInt(7);
    ASSERT_TRUE(Convert(value, fldBoolean));
    // Any nonzero small integer is meant to come out as the stored 1, not as its own value; 7
    // stands for them here.
    EXPECT_EQ(GetI16(value.bytes, 0), 1);

    value = Word(40000);
    ASSERT_TRUE(Convert(value, fldInteger));
    // 40000 is above 32767, so reading the word as a signed number would give a negative result.
    EXPECT_EQ(GetI32(value.bytes, 0), 40000);

    value = Integer(65535);
    ASSERT_TRUE(Convert(value, fldWord));
    EXPECT_EQ(GetU16(value.bytes, 0), 65535);

    value = Float(3.7);
    ASSERT_TRUE(Convert(value, fldSmallInt));
    // Fractions are rounded, not cut off: 3.7 gives 4.
    EXPECT_EQ(GetI16(value.bytes, 0), 4);

    value = Float(12.345);
    ASSERT_TRUE(Convert(value, fldBCD, 8, 2));
    EXPECT_EQ(GetI64(value.bytes, 0), 12352);

    value = BCD(12602);
    ASSERT_TRUE(Convert(value, fldInteger));
    // 12602 is 12.60, which rounds to 13; cutting off the fraction would give 12.
    EXPECT_EQ(GetI32(value.bytes, 0), 13);

    value = BCD(-12602);
    ASSERT_TRUE(Convert(value, fldSmallInt));
    // The negative value mirrors it: -12.60 rounds to -13, where cutting off would give -12.
    EXPECT_EQ(GetI16(value.bytes, 0), -13);

    value = BCD(12502);
    ASSERT_TRUE(Convert(value, fldFloat));
    EXPECT_EQ(GetF64(value.bytes, 0), 12.5);

    value = Boolean(true);
    ASSERT_TRUE(Convert(value, fldBCD, 8, 2));
    EXPECT_EQ(GetI64(value.bytes, 0), 1002);
}

TEST(ConvertFieldValue, MomentsBetweenTypes) {
    Stored value = Date(kLeapDay2024);
    ASSERT_TRUE(Convert(value, fldTimestamp));
    // A date alone becomes midnight at the start of its day.
    EXPECT_EQ(GetF64(value.bytes, 0), kLeapDay2024 * 86'400'000.0);

    value = Time(kHalfPastTwelve);
    ASSERT_TRUE(Convert(value, fldTimestamp));
    // A time has no day of its own, so it is placed on day kDateDelta. The result is an ordinary
    // timestamp and not a bare count of milliseconds.
    EXPECT_EQ(GetF64(value.bytes, 0), kDateDelta * 86'400'000.0 + kHalfPastTwelve);

    value = Timestamp(kLeapDayNoon);
    ASSERT_TRUE(Convert(value, fldDate));
    // The day is the whole part of the division by 86,400,000; the conversion to a time further
    // down keeps the remainder.
    EXPECT_EQ(GetI32(value.bytes, 0), kLeapDay2024);

    value = Timestamp(kLeapDayNoon);
    ASSERT_TRUE(Convert(value, fldTime));
    EXPECT_EQ(GetI32(value.bytes, 0), kHalfPastTwelve);
}

// Values that do not convert, or do not fit, fail with a cleared buffer and never raise.
TEST(ConvertFieldValue, FailuresClearTheBuffer) {
    struct Case {
        const char* name;
        Stored source;
        FieldType target;
    };
    // Several cases lie just outside a limit: -1 for an unsigned word, and 86,400,000 for a time,
    // whose last valid millisecond is 86,399,999. Others name a pair that has no conversion at
    // all, such as an integer to a Boolean, although a small integer does convert to one.
    const Case cases[] = {
        {"70000 into a small integer", Integer(70000), fldSmallInt},
        {"-1 into a word", Integer(-1), fldWord},
        {"negative small integer into a word", SmallInt(-1), fldWord},
        {"word above the small integer range", Word(40000), fldSmallInt},
        {"float beyond 32 bits", Float(1e10), fldInteger},
        {"not a number", Float(std::numeric_limits<double>::quiet_NaN()), fldInteger},
        {"float beyond the currency range", Float(1e300), fldBCD},
        {"BCD beyond a small integer", BCD(1000000), fldSmallInt},
        {"text beyond a small integer", Text("70000"), fldSmallInt},
        {"text that is no number", Text("abc"), fldInteger},
        {"text that is no Boolean", Text("maybe"), fldBoolean},
        {"text that is no date", Text("someday"), fldDate},
        {"day 0 has no date", Date(0), fldString},
        {"time past midnight", Time(86'400'000), fldString},
        {"pair with no conversion", Date(kLeapDay2024), fldInteger},
        {"integer to Boolean is not offered", Integer(1), fldBoolean},
        {"bytes never go into a BLOB", StoredBytes({1, 2}), fldBlob},
        {"unknown target", Integer(5), static_cast<FieldType>(40)},
    };
    for (Case c : cases) {
        // The same target size and decimals go to every case, including targets that need neither.
        EXPECT_FALSE(Convert(c.source, c.target, 8, 2)) << c.name;
        EXPECT_TRUE(AllZero(c.source)) << c.name;
    }
}

TEST(ConvertFieldValue, RawBytes) {
    Stored value = Integer(0x01020304);
    // The integer lies in the buffer as 04 03 02 01. Three bytes are kept, and the fourth, 01, has
    // to be cleared.
    ASSERT_TRUE(Convert(value, fldBytes, 3));
    EXPECT_EQ(value.bytes[0], 0x04);
    EXPECT_EQ(value.bytes[2], 0x02);
    EXPECT_EQ(value.bytes[3], 0x00);

    value = StoredBytes({0x04, 0x03, 0x02, 0x01, 0xFF});
    // The integer takes the first four bytes, low byte first, and the fifth, FF, must not stay
    // behind it.
    ASSERT_TRUE(Convert(value, fldInteger, 4));
    EXPECT_EQ(GetI32(value.bytes, 0), 0x01020304);
    EXPECT_EQ(value.bytes[4], 0);

    value = Text("abcdef", 10);
    ASSERT_TRUE(Convert(value, fldBytes, 4));
    // The fifth byte is compared too, to show that the e of the text is gone. The expected string
    // is given its length because it contains a zero that would otherwise end it.
    EXPECT_EQ(std::string(value.bytes.begin(), value.bytes.begin() + 5), std::string("abcd\0", 5));

    value = StoredBytes({'x', 'y', 'z'});
    // A bytes value carries no terminator, so the conversion has to cut it to two characters and
    // end the text itself.
    ASSERT_TRUE(Convert(value, fldString, 2));
    EXPECT_EQ(TextIn(value), "xy");
}

TEST(ConvertFieldValue, EqualTypes) {
    Stored value = Text("Größe", 30);
    // The limit counts bytes, not characters. In UTF-8 the ö takes bytes 3 and 4, so a cut at 3
    // would split it and the text ends after two bytes.
    ASSERT_TRUE(Convert(value, fldString, 3));
    EXPECT_EQ(TextIn(value), "Gr");  // "ö" would not fit whole

    value = StoredBytes({1, 2, 3, 4});
    ASSERT_TRUE(Convert(value, fldBytes, 2));
    EXPECT_EQ(value.bytes[1], 2);
    EXPECT_EQ(value.bytes[2], 0);

    value = Integer(70000);
    // With a fixed-size type on both sides the default target size of 0 does no harm: the value is
    // not cut.
    ASSERT_TRUE(Convert(value, fldInteger));
    EXPECT_EQ(GetI32(value.bytes, 0), 70000);

    Stored blob{fldBlob, 0};
    blob.bytes[0] = 9;
    // A BLOB source is accepted but not converted: the call succeeds and the bytes stay as they
    // were.
    EXPECT_TRUE(Convert(blob, fldString, 10));
    EXPECT_EQ(blob.bytes[0], 9);
}

TEST(ConvertFieldValue, LongTextKeepsItsTerminator) {
    Stored value = Text(std::string(250, 'a'));
    value.bytes[250] = 0;
    // All 250 characters fit the target, and the zero behind them must survive so that the buffer
    // still ends as a text.
    ASSERT_TRUE(Convert(value, fldBytes, 250));
    EXPECT_EQ(value.bytes[249], 'a');
    EXPECT_EQ(value.bytes[250], 0);

    value = StoredBytes({});
    value.size = 251;
    // No zero is left anywhere in the buffer, so a terminator can only come from the conversion.
    value.bytes.fill('b');
    ASSERT_TRUE(Convert(value, fldString, 251));
    // 251 bytes were asked for, but the text stops at 250 characters to leave room for its
    // terminator. Without one, TextIn would read past the end of the buffer.
    EXPECT_EQ(TextIn(value).size(), 250u);
}

// ---- texts under the format settings given ----------------------------------------------------

platform::FormatSettings CommaSettings() {
    platform::FormatSettings settings;
    // The point becomes the thousands separator and the date separator, so the same character
    // means something else here than under the default settings.
    settings.DecimalSeparator = ",";
    settings.ThousandSeparator = ".";
    settings.DateSeparator = ".";
    settings.ShortDateFormat = "dd.mm.yyyy";
    return settings;
}

// The process-wide settings, set to neither of the tests' own for a test's life: a conversion
// that read them instead of the settings given would fail.
class UnrelatedGlobalSettings {
public:
    // The copy is taken before the first change, since CurrentFormatSettings gives access to the
    // live settings.
    UnrelatedGlobalSettings() : saved_(platform::CurrentFormatSettings()) {
        platform::CurrentFormatSettings().DecimalSeparator = "'";
        platform::CurrentFormatSettings().DateSeparator = "/";
        platform::CurrentFormatSettings().ShortDateFormat = "mm/dd/yyyy";
    }
    // Restores the settings when the test leaves its scope, even after a failed assertion, so
    // later tests see what they expect.
    ~UnrelatedGlobalSettings() { platform::CurrentFormatSettings() = saved_; }
    // A copy would write the saved settings back a second time, at the end of its own life, so
    // copying is ruled out.
    UnrelatedGlobalSettings(const UnrelatedGlobalSettings&) = delete;
    UnrelatedGlobalSettings& operator=(const UnrelatedGlobalSettings&) = delete;

private:
    platform::FormatSettings saved_;
};

// Like Convert, but hands the settings to the conversion instead of leaving them to the default.
bool ConvertUnder(Stored& value, FieldType target, const platform::FormatSettings& settings,
                  int targetSize = 0, int targetDecimals = 0) {
    return ConvertFieldValue(value.type, value.size, 0, value.bytes, targetDecimals, targetSize,
                             target, settings);
}

// Each text a language writes and reads: the number, money and date texts of one settings.
struct SettingsTexts {
    const char* name;
    platform::FormatSettings settings;
    // The text of 1.5 under these settings; the two texts below stand for -12.5 and the leap day.
    // RoundTripsUnder has these values built in, so the texts must agree with them.
    const char* floatText;
    const char* bcdText;
    const char* dateText;
};

// Under-settings conversions as one thread does them; false at the first wrong result.
bool RoundTripsUnder(const SettingsTexts& c) {
    Stored value = Text(c.floatText);
    if (!ConvertUnder(value, fldFloat, c.settings, 8) || GetF64(value.bytes, 0) != 1.5)
        return false;
    value = Text(c.bcdText);
    // With one decimal asked for, -12.5 is stored as -125 followed by 1. Asking for two would give
    // another number for the same value.
    if (!ConvertUnder(value, fldBCD, c.settings, 8, 1) || GetI64(value.bytes, 0) != -1251)
        return false;
    value = Text(c.dateText);
    if (!ConvertUnder(value, fldDate, c.settings, 4) || GetI32(value.bytes, 0) != kLeapDay2024)
        return false;
    // The second half goes the other way and must produce exactly the texts that were read above.
    value = Float(1.5);
    if (!ConvertUnder(value, fldString, c.settings, 30) || TextIn(value) != c.floatText)
        return false;
    value = BCD(-1251);
    if (!ConvertUnder(value, fldString, c.settings, 30) || TextIn(value) != c.bcdText) return false;
    value = Date(kLeapDay2024);
    return ConvertUnder(value, fldString, c.settings, 30) && TextIn(value) == c.dateText;
}

// Both threads of the last test read these two at the same time; they are const, so no lock is
// needed.
const SettingsTexts kCommaTexts{"comma", CommaSettings(), "1,5", "-12,5", "29.02.2024"};
const SettingsTexts kPointTexts{"point", platform::FormatSettings{}, "1.5", "-12.5", "2024-02-29"};

TEST(ConvertFieldValue, TextsFollowTheSettingsGiven) {
    UnrelatedGlobalSettings global;
    for (const SettingsTexts& c : {kCommaTexts, kPointTexts}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(RoundTripsUnder(c));
    }
    // A point text under comma settings is not 1.5.
    Stored value = Text("1.5");
    // Either outcome will do, a refusal or some other number, as long as the text is not taken for
    // 1.5.
    EXPECT_FALSE(ConvertUnder(value, fldFloat, CommaSettings(), 8) &&
                 GetF64(value.bytes, 0) == 1.5);
}

TEST(ConvertFieldValue, ThreadsConvertingAtOnceEachKeepTheirOwnSettings) {
    // Declared before the threads start and destroyed after both results are in, so the
    // process-wide settings do not change while the threads run.
    UnrelatedGlobalSettings global;
    constexpr int kRounds = 300;
    const auto convert = [](const SettingsTexts& texts) {
        // Wrong rounds are counted and returned, which leaves the expectations to the main thread.
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) wrong += RoundTripsUnder(texts) ? 0 : 1;
        return wrong;
    };
    // The async policy forces a separate thread. Under the default policy the work could be put
    // off until get and the two would run one after the other. The texts are passed by reference,
    // so both must outlive the threads.
    auto comma = std::async(std::launch::async, convert, std::cref(kCommaTexts));
    auto point = std::async(std::launch::async, convert, std::cref(kPointTexts));
    EXPECT_EQ(comma.get(), 0);
    EXPECT_EQ(point.get(), 0);
}

}  // namespace
}  // namespace koralind::engine
