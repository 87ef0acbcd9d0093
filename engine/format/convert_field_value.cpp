/*
 * Converts one field value in place, from the stored form of its source type to that of its target
 * type, inside a fixed-size buffer. ConvertFieldValue copies the buffer aside, clears it and lets
 * ConvertDifferentTypes choose a helper by source type; the helpers read the copy and write the
 * result through the small Write functions. Values of one type skip that path, and only text and
 * bytes are then cut to the declared sizes. Text, float and whole numbers reach BCD through a
 * 64-bit currency integer scaled by kCurrencyScale. A refused or failed conversion returns false
 * and leaves the buffer all zero.
 */
#include "engine/format/convert_field_value.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/bcd.h"
#include "engine/base/byte_order.h"
#include "engine/format/value_text.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "platform/date_time_text.h"
#include "platform/number_text.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

using Buffer = std::span<std::uint8_t, kConvertBufferSize>;
using SourceBytes = std::array<std::uint8_t, kConvertBufferSize>;

// A text value and its terminating zero must fit the buffer.
constexpr size_t kMaxTextSize = kConvertBufferSize - 1;

// A negative size must be caught before the cast: -1 as size_t is huge, and the minimum would then
// return the whole limit instead of 0.
size_t ClampSize(int size, size_t limit) {
    return size <= 0 ? 0 : std::min(static_cast<size_t>(size), limit);
}

// Bytes a value of the type occupies; declaredSize for the types whose size is declared.
size_t StoredWidth(FieldType type, int declaredSize) {
    switch (type) {
        case fldString:
            // The limit is one less than the buffer, so a string declared as large as the buffer
            // or larger still leaves room for its terminating zero.
            return ClampSize(declaredSize, kMaxTextSize);
        case fldBytes:
        case fldRawDeclared:
            return ClampSize(declaredSize, kConvertBufferSize);
        default:
            return FixedStoredSize(type);
    }
}

bool IsIntegerType(FieldType type) {
    return type == fldSmallInt || type == fldInteger || type == fldWord;
}

bool IsBytesType(FieldType type) {
    return type == fldBytes || type == fldRawDeclared;
}

// Bytes go to every field type but a BLOB; unknown type numbers take nothing.
bool AcceptsRawBytes(FieldType type) {
    // The range test depends on the type numbers lying between fldString and fldRawDeclared. A
    // type numbered above fldRawDeclared is refused until the range is widened.
    return type != fldBlob && type >= fldString && type <= fldRawDeclared;
}

// The view points into bytes and copies nothing, so it must not outlive them. The bounded length
// keeps the read inside the buffer when no terminating zero is present.
std::string_view TextOf(const std::uint8_t* bytes) {
    const auto* chars = reinterpret_cast<const char*>(bytes);
    return {chars, strnlen(chars, kMaxTextSize)};
}

void WriteText(Buffer value, std::string_view text) {
    const size_t size = platform::Utf8PrefixLength(text, kMaxTextSize);
    std::memcpy(value.data(), text.data(), size);
    // size may reach kMaxTextSize at most, which makes this the last byte of the buffer in the
    // extreme case.
    value[size] = 0;
}

// Writes nothing after the copied bytes. A short value ends in zeros only because the buffer was
// cleared before the conversion began.
void WriteBytes(Buffer value, const std::uint8_t* bytes, size_t count) {
    std::memcpy(value.data(), bytes, std::min(count, kConvertBufferSize));
}

// Integers are written in the target's width; a value outside its range is refused, never cut to
// its low bits.
bool WriteInteger(Buffer value, FieldType target, std::int64_t number) {
    switch (target) {
        case fldSmallInt:
            if (number < INT16_MIN || number > INT16_MAX) return false;
            PutI16(value, 0, static_cast<std::int16_t>(number));
            return true;
        case fldInteger:
            if (number < INT32_MIN || number > INT32_MAX) return false;
            PutI32(value, 0, static_cast<std::int32_t>(number));
            return true;
        case fldWord:
            if (number < 0 || number > UINT16_MAX) return false;
            PutU16(value, 0, static_cast<std::uint16_t>(number));
            return true;
        // Pairs without a rule end here: a small integer bound for a date passes through
        // WriteWholeNumber, matches no case and is refused.
        default:
            return false;
    }
}

bool WriteCurrencyAsBCD(Buffer value, int decimals, std::int64_t currency) {
    std::int64_t bcd;
    if (!TryCurrencyToBCD(decimals, currency, bcd)) return false;
    PutI64(value, 0, bcd);
    return true;
}

