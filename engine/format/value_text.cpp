#include "engine/format/value_text.h"

#include <cstring>

#include "engine/base/byte_order.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "platform/date_time_text.h"
#include "platform/number_text.h"

namespace koralind::engine {

namespace {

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

bool ReadMoment(std::string_view text, FieldType fieldType, platform::TTimeStamp& stamp) {
    platform::TDateTime value;
    bool read = false;
    if (fieldType == fldDate)
        read = platform::TryStrToDate(text, value);
    else if (fieldType == fldTime)
        read = platform::TryStrToTime(text, value);
    else
        read = platform::TryStrToDateTime(text, value);
    return read && platform::TryDateTimeToTimeStamp(value, stamp);
}

}  // namespace

bool IsWord(std::string_view text) {
    return IsIntegerIn(text, 0, 65535);
}

bool IsInteger(std::string_view text) {
    return IsIntegerIn(text, INT32_MIN, INT32_MAX);
}

bool IsSmallInt(std::string_view text) {
    return IsIntegerIn(text, -32768, 32767);
}

bool IsBoolean(std::string_view text) {
    return EqualsIgnoringAsciiCase(text, "TRUE") || EqualsIgnoringAsciiCase(text, "FALSE");
}

bool IsFloat(std::string_view text) {
    double value;
    return platform::TryStrToFloat(text, value);
}

bool IsCurrency(std::string_view text) {
    std::int64_t value;
    return platform::TryStrToCurr(text, value);
}

bool IsDate(std::string_view text) {
    platform::TDateTime value;
    return platform::TryStrToDate(text, value);
}

bool IsDateTime(std::string_view text) {
    platform::TDateTime value;
    return platform::TryStrToDateTime(text, value);
}

bool IsTime(std::string_view text) {
    platform::TDateTime value;
    return platform::TryStrToTime(text, value);
}

std::string BooleanToText(bool value) {
    return value ? "True" : "False";
}

bool TextToBoolean(std::string_view text) {
    if (EqualsIgnoringAsciiCase(text, "TRUE")) return true;
    if (EqualsIgnoringAsciiCase(text, "FALSE")) return false;
    platform::RaiseInvalidText(text, "boolean value");
}

bool StrToDateTimeValue(std::span<std::uint8_t> buffer, FieldType fieldType) {
    if (fieldType != fldDate && fieldType != fldTime && fieldType != fldTimestamp) return true;
    const size_t storedSize = fieldType == fldTimestamp ? 8 : 4;
    if (buffer.size() < storedSize) return false;
    const auto* chars = reinterpret_cast<const char*>(buffer.data());
    const std::string_view text(chars, strnlen(chars, buffer.size()));
    platform::TTimeStamp stamp;
    const bool converted = ReadMoment(text, fieldType, stamp);
    if (!converted) stamp = platform::TTimeStamp{};
    StoreMoment(buffer, stamp, fieldType);
    return converted;
}

bool IsValidFieldText(std::string_view text, FieldType fieldType) {
    if (text.empty()) return true;
    switch (fieldType) {
        case fldDate:
            return EqualsIgnoringAsciiCase(text, "DATE") || IsDate(text);
        case fldBoolean:
            return IsBoolean(text);
        case fldSmallInt:
            return IsSmallInt(text);
        case fldInteger:
            return IsInteger(text);
        case fldFloat:
            return IsFloat(text);
        case fldBCD:
            return IsCurrency(text);
        case fldTime:
            return EqualsIgnoringAsciiCase(text, "TIME") || IsTime(text);
        case fldTimestamp:
            return EqualsIgnoringAsciiCase(text, "NOW") || EqualsIgnoringAsciiCase(text, "DATE") ||
                   EqualsIgnoringAsciiCase(text, "TIME") || IsDate(text) || IsDateTime(text) ||
                   IsTime(text);
        case fldWord:
            return IsWord(text);
        default:
            return true;
    }
}

}  // namespace koralind::engine
