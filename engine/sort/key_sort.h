#pragma once

#include <cstdint>
#include <vector>

#include "engine/format/index_key_order.h"

namespace koralind::engine {

// The positions 0 .. count-1 of count keys of length bytes each, stored one after the other,
// in the order's ascending order; equal keys keep their positions' order. An index build takes
// its keys in physical order, so equal keys come out by record number, as the tree wants them;
// a sort of rows takes the keys of its rows.
//
// A bytewise order (a table without a language, "Sys Deleted") sorts the keys' first eight
// bytes as unsigned integers with a radix sort, and compares bytes past them only among keys
// those eight bytes do not tell apart; a collated order compares whole keys.
std::vector<std::uint32_t> SortKeyPositions(const std::uint8_t* keys, std::size_t count, int length,
                                            const TIndexKeyOrder& order);

}  // namespace koralind::engine