// An integer (or a Boolean's 0 and 1) written as text, integer, float or BCD.
bool WriteWholeNumber(Buffer value, FieldType target, int decimals, std::int64_t number) {
    if (target == fldString) {
        WriteText(value, platform::IntToStr(number));
        return true;
    }
    // Any nonzero number is stored as 1, so 7 becomes 1 and not 7.
    if (target == fldBoolean) {
        PutI16(value, 0, number == 0 ? 0 : 1);
        return true;
    }
    if (target == fldFloat) {
        PutF64(value, 0, static_cast<double>(number));
        return true;
    }
    // Callers pass numbers read from fields of at most 32 bits, so the product fits 64 bits for
    // any scale below 2^32. A wider source would need an overflow check here.
    if (target == fldBCD)
        return WriteCurrencyAsBCD(value, decimals, number * platform::kCurrencyScale);
    return WriteInteger(value, target, number);
}

// A currency value rounded half to even to a whole number, as the platform rounds.
std::int64_t RoundCurrencyToWhole(std::int64_t currency) {
    // Division cuts toward zero and the remainder takes the sign of currency, so the test below
    // compares the remainder's magnitude, doubled, with one whole unit.
    std::int64_t whole = currency / platform::kCurrencyScale;
    const std::int64_t rest = currency % platform::kCurrencyScale;
    const std::int64_t twice = (rest < 0 ? -rest : rest) * 2;
    // A tie moves only an odd whole: 2.5 stays 2, 3.5 becomes 4 and -3.5 becomes -4. The direction
    // comes from currency, not whole, because -0.6 has a whole of 0 and must still become -1.
    if (twice > platform::kCurrencyScale || (twice == platform::kCurrencyScale && whole % 2 != 0))
        whole += currency < 0 ? -1 : 1;
    return whole;
}

bool ConvertFromString(const SourceBytes& source, int sourceSize, Buffer value, int decimals,
                       int targetSize, FieldType target, const platform::FormatSettings& fs) {
    const std::string_view text = TextOf(source.data());
    switch (target) {
        case fldDate:
        case fldTime:
        case fldTimestamp: {
            // The conversion works on a copy because source is const here; the binary result is
            // then taken from the start of that copy.
            SourceBytes moment = source;
            if (!StrToDateTimeValue(moment, target, fs)) return false;
            WriteBytes(value, moment.data(), StoredWidth(target, 0));
            return true;
        }
        case fldBoolean:
            // Text to Boolean has no failing path here, unlike the numeric targets: whatever
            // TextToBoolean answers is stored as 1 or 0.
            PutI16(value, 0, TextToBoolean(text) ? 1 : 0);
            return true;
        case fldSmallInt:
        case fldInteger:
        case fldWord: {
            // Parsed as 32 bits first and narrowed afterwards, so "70000" is a valid number yet is
            // refused for a word, whose largest value is 65535.
            std::int32_t number;
            return platform::TryStrToInt(text, number) && WriteInteger(value, target, number);
        }
        case fldFloat: {
            double number;
            if (!platform::TryStrToFloat(text, number, fs)) return false;
            PutF64(value, 0, number);
            return true;
        }
        case fldBCD: {
            std::int64_t currency;
            return platform::TryStrToCurr(text, currency, fs) &&
                   WriteCurrencyAsBCD(value, decimals, currency);
        }
        case fldBytes:
        case fldRawDeclared: {
            // The shortest of the text, its declared size and the target size wins: "abcdef" from
            // a string of size 4 into 3 bytes gives "abc". No terminating zero is counted.
            const size_t limit =
                std::min(ClampSize(sourceSize, kMaxTextSize), StoredWidth(target, targetSize));
            WriteBytes(value, source.data(), std::min(text.size(), limit));
            return true;
        }
        default:
            return false;
    }
}

bool ConvertFromDate(std::int32_t day, Buffer value, FieldType target,
                     const platform::FormatSettings& fs) {
    const platform::TTimeStamp stamp{0, day};
    platform::TDateTime moment;
    // Also serves as the range check for a timestamp target, which makes no use of moment itself.
    if (!platform::TryTimeStampToDateTime(stamp, moment)) return false;
    if (target == fldString) {
        WriteText(value, platform::DateToStr(moment, fs));
        return true;
    }
    if (target == fldTimestamp) {
        PutF64(value, 0, platform::TimeStampToMSecs(stamp));
        return true;
    }
    return false;
}

