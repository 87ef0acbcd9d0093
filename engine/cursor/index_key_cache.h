#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/format/index_format.h"
#include "engine/format/index_key.h"

namespace koralind::engine {

class TDataTable;

// The key objects of a table's indexes as one cursor uses them: each is decoded from the index
// header on first use and kept while the index file's descriptors stay the same (a header taken
// over from another process, or an index defined or removed, makes them be decoded again). A
// holder of a key keeps it alive across such a change, so a walker or tree made from it stays
// sound for its own life.
class TIndexKeyCache {
public:
    using TKeyPtr = std::shared_ptr<const TIndexKey>;

    // The table and its language; forgets every key.
    void Reset(TDataTable* table, const TKeyLanguage& language);
    // The key of the index in slot index; 8961 (with the index file's name) for a descriptor no
    // key can be made of.
    const TKeyPtr& Get(int index);
    // A key of a descriptor that is not (or not yet) the one of its slot.
    TKeyPtr Make(int index, const TIndexDescriptor& descriptor) const;
    const TKeyLanguage& Language() const { return language_; }

private:
    TDataTable* table_ = nullptr;
    TKeyLanguage language_;
    std::uint64_t generation_ = 0;
    std::array<TKeyPtr, kIndexSlotCount> keys_;
};

}  // namespace koralind::engine
