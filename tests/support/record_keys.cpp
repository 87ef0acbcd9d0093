/*
 * Builds index keys from record images and inserts them straight into an index tree. A key holds a
 * flag byte and the stored value for each field, followed by the record's logical id when the
 * index is not unique. KeyLengthFor and RecordKey must agree on that layout, while the index of
 * deleted records has a form of its own: status byte, then id.
 */
#include "record_keys.h"

#include "engine/base/byte_order.h"
#include "engine/format/field_types.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree.h"

namespace koralind::engine::test {

std::uint16_t KeyLengthFor(std::span<const std::uint16_t> fieldNumbers,
                           std::span<const TFieldDescriptor> fields, bool unique) {
    int length = unique ? 0 : kLogicalIdKeySize;
    // Field numbers start at 1. Stored sizes of 4 and 20 add 5 + 21 = 26 bytes, the extra byte of
    // each being its flag.
    for (std::uint16_t number : fieldNumbers) length += fields[number - 1].StoredSize + 1;
    return static_cast<std::uint16_t>(length);
}

std::vector<std::uint8_t> RecordKey(const TDataTable& table, const TIndexDescriptor& index,
                                    int slot, const std::uint8_t* record) {
    std::vector<std::uint8_t> key(index.KeyLength, 0);
    const std::int32_t id = GetI32({record, kFirstFieldOffset}, kRecordIdOffset);
    if (slot == kSysDeletedIndex) {
        key[0] = record[kRecordStatusOffset];
        IntegerToKey(id, {key.data() + 1, 4});
        return key;
    }
    const auto fields = table.TableFields();
    std::size_t at = 0;
    for (int i = 0; i < index.FieldCount; ++i) {
        const TFieldDescriptor& field = fields[index.FieldNumbers[i] - 1];
        const bool autoInc = IsAutoIncField(field);
        // An auto-increment field takes its value from the record id in the header, so it is
        // marked as having a value.
        key[at] = autoInc ? kValueFlag : record[field.Offset];
        const std::uint8_t* value = autoInc ? record + kRecordIdOffset : record + field.Offset + 1;
        ValueToKey(field, {value, field.StoredSize}, {key.data() + at, field.StoredSize + 1u},
                   table.SortID(), table.LanguageID(),
                   index.FieldDescending[i] && !index.Descending, index.CaseInsensitive);
        at += field.StoredSize + 1u;
    }
    // The id fills the last four bytes and keeps the keys of records with equal field values
    // apart.
    if (!index.Unique) IntegerToKey(id, {key.data() + key.size() - 4, 4});
    return key;
}

void InsertRecordKey(TDataTable& table, int slot, const std::uint8_t* record, std::int32_t number) {
    TIndexFile& file = table.IndexFile();
    const std::vector<std::uint8_t> key = RecordKey(table, file.Descriptor(slot), slot, record);
    TIndexTree tree(file, nullptr, slot);
    tree.Insert(key.data(), number);
}

}  // namespace koralind::engine::test