bool ConvertFromTime(std::int32_t milliseconds, Buffer value, FieldType target,
                     const platform::FormatSettings& fs) {
    // A time has no day of its own, so it is given kDateDelta, and a time converted to a timestamp
    // carries that day.
    const platform::TTimeStamp stamp{milliseconds, kDateDelta};
    platform::TDateTime moment;
    if (!platform::TryTimeStampToDateTime(stamp, moment)) return false;
    if (target == fldString) {
        WriteText(value, platform::TimeToStr(moment, fs));
        return true;
    }
    if (target == fldTimestamp) {
        PutF64(value, 0, platform::TimeStampToMSecs(stamp));
        return true;
    }
    return false;
}

bool ConvertFromTimestamp(double milliseconds, Buffer value, FieldType target,
                          const platform::FormatSettings& fs) {
    platform::TTimeStamp stamp;
    platform::TDateTime moment;
    // Both steps must succeed even for a date or time target, which needs only the stamp. Each of
    // those targets keeps its half and drops the other.
    if (!platform::TryMSecsToTimeStamp(milliseconds, stamp) ||
        !platform::TryTimeStampToDateTime(stamp, moment))
        return false;
    switch (target) {
        case fldString:
            WriteText(value, platform::DateTimeToStr(moment, fs));
            return true;
        case fldDate:
            PutI32(value, 0, stamp.Date);
            return true;
        case fldTime:
            PutI32(value, 0, stamp.Time);
            return true;
        default:
            return false;
    }
}

bool ConvertFromFloat(double number, Buffer value, int decimals, FieldType target,
                      const platform::FormatSettings& fs) {
    if (target == fldString) {
        WriteText(value, platform::FloatToStr(number, fs));
        return true;
    }
    if (IsIntegerType(target)) {
        std::int64_t whole;
        // Rounds to 64 bits first, then checks the target's range, so 70000.0 goes into an integer
        // but is refused for a small integer.
        return platform::TryRoundToInt64(number, whole) && WriteInteger(value, target, whole);
    }
    if (target == fldBCD) {
        std::int64_t currency;
        return platform::TryFloatToCurr(number, currency) &&
               WriteCurrencyAsBCD(value, decimals, currency);
    }
    return false;
}

bool ConvertFromBCD(std::int64_t bcd, Buffer value, FieldType target,
                    const platform::FormatSettings& fs) {
    // Float is handled before the currency step, so a BCD value that does not fit a currency can
    // still become a float. Text and integer targets depend on that step.
    if (target == fldFloat) {
        PutF64(value, 0, BCDToFloat(bcd));
        return true;
    }
    std::int64_t currency;
    if (!TryBCDToCurrency(bcd, currency)) return false;
    if (target == fldString) {
        WriteText(value, platform::CurrToStr(currency, fs));
        return true;
    }
    // Fractions are rounded, not cut: 3.5 is stored as 4 and 2.5 as 2. Types other than the
    // integers are refused.
    return IsIntegerType(target) && WriteInteger(value, target, RoundCurrencyToWhole(currency));
}

// Whole-number sources: Boolean, small integer, integer, word.
bool ConvertFromWholeNumber(FieldType sourceType, const SourceBytes& source, Buffer value,
                            int decimals, FieldType target) {
    // The default case reads the source as a word, so the caller must pass only Boolean, small
    // integer, integer or word.
    switch (sourceType) {
        case fldBoolean: {
            if (target == fldString) {
                WriteText(value, BooleanToText(GetI16(source, 0) != 0));
                return true;
            }
            const bool isTrue = GetI16(source, 0) != 0;
            // Float is refused before WriteWholeNumber, which would accept it; BCD and the integer
            // types take the Boolean as 1 or 0.
            return target != fldFloat && WriteWholeNumber(value, target, decimals, isTrue ? 1 : 0);
        }
        case fldSmallInt:
            return WriteWholeNumber(value, target, decimals, GetI16(source, 0));
        case fldInteger:
            // Integer does not become Boolean, though small integer and word do. The test has to
            // stand here because WriteWholeNumber would store it.
            return target != fldBoolean &&
                   WriteWholeNumber(value, target, decimals, GetI32(source, 0));
        default:
            return WriteWholeNumber(value, target, decimals, GetU16(source, 0));
    }
}

