#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/format/index_key_order.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

// Builds an empty index's B-tree bottom up from its entries given in ascending key order: each
// level is written left to right, a page at a time, and a page's lowest key, offset and record
// count go up to the level above as it fills. The tree is the one TIndexTree describes: leaves
// and branches chained per level, branch entries holding their child's lowest key and record
// count, every page but the root at least half full (compressed leaves, filled by bytes,
// excepted). Pages are filled to capacity, so a tree built this way takes fewer pages than one
// grown by inserts.
//
// Only the last two pages of each level stay pinned: the last is balanced with the one before
// it when the entries run out.
class TIndexTreeLoader {
public:
    // The index must have no tree yet.
    TIndexTreeLoader(TIndexFile& file, TDataCursor* cursor, int index);
    ~TIndexTreeLoader();
    TIndexTreeLoader(const TIndexTreeLoader&) = delete;
    TIndexTreeLoader& operator=(const TIndexTreeLoader&) = delete;

    // key holds the index's key length; keys must rise strictly in the index's order.
    void Add(const std::uint8_t* key, std::int32_t recordNumber);
    // Closes every level and makes the top page the index's root. Nothing is built when no
    // entry was added.
    void Finish();

private:
    struct Level;

    void Append(std::size_t depth, const std::uint8_t* key, std::int32_t pointer,
                std::int32_t recordCount);
    void StartPage(Level& level, std::size_t depth);
    void Announce(std::size_t depth, TPage* page);
    void BalanceLastPages(Level& level);
    void FinishLevel(std::size_t depth);

    TIndexFile& file_;
    TDataCursor* cursor_;
    int index_;
    std::vector<std::unique_ptr<Level>> levels_;
};

}  // namespace koralind::engine
