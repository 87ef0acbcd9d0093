/*
 * Checks whether text converts to a field type and turns date and time text into stored values.
 * The checks mostly hand the text to the platform's parsers and drop the parsed value, and
 * IsValidFieldText picks among them by field type. StrToDateTimeValue works in place: ReadMoment
 * parses the text, then StoreMoment writes the result over it. Nothing is kept between calls.
 */
#include "engine/format/value_text.h"

#include <cstring>

#include "engine/base/byte_order.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "platform/date_time_text.h"
#include "platform/number_text.h"

namespace koralind::engine {

namespace {

// The second argument has to be in capitals already, since only text is folded; characters outside
// a to z must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

bool IsIntegerIn(std::string_view text, std::int32_t low, std::int32_t high) {
    std::int32_t value;
    // A failed parse may leave value unset, so the range tests must stay behind the &&. 70000
    // parses but is refused by IsWord, and 40000 is a word but no small integer.
    return platform::TryStrToInt(text, value) && value >= low && value <= high;
}

// The stored form of a moment for a date, time or timestamp field.
void StoreMoment(std::span<std::uint8_t> buffer, const platform::TTimeStamp& stamp,
                 FieldType fieldType) {
    if (fieldType == fldDate)
        PutI32(buffer, 0, stamp.Date);
    else if (fieldType == fldTime)
        PutI32(buffer, 0, stamp.Time);
    else
        PutF64(buffer, 0, platform::TimeStampToMSecs(stamp));
}

bool ReadMoment(std::string_view text, FieldType fieldType, platform::TTimeStamp& stamp,
                const platform::FormatSettings& fs) {
    platform::TDateTime value;
    bool read = false;
    if (fieldType == fldDate)
        read = platform::TryStrToDate(text, value, fs);
    else if (fieldType == fldTime)
        read = platform::TryStrToTime(text, value, fs);
    else
        read = platform::TryStrToDateTime(text, value, fs);
    // The parsed value may be used only after a successful read, and even then it can fail to
    // become a time stamp.
    return read && platform::TryDateTimeToTimeStamp(value, stamp);
}

}  // namespace

bool IsWord(std::string_view text) {
    return IsIntegerIn(text, 0, 65535);
}

bool IsInteger(std::string_view text) {
    // The range is that of the whole type, so the parse alone decides.
    return IsIntegerIn(text, INT32_MIN, INT32_MAX);
}

bool IsSmallInt(std::string_view text) {
    return IsIntegerIn(text, -32768, 32767);
}

bool IsBoolean(std::string_view text) {
    return EqualsIgnoringAsciiCase(text, "TRUE") || EqualsIgnoringAsciiCase(text, "FALSE");
}

bool IsFloat(std::string_view text, const platform::FormatSettings& fs) {
    double value;
    return platform::TryStrToFloat(text, value, fs);
}

bool IsCurrency(std::string_view text, const platform::FormatSettings& fs) {
    std::int64_t value;
    return platform::TryStrToCurr(text, value, fs);
}

bool IsDate(std::string_view text, const platform::FormatSettings& fs) {
    platform::TDateTime value;
    return platform::TryStrToDate(text, value, fs);
}

bool IsDateTime(std::string_view text, const platform::FormatSettings& fs) {
    platform::TDateTime value;
    return platform::TryStrToDateTime(text, value, fs);
}

bool IsTime(std::string_view text, const platform::FormatSettings& fs) {
    platform::TDateTime value;
    return platform::TryStrToTime(text, value, fs);
}

bool IsFloat(std::string_view text) {
    return IsFloat(text, platform::CurrentFormatSettings());
}

bool IsCurrency(std::string_view text) {
    return IsCurrency(text, platform::CurrentFormatSettings());
}

bool IsDate(std::string_view text) {
    return IsDate(text, platform::CurrentFormatSettings());
}

bool IsDateTime(std::string_view text) {
    return IsDateTime(text, platform::CurrentFormatSettings());
}

bool IsTime(std::string_view text) {
    return IsTime(text, platform::CurrentFormatSettings());
}

std::string BooleanToText(bool value) {
    return value ? "True" : "False";
}

bool TextToBoolean(std::string_view text) {
    if (EqualsIgnoringAsciiCase(text, "TRUE")) return true;
    if (EqualsIgnoringAsciiCase(text, "FALSE")) return false;
    // No return follows, so this call has to throw.
    platform::RaiseInvalidText(text, "boolean value");
}

bool StrToDateTimeValue(std::span<std::uint8_t> buffer, FieldType fieldType,
                        const platform::FormatSettings& fs) {
    if (fieldType != fldDate && fieldType != fldTime && fieldType != fldTimestamp) return true;
    const size_t storedSize = fieldType == fldTimestamp ? 8 : 4;
    if (buffer.size() < storedSize) return false;
    const auto* chars = reinterpret_cast<const char*>(buffer.data());
    // Text that fills the buffer without a terminator ends at the buffer's end. This is a view of
    // the buffer, so parsing must finish before StoreMoment writes there. Bytes behind the stored
    // 4 or 8 keep their old text.
    const std::string_view text(chars, strnlen(chars, buffer.size()));
    platform::TTimeStamp stamp;
    const bool converted = ReadMoment(text, fieldType, stamp, fs);
    // ReadMoment does not touch stamp when the parse fails, so it gets a defined value here before
    // it is stored.
    if (!converted) stamp = platform::TTimeStamp{};
    StoreMoment(buffer, stamp, fieldType);
    return converted;
}

bool IsValidFieldText(std::string_view text, FieldType fieldType,
                      const platform::FormatSettings& fs) {
    // Stands before the switch so that an empty text passes for every type, numbers included.
    if (text.empty()) return true;
    switch (fieldType) {
        case fldDate:
            // The word DATE passes besides real dates, as TIME and NOW do below.
            // StrToDateTimeValue has no branch for these words, so passing here does not mean that
            // it converts them.
            return EqualsIgnoringAsciiCase(text, "DATE") || IsDate(text, fs);
        case fldBoolean:
            return IsBoolean(text);
        case fldSmallInt:
            return IsSmallInt(text);
        case fldInteger:
            return IsInteger(text);
        case fldFloat:
            return IsFloat(text, fs);
        case fldBCD:
            return IsCurrency(text, fs);
        case fldTime:
            return EqualsIgnoringAsciiCase(text, "TIME") || IsTime(text, fs);
        case fldTimestamp:
            // A timestamp also takes a date or a time alone.
            return EqualsIgnoringAsciiCase(text, "NOW") || EqualsIgnoringAsciiCase(text, "DATE") ||
                   EqualsIgnoringAsciiCase(text, "TIME") || IsDate(text, fs) ||
                   IsDateTime(text, fs) || IsTime(text, fs);
        case fldWord:
            return IsWord(text);
        // Strings and other types without a case accept any text.
        default:
            return true;
    }
}

}  // namespace koralind::engine
