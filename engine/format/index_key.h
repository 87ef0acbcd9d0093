#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"
#include "engine/format/index_key_order.h"

namespace koralind::engine {

// The table's language as keys see it: the collation of string parts and the lowest and highest
// character a collated string part is padded with.
struct TKeyLanguage {
    std::uint16_t LanguageId = 0;
    std::uint16_t SortId = 0;
    std::uint8_t LowestCharacter = 0x00;
    std::uint8_t HighestCharacter = 0xFF;
};

// Everything about one index's keys, decoded once from its descriptor and the table's fields:
// the key fields with their places in the key, the key length, the key order, the encoding of a
// record into a key and the padding of a partial key into a bound. The cursor keeps one per
// index; trees and walkers take their order from it.
class TIndexKey {
public:
    // One key field: the table's field, where its part starts in the key and how many bytes it
    // takes there (null flag + stored size, cut at the key length).
    struct TPart {
        TFieldDescriptor Field;
        int At = 0;
        int Size = 0;
        // A descending field of an ascending index: inverted (language 0) or compared in
        // reverse; inside a descending index the whole index already runs backwards.
        bool Reversed = false;
    };

    // The key of the index in slot index (kSysDeletedIndex: status byte and record id).
    // Answers -errHeaderCorrupt for a key length or compression no tree can have, or a key field
    // number that names no field of the table.
    int Build(int index, const TIndexDescriptor& descriptor,
              std::span<const TFieldDescriptor> fields, const TKeyLanguage& language);

    int Index() const { return index_; }
    const TIndexDescriptor& Descriptor() const { return descriptor_; }
    int Length() const { return length_; }
    // The key fields that have a part in the key (none for "Sys Deleted").
    int FieldCount() const { return static_cast<int>(parts_.size()); }
    const TPart& Part(int i) const { return parts_[static_cast<std::size_t>(i)]; }
    const TIndexKeyOrder& Order() const { return order_; }
    int Compare(const std::uint8_t* a, const std::uint8_t* b, int n) const {
        return order_.Compare(a, b, n);
    }

    // The key of a record buffer (Length() bytes).
    void Encode(const std::uint8_t* record, std::uint8_t* key) const;
    // Fills the key from byte from on with the lowest (or highest) bytes the order knows, so
    // that a partial key becomes the first (last) key that begins like it.
    void Pad(std::uint8_t* key, int from, bool high) const;
    // The key bytes of the first fieldCount fields, plus the null flag and partialBytes of the
    // field after them.
    int ComparedLength(int fieldCount, int partialBytes) const;

private:
    int index_ = 0;
    TIndexDescriptor descriptor_;
    int length_ = 0;
    bool bytewise_ = true;  // language 0 and "Sys Deleted": 0x00 and 0xFF are the extremes
    TKeyLanguage language_;
    std::vector<TPart> parts_;
    TIndexKeyOrder order_;
};

}  // namespace koralind::engine
