/*
 * Turns a record into the fixed-length byte key of one index, and works out how much of a key a
 * search compares. Build must succeed first: it lays the key out as consecutive field parts, and
 * the other methods follow that layout. A non-unique key ends with the record id. "Sys Deleted"
 * has no parts, as its key comes from the record's status byte and id.
 */
#include "engine/format/index_key.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "engine/format/index_page_format.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {
namespace {

std::int32_t RecordId(const std::uint8_t* record) {
    return GetI32({record, kFirstFieldOffset}, kRecordIdOffset);
}

}  // namespace

// After a negative result the object must not be used, since a bad field number is found only
// after some parts are in place. Fields of 20 and 4 stored bytes give parts at 0 (21 bytes) and 21
// (5 bytes).
int TIndexKey::Build(int index, const TIndexDescriptor& descriptor,
                     std::span<const TFieldDescriptor> fields, const TKeyLanguage& language) {
    const TIndexShape shape{descriptor.KeyLength, descriptor.Unique, descriptor.Compression};
    if (!shape.IsValid()) return -errHeaderCorrupt;
    if (int status = order_.Build(index, descriptor, fields, language.LanguageId, language.SortId);
        status < 0)
        return status;
    index_ = index;
    descriptor_ = descriptor;
    length_ = descriptor.KeyLength;
    language_ = language;
    bytewise_ = language.LanguageId == 0 || index == kSysDeletedIndex;
    parts_.clear();
    if (index == kSysDeletedIndex) return 0;
    // The cap keeps a damaged FieldCount from reading past the descriptor's 16 places.
    const int fieldCount = std::min<int>(descriptor.FieldCount, kMaxIndexFields);
    int at = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const std::uint16_t number = descriptor.FieldNumbers[i];
        if (number < 1 || number > fields.size()) return -errHeaderCorrupt;
        TPart part;
        part.Field = fields[number - 1];
        part.At = at;
        part.Size = part.Field.StoredSize + 1;
        part.Reversed = descriptor.FieldDescending[i] && !descriptor.Descending;
        at += part.Size;
        parts_.push_back(std::move(part));
    }
    return 0;
}

// The caller's buffer must hold length_ bytes. All of them are zeroed first, so bytes that no part
// writes have a fixed value.
void TIndexKey::Encode(const std::uint8_t* record, std::uint8_t* key) const {
    if (length_ <= 0) return;
    std::memset(key, 0, static_cast<std::size_t>(length_));
    if (index_ == kSysDeletedIndex) {
        key[0] = record[kRecordStatusOffset];
        IntegerToKey(RecordId(record), {key + 1, kLogicalIdKeySize});
        return;
    }
    for (const TPart& part : parts_) {
        // A part that would pass the key length ends the loop, which protects the buffer when the
        // stored length is shorter than the fields need.
        if (part.At + part.Size > length_) break;
        const TFieldDescriptor& field = part.Field;
        // An auto-increment field takes its value from the record id, so its flag byte is set here
        // instead of being read from the record.
        const bool autoInc = IsAutoIncField(field);
        std::uint8_t* target = key + part.At;
        target[0] = autoInc ? kValueFlag : record[field.Offset];
        const std::uint8_t* value = autoInc ? record + kRecordIdOffset : record + field.Offset + 1;
        ValueToKey(field, {value, field.StoredSize}, {target, static_cast<std::size_t>(part.Size)},
                   language_.SortId, language_.LanguageId, part.Reversed,
                   descriptor_.CaseInsensitive);
    }
    // The id fills the last four bytes, 26..29 of a 30-byte key, and keeps records with equal
    // field values apart.
    if (!descriptor_.Unique && length_ >= kLogicalIdKeySize)
        IntegerToKey(RecordId(record), {key + length_ - kLogicalIdKeySize, kLogicalIdKeySize});
}

// A collated string part takes the language's lowest or highest character; a reversed field
// compares the other way round, so it takes the other extreme.
void TIndexKey::Pad(std::uint8_t* key, int from, bool high) const {
    // Nothing is left to fill at or past the end; a negative start fills the whole key.
    if (from >= length_) return;
    from = std::max(from, 0);
    const auto fill = [&](int start, int end, std::uint8_t byte) {
        std::memset(key + start, byte, static_cast<std::size_t>(end - start));
    };
    const std::uint8_t lowByte = 0x00;
    const std::uint8_t highByte = 0xFF;
    if (bytewise_) {
        fill(from, length_, high ? highByte : lowByte);
        return;
    }
    int at = 0;
    for (const TPart& part : parts_) {
        const int end = std::min(at + part.Size, length_);
        if (end > from) {
            const bool partHigh = high != part.Reversed;
            std::uint8_t byte = partHigh ? highByte : lowByte;
            if (part.Field.FieldType == fldString)
                byte = partHigh ? language_.HighestCharacter : language_.LowestCharacter;
            // When from falls inside a part, only the rest of that part is filled.
            fill(std::max(at, from), end, byte);
        }
        at = end;
    }
    // The record id behind the last part is never reversed.
    if (at < length_) fill(std::max(at, from), length_, high ? highByte : lowByte);
}

// A partial match adds its flag byte too: after a 5-byte first part, three bytes of the next field
// give 5 + 3 + 1 = 9.
int TIndexKey::ComparedLength(int fieldCount, int partialBytes) const {
    int length = 0;
    for (int i = 0; i < std::min(fieldCount, FieldCount()); ++i) length += Part(i).Size;
    if (partialBytes > 0) length += partialBytes + 1;
    return std::min(length, length_);
}

}  // namespace koralind::engine
