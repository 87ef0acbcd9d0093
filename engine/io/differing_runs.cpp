#include "engine/io/differing_runs.h"

#include <bit>
#include <cstring>

namespace koralind::engine {

// Long equal stretches (a record or BLOB block rewritten for a few changed bytes) are passed over
// by the C library's compare, which takes many words a step; the stretch that differs is then
// looked at eight bytes at a time: the lowest set bit of the words' difference names the first
// byte that differs in memory order on a little-endian machine.
std::size_t FirstDifference(std::span<const std::uint8_t> before,
                            std::span<const std::uint8_t> after, std::size_t from) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::size_t kStretch = 256;
    const std::size_t size = before.size();
    std::size_t at = from;
    while (at + kStretch <= size &&
           std::memcmp(before.data() + at, after.data() + at, kStretch) == 0)
        at += kStretch;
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
