#include "engine/io/differing_runs.h"

#include <bit>
#include <cstring>

namespace koralind::engine {

// Eight bytes at a time: the lowest set bit of the words' difference names the first byte that
// differs in memory order on a little-endian machine.
std::size_t FirstDifference(std::span<const std::uint8_t> before,
                            std::span<const std::uint8_t> after, std::size_t from) {
    static_assert(std::endian::native == std::endian::little);
    const std::size_t size = before.size();
    std::size_t at = from;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, before.data() + at, sizeof a);
        std::memcpy(&b, after.data() + at, sizeof b);
        if (a != b) return at + static_cast<std::size_t>(std::countr_zero(a ^ b)) / 8;
    }
    while (at < size && before[at] == after[at]) ++at;
    return at;
}

}  // namespace koralind::engine
