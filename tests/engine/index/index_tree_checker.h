#pragma once

// A full consistency check of index trees, for the tests of the B-tree, the page cache, the
// repair and the table: it reads every page through the file's cache and reports each fault it
// finds as one line.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/index_file.h"

namespace koralind::engine::test {

struct TIndexTreeContents {
    std::vector<std::vector<std::uint8_t>> Keys;  // in tree order
    std::vector<std::int32_t> Records;
};

// Checks one index's tree: page types (roots 0 or 3, others 1 or 2), keys in strictly rising
// key order within and across pages, every branch entry's key equal to its child's lowest key
// and its record count equal to the entries below it, all leaves at one depth, each level's
// previous and next links chaining its pages left to right, and every page but the root filled
// to at least half its capacity (compressed leaves excepted). Empty when the tree is sound;
// contents receives the leaf entries in order.
std::vector<std::string> CheckIndexTree(TIndexFile& file, int index,
                                        TIndexTreeContents* contents = nullptr);

// Checks the trees of the primary, secondary and "Sys Deleted" slots, walks every free-page
// chain, and verifies that every page of the file belongs to exactly one tree or chain (with
// allowLeakedPages, pages that belong to none are not reported).
std::vector<std::string> CheckIndexFile(TIndexFile& file, bool allowLeakedPages = false);

}  // namespace koralind::engine::test
