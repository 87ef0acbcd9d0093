#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"

namespace koralind::engine {

// The order of the keys of one index, used by the tree's searches and by the cursor's key
// searches and ranges. Compare looks at the first n bytes of both keys, so a shorter n compares
// a partial key (a string field is then cut after the characters that fit).
//
// "Sys Deleted" and the indexes of a table without a language compare unsigned bytes: their key
// encoding already makes byte order the value order (descending fields inverted). Other languages
// compare field by field: a string field by its null flag and then its characters, collated for
// the table's language ignoring nonspacing marks; any other field by its bytes. A descending
// index, or a descending field, reverses the field's result.
class TIndexKeyOrder {
public:
    // Ascending unsigned bytes.
    TIndexKeyOrder() = default;

    // The order of the index in slot index. Answers -errHeaderCorrupt, and leaves the order
    // bytewise, when a key field number names no field of the table.
    int Build(int index, const TIndexDescriptor& descriptor,
              std::span<const TFieldDescriptor> fields, std::uint16_t languageId,
              std::uint16_t sortId);

    // -1, 0 or 1.
    int Compare(const std::uint8_t* a, const std::uint8_t* b, int n) const;
    // Whether Compare is the order of the unsigned bytes, reversed when Descending.
    bool Bytewise() const { return bytewise_; }
    bool Descending() const { return descending_; }

private:
    struct TKeyPart {
        int Size = 0;  // null flag + stored size
        bool IsString = false;
        bool Descending = false;
    };

    bool bytewise_ = true;
    bool descending_ = false;
    std::uint16_t languageId_ = 0;
    std::uint16_t sortId_ = 0;
    std::vector<TKeyPart> parts_;
};

}  // namespace koralind::engine