// The order of the tests matters. A bytes source is copied raw whatever the target, a string goes
// to its own parser even for a bytes target, and only then are the remaining types copied into
// bytes or converted by value.
bool ConvertDifferentTypes(FieldType sourceType, int sourceSize, const SourceBytes& source,
                           Buffer value, int decimals, int targetSize, FieldType target,
                           const platform::FormatSettings& fs) {
    if (IsBytesType(sourceType)) {
        if (!AcceptsRawBytes(target)) return false;
        // Held to kMaxTextSize so that the last byte, cleared beforehand, still ends the text when
        // the target is a string.
        const size_t count = std::min(StoredWidth(sourceType, sourceSize),
                                      std::min(StoredWidth(target, targetSize), kMaxTextSize));
        WriteBytes(value, source.data(), count);
        return true;
    }
    if (sourceType == fldString)
        return ConvertFromString(source, sourceSize, value, decimals, targetSize, target, fs);
    if (IsBytesType(target)) {
        // Only the stored bytes of a fixed-form type may be copied into a bytes field.
        if (!HasFixedStoredForm(sourceType)) return false;
        WriteBytes(value, source.data(),
                   std::min(StoredWidth(sourceType, sourceSize), StoredWidth(target, targetSize)));
        return true;
    }
    switch (sourceType) {
        case fldDate:
            return ConvertFromDate(GetI32(source, 0), value, target, fs);
        case fldTime:
            return ConvertFromTime(GetI32(source, 0), value, target, fs);
        case fldTimestamp:
            return ConvertFromTimestamp(GetF64(source, 0), value, target, fs);
        case fldFloat:
            return ConvertFromFloat(GetF64(source, 0), value, decimals, target, fs);
        case fldBCD:
            return ConvertFromBCD(GetI64(source, 0), value, target, fs);
        case fldBoolean:
        case fldSmallInt:
        case fldInteger:
        case fldWord:
            return ConvertFromWholeNumber(sourceType, source, value, decimals, target);
        default:
            return false;
    }
}

void ConvertWithinType(FieldType type, int sourceSize, Buffer value, int targetSize) {
    SourceBytes source;
    std::copy(value.begin(), value.end(), source.begin());
    std::fill(value.begin(), value.end(), 0);
    if (type == fldString) {
        const std::string_view text = TextOf(source.data());
        // The smaller declared size decides: "abcdef" going from size 10 to size 4 becomes "abcd",
        // while growing from 4 to 10 adds only zeros.
        const size_t limit = std::min(StoredWidth(type, sourceSize), StoredWidth(type, targetSize));
        WriteText(value, text.substr(0, platform::Utf8PrefixLength(text, limit)));
    } else {
        WriteBytes(value, source.data(),
                   std::min(StoredWidth(type, sourceSize), StoredWidth(type, targetSize)));
    }
}

}  // namespace

bool ConvertFieldValue(FieldType sourceType, int sourceSize, [[maybe_unused]] int sourceDecimals,
                       Buffer value, int targetDecimals, int targetSize, FieldType targetType,
                       const platform::FormatSettings& fs) {
    // Values of one fixed-size type are already in their final form, so the buffer stays untouched
    // and the answer is true.
    if (sourceType == targetType) {
        if (sourceType == fldString || IsBytesType(sourceType))
            ConvertWithinType(sourceType, sourceSize, value, targetSize);
        return true;
    }
    // For these sources true means only that the buffer was left as it was, whatever the target
    // type; no conversion takes place.
    if (sourceType == fldBlob || sourceType == fldRaw4 || sourceType == fldRaw10) return true;
    SourceBytes source;
    // The copy comes before the clearing because value is both input and output. Starting from
    // zeros lets the helpers write only their own bytes, with no remains of a longer source behind
    // them.
    std::copy(value.begin(), value.end(), source.begin());
    std::fill(value.begin(), value.end(), 0);
    bool converted = false;
    // A conversion error thrown by the platform routines counts the same as a refused pair. Other
    // exceptions pass through to the caller, with the buffer already cleared of the source value.
    try {
        converted = ConvertDifferentTypes(sourceType, sourceSize, source, value, targetDecimals,
                                          targetSize, targetType, fs);
    } catch (const platform::EConvertError&) {
        converted = false;
    }
    // Removes anything a helper wrote before it failed. The source value is gone as well, so a
    // caller that wants it after a failure must keep its own copy.
    if (!converted) std::fill(value.begin(), value.end(), 0);
    return converted;
}

}  // namespace koralind::engine
