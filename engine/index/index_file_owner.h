#pragma once

#include <cstdint>
#include <span>

#include "engine/format/field_descriptor.h"
#include "engine/io/table_file_owner.h"

namespace koralind::engine {

// What an index file needs of the shared table that owns it. A change another process made drops
// every cached page (TIndexFile::DiscardPages), and the caller starts over from the root.
class TIndexFileOwner : public virtual TTableFileOwner {
public:
    // The language and sort order the table's keys collate in.
    virtual std::uint16_t LanguageID() const = 0;
    virtual std::uint16_t SortID() const = 0;
    // The table's field descriptors, in field number order.
    virtual std::span<const TFieldDescriptor> TableFields() const = 0;
};

}  // namespace koralind::engine
