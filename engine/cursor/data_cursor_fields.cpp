// Field values in record buffers: reading and writing them by the fields' rules, defaults of new
// records and the validation every insert and update runs first.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/base/bcd.h"
#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/convert_field_value.h"
#include "engine/format/record_layout.h"
#include "engine/format/value_text.h"
#include "engine/lang/language_support.h"
#include "engine/table/data_table.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "platform/utf8.h"

namespace koralind::engine {
namespace {

// A blob's stored value has two halves of four bytes. This one is what ReadField and WriteField
// exchange with callers, and the half after it is reached through GetBlobID and SetBlobID.
constexpr std::size_t kBlobFirstHalf = 4;

// The text a string field takes from a value: up to its terminator, cut to the field's size.
// Reading stops a few bytes past the size, which tell whether the cut falls inside a character.
std::string FieldText(const TFieldDescriptor& field, const std::uint8_t* value) {
    const auto* chars = reinterpret_cast<const char*>(value);
    std::string text(chars, strnlen(chars, field.Size + 4u));
    text.resize(platform::Utf8PrefixLength(text, field.Size));
    return text;
}

// Wraps a raw pointer for the Get and Put helpers. The size is taken on the caller's word, so it
// must not exceed what the pointer really covers.
std::span<std::uint8_t> Bytes(std::uint8_t* data, std::size_t size) {
    return {data, size};
}

std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    // The sizes are compared first because std::equal reads as many characters of word as text
    // has.
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               // Only text is upper-cased, so word must be given in capitals: "Date" matches
               // "DATE", but nothing matches "date". The cast is needed because toupper is
               // undefined for negative char values.
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

std::int32_t TodayDayNumber() {
    return static_cast<std::int32_t>(std::floor(platform::Date())) + platform::kDateDelta;
}

std::int32_t MillisecondsNow() {
    const double fraction = platform::Time() - std::floor(platform::Time());
    // Rounding can reach a full day: a fraction of 0.999999999 gives 86399999.9, which rounds to
    // 86400000. The clamp keeps it at 86399999, the last millisecond of the day.
    return std::clamp(static_cast<std::int32_t>(std::lround(fraction * platform::kMSecsPerDay)), 0,
                      platform::kMSecsPerDay - 1);
}

// A text in the stored form of the field's type, under the table language's format settings.
using TValueBuffer = std::array<std::uint8_t, kConvertBufferSize>;

bool TextToStored(const TFieldDescriptor& field, std::string_view text, TValueBuffer& value,
                  const TLanguageSettings& settings) {
    // With the buffer zeroed and at most kConvertBufferSize - 1 characters copied, the text always
    // ends in a terminator. Longer text is cut.
    value.fill(0);
    const std::size_t length = std::min(text.size(), kConvertBufferSize - 1);
    std::memcpy(value.data(), text.data(), length);
    // A string is already in its stored form here; other types are converted in place, the text in
    // the buffer being replaced by the value. A false result means the text does not fit the type.
    if (field.FieldType == fldString) return true;
    return ConvertFieldValue(fldString, static_cast<int>(length), 0, value, field.Decimals,
                             field.Size, static_cast<FieldType>(field.FieldType), settings);
}

// Wording for the error DefaultValue raises. Strings never get here, since TextToStored cannot
// fail for them, and a type without its own case is reported as an integer.
std::string_view TypeWord(std::uint8_t type) {
    switch (type) {
        case fldDate:
            return "date";
        case fldTime:
            return "time";
        case fldTimestamp:
            return "date and time";
        case fldFloat:
            return "floating point value";
        case fldBCD:
            return "currency value";
        default:
            return "integer value";
    }
}

// The default's stored value; false for a field that keeps its cleared value.
bool DefaultValue(const TFieldDescriptor& field, TValueBuffer& value,
                  const TLanguageSettings& settings) {
    const std::string_view text = field.DefaultValue;
    value.fill(0);
    switch (field.FieldType) {
        case fldBlob:
            return false;
        case fldBytes:
            // The default's text is not used for this type: the value is the zeroed buffer.
            return true;
        case fldBoolean:
            PutI16(value, 0, TextToBoolean(text) ? 1 : 0);
            return true;
        case fldDate:
            // The keyword is resolved each time a record is initialised, so it gives the current
            // day. Other text leaves the switch and is converted as a literal date; times and
            // timestamps work the same way.
            if (EqualsIgnoringCase(text, "DATE")) {
                PutI32(value, 0, TodayDayNumber());
                return true;
            }
            break;
        case fldTime:
            if (EqualsIgnoringCase(text, "TIME")) {
                PutI32(value, 0, MillisecondsNow());
                return true;
            }
            break;
        case fldTimestamp: {
            const bool now = EqualsIgnoringCase(text, "NOW");
            const bool today = EqualsIgnoringCase(text, "DATE");
            const bool time = EqualsIgnoringCase(text, "TIME");
            // A timestamp is stored as milliseconds, day number times milliseconds per day plus
            // time of day. On day 2 at 01:00, NOW gives 172800000 + 3600000 = 176400000, DATE
            // gives 172800000 (midnight), and TIME gives 3600000, which is day 0.
            if (now || today || time) {
                const double day = time ? 0.0 : static_cast<double>(TodayDayNumber());
                const double ms = today ? 0.0 : static_cast<double>(MillisecondsNow());
                PutF64(value, 0, day * platform::kMSecsPerDay + ms);
                return true;
            }
            break;
        }
        default:
            break;
    }
    // A default that cannot be converted raises here, so InitRecord fails rather than leaving the
    // field without its default.
    if (!TextToStored(field, text, value, settings))
        platform::RaiseInvalidText(text, TypeWord(field.FieldType));
    return true;
}

// -1, 0 or 1: the stored value against the limit's stored value.
template <class T>
int Order(T a, T b) {
    // Comparing instead of subtracting keeps the result right for integers far apart, whose
    // difference would overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Compares as scaled integers when both values fit the currency form, which avoids floating point
// rounding. If either does not fit, both are compared as floating point, so the two sides are
// never in different forms.
int CompareBCD(std::int64_t a, std::int64_t b) {
    std::int64_t left = 0;
    std::int64_t right = 0;
    if (TryBCDToCurrency(a, left) && TryBCDToCurrency(b, right)) return Order(left, right);
    return Order(BCDToFloat(a), BCDToFloat(b));
}

}  // namespace

// Field numbers mean different things in the two lists: the cursor's own fields, or the fields of
// the table's data file, counted from 1. RequireOpen comes first because table_ is used below.
const TFieldDescriptor& TDataCursor::FieldFor(std::uint16_t fieldNumber,
                                              bool useTableDescriptors) const {
    RequireOpen();
    if (!useTableDescriptors) return GetOwnFieldDesc(fieldNumber);
    const TDataFile& file = table_->DataFile();
    if (fieldNumber < 1 || fieldNumber > file.FieldCount())
        Raise(errInvalidField, std::to_string(fieldNumber));
    return file.GetFieldDescriptor(fieldNumber);
}

std::int32_t TDataCursor::GetRecordID(const std::uint8_t* record) {
    return GetI32(Bytes(record, kFirstFieldOffset), kRecordIdOffset);
}

void TDataCursor::SetRecordID(std::uint8_t* record, std::int32_t id) {
    PutI32(Bytes(record, kFirstFieldOffset), kRecordIdOffset, id);
}

// Shared by GetField, GetTableField and Validate. A caller that only needs the null state passes
// nullptr as value; otherwise value must have room for the field's stored size.
void TDataCursor::ReadField(const TFieldDescriptor& field, const std::uint8_t* record, bool& isNull,
                            std::uint8_t* value) const {
    // An autoincrement field has no value of its own: it is the record ID kept ahead of the
    // fields, and so never null.
    if (IsAutoIncField(field)) {
        isNull = false;
        if (value != nullptr) std::memcpy(value, record + kRecordIdOffset, 4);
        return;
    }
    // Each field starts with a flag byte at Offset, and its value follows at Offset + 1.
    const std::uint8_t* stored = record + field.Offset + 1;
    if (field.FieldType == fldBlob) {
        const std::int32_t first = GetI32(Bytes(stored, kBlobFirstHalf), 0);
        const TOpenBlobs::Blob* open = openBlobs_.NamedBy(first);
        // While a blob is open its buffer decides, because its size may have changed since the
        // flag was written. The flag counts only when no open blob goes by this number.
        isNull = open != nullptr ? open->Buffer->Size() == 0 : record[field.Offset] == kNullFlag;
        if (value != nullptr) std::memcpy(value, stored, kBlobFirstHalf);
        return;
    }
    isNull = record[field.Offset] == kNullFlag;
    if (value != nullptr) std::memcpy(value, stored, field.StoredSize);
}

void TDataCursor::GetField(std::uint16_t fieldNumber, const std::uint8_t* record, bool& isNull,
                           std::uint8_t* value) const {
    ReadField(FieldFor(fieldNumber, false), record, isNull, value);
}

void TDataCursor::GetTableField(std::uint16_t fieldNumber, const std::uint8_t* record, bool& isNull,
                                std::uint8_t* value) const {
    ReadField(FieldFor(fieldNumber, true), record, isNull, value);
}

// Counterpart of ReadField, used for cursor fields, table fields and defaults. It does not check
// Calculated or UTF-8; SetField does that before calling it.
void TDataCursor::WriteField(const TFieldDescriptor& field, std::uint8_t* record,
                             const std::uint8_t* value) {
    const bool autoInc = IsAutoIncField(field);
    std::uint8_t* stored = record + field.Offset + 1;
    if (value == nullptr) {
        // Writing null to an autoincrement field leaves the record ID as it is.
        if (autoInc) return;
        record[field.Offset] = kNullFlag;
        // The old value must be wiped along with setting the flag, because Validate compares the
        // stored bytes of null fields too.
        std::memset(stored, 0, field.StoredSize);
        return;
    }
    if (autoInc) {
        std::memcpy(record + kRecordIdOffset, value, 4);
        return;
    }
    switch (field.FieldType) {
        case fldString: {
            // Trailing spaces are dropped after the cut, so spaces exposed by it go as well: with
            // a size of 5, "ab   cd" is cut to "ab   " and stored as "ab".
            std::string text = FieldText(field, value);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (field.CaseConversion == ccUpperCase)
                text = UpperCaseByLanguage(languageId_, sortId_, text);
            if (field.CaseConversion == ccLowerCase)
                text = LowerCaseByLanguage(languageId_, sortId_, text);
            PutStringValue(Bytes(record, recordSize_), field, text);
            return;
        }
        case fldBlob: {
            std::memcpy(stored, value, kBlobFirstHalf);
            const std::int32_t first = GetI32(Bytes(stored, kBlobFirstHalf), 0);
            const TOpenBlobs::Blob* open = openBlobs_.NamedBy(first);
            // A negative number names an open blob, which has a value only if it is found and its
            // buffer is not empty. Otherwise any number but 0 counts as a value: 17 sets the value
            // flag, 0 the null flag.
            const bool hasValue =
                first < 0 ? open != nullptr && open->Buffer->Size() > 0 : first != 0;
            record[field.Offset] = hasValue ? kValueFlag : kNullFlag;
            return;
        }
        case fldBoolean:
            // Read unsigned, so that a true of -1 is stored as 1 too.
            PutI16(Bytes(stored, 2), 0,
                   GetU16(Bytes(value, 2), 0) == 0 ? std::int16_t{0} : std::int16_t{1});
            record[field.Offset] = kValueFlag;
            return;
        default:
            std::memcpy(stored, value, field.StoredSize);
            record[field.Offset] = kValueFlag;
            return;
    }
}

// Text handed in must be UTF-8: cut to the field, bytes of another encoding would be stored as
// characters no comparison, key or case mapping reads as they were meant. A result table takes
// the texts of its source tables as they are stored.
void TDataCursor::SetField(std::uint16_t fieldNumber, std::uint8_t* record, bool force,
                           const std::uint8_t* value) {
    const TFieldDescriptor& field = FieldFor(fieldNumber, false);
    // Writes to a calculated field are ignored without an error unless forced.
    if (field.Calculated && !force) return;
    // Only the part that fits the field is checked, so bad bytes beyond the cut do not matter. The
    // check precedes the write, so a refused text leaves the record unchanged.
    if (value != nullptr && field.FieldType == fldString && !resultTable_ &&
        !platform::IsUtf8Text(FieldText(field, value)))
        RaiseEngineError(errTextNotUtf8, tableName_, field.FieldName);
    WriteField(field, record, value);
}

void TDataCursor::SetTableField(std::uint16_t fieldNumber, std::uint8_t* record,
                                const std::uint8_t* value) {
    WriteField(FieldFor(fieldNumber, true), record, value);
}

std::int32_t TDataCursor::GetBlobID(std::uint16_t fieldNumber, const std::uint8_t* record,
                                    bool useTableDescriptors) const {
    const TFieldDescriptor& field = FieldFor(fieldNumber, useTableDescriptors);
    if (field.FieldType != fldBlob) Raise(errInvalidBlobField, field.FieldName);
    // With a field Offset of 20, the flag is at 20, the first half at 21 to 24 and the ID at 25 to
    // 28.
    return GetI32(Bytes(record + field.Offset + 1 + kBlobFirstHalf, 4), 0);
}

void TDataCursor::SetBlobID(std::uint16_t fieldNumber, std::uint8_t* record,
                            bool useTableDescriptors, std::int32_t id) {
    const TFieldDescriptor& field = FieldFor(fieldNumber, useTableDescriptors);
    if (field.FieldType != fldBlob) Raise(errInvalidBlobField, field.FieldName);
    // Only the ID changes. The null flag and the first half stay as WriteField left them.
    PutI32(Bytes(record + field.Offset + 1 + kBlobFirstHalf, 4), 0, id);
}

void TDataCursor::ClearRecord(std::uint8_t* record) const {
    RequireOpen();
    // This clears the whole buffer, including the record ID and the flag bytes.
    std::memset(record, 0, recordSize_);
}

void TDataCursor::InitRecord(std::uint8_t* record) {
    // Clearing must come first: ApplyDefaults writes only fields that have a default and would
    // otherwise leave old contents in the rest.
    ClearRecord(record);
    if (hasDefaults_) ApplyDefaults(record);
}

void TDataCursor::ApplyDefaults(std::uint8_t* record) {
    const TLanguageSettings& settings = LanguageSettings(languageId_, sortId_);
    const TDataFile& file = table_->DataFile();
    for (std::uint16_t number = 1; number <= file.FieldCount(); ++number) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(number);
        // HasRecordPlace keeps fields without room in the record buffer from being written through
        // their Offset.
        if (field.DefaultValue.empty() || !HasRecordPlace(field)) continue;
        TValueBuffer value{};
        if (!DefaultValue(field, value, settings)) continue;
        // Going through WriteField gives string defaults the same cutting, trimming and case
        // conversion as values set by callers.
        WriteField(field, record, value.data());
        if (field.FieldType == fldBytes) record[field.Offset] = kValueFlag;
    }
}

// Limits are compared with the stored value even when the field is null: a null value is
// stored as zeros.
void TDataCursor::Validate(const std::uint8_t* record) const {
    // Checks the table's fields in order and raises at the first one that breaks a rule, testing
    // Required, then the minimum, then the maximum.
    if (!hasValidation_) return;
    const TLanguageSettings& settings = LanguageSettings(languageId_, sortId_);
    const TDataFile& file = table_->DataFile();
    for (std::uint16_t number = 1; number <= file.FieldCount(); ++number) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(number);
        bool isNull = false;
        TValueBuffer stored{};
        ReadField(field, record, isNull, stored.data());
        if (field.Required && isNull)
            RaiseEngineError(errValueRequired, tableName_, field.FieldName);
        // Gives the order of the stored value against a limit, or nothing when there is no limit
        // to apply: its text is empty or does not convert, or the type has no ordering here, such
        // as blobs and booleans.
        const auto compare = [&](const std::string& limit) -> std::optional<int> {
            TValueBuffer bound{};
            if (limit.empty() || !TextToStored(field, limit, bound, settings)) return std::nullopt;
            switch (field.FieldType) {
                case fldString:
                    return CompareStringsByLanguage(
                        languageId_, sortId_, reinterpret_cast<const char*>(stored.data()), false,
                        0, reinterpret_cast<const char*>(bound.data()));
                case fldDate:
                case fldTime:
                case fldInteger:
                    return Order(GetI32(stored, 0), GetI32(bound, 0));
                case fldSmallInt:
                    return Order(GetI16(stored, 0), GetI16(bound, 0));
                case fldWord:
                    return Order(GetU16(stored, 0), GetU16(bound, 0));
                case fldFloat:
                case fldTimestamp:
                    return Order(GetF64(stored, 0), GetF64(bound, 0));
                case fldBCD:
                    return CompareBCD(GetI64(stored, 0), GetI64(bound, 0));
                default:
                    return std::nullopt;
            }
        };
        const std::optional<int> belowMinimum = compare(field.MinValue);
        // For a null integer that is not required, the stored 0 is compared: a minimum of 1
        // refuses it, while a minimum of 0 accepts it.
        if (belowMinimum && *belowMinimum < 0)
            RaiseEngineError(errBelowMinimum, tableName_, field.FieldName);
        const std::optional<int> aboveMaximum = compare(field.MaxValue);
        if (aboveMaximum && *aboveMaximum > 0)
            RaiseEngineError(errAboveMaximum, tableName_, field.FieldName);
    }
}

}  // namespace koralind::engine
