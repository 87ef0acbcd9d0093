#include "engine/sort/key_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

namespace koralind::engine {
namespace {

constexpr int kPrefixBytes = 8;

struct TKeyEntry {
    std::uint64_t Prefix;
    std::uint32_t Position;
};

// Up to eight key bytes from offset from on, as a big-endian integer padded with zero bytes:
// integers then order as the bytes do. Inverting every byte reverses that order.
std::uint64_t PrefixOf(const std::uint8_t* key, int length, int from, bool descending) {
    std::array<std::uint8_t, kPrefixBytes> bytes{};
    const int taken = std::clamp(length - from, 0, kPrefixBytes);
    if (taken > 0) std::memcpy(bytes.data(), key + from, static_cast<std::size_t>(taken));
    std::uint64_t value = 0;
    for (std::uint8_t byte : bytes) value = value << 8 | byte;
    return descending ? ~value : value;
}

// A stable least-significant-byte-first radix sort on the prefixes; a byte that every entry
// shares is passed over, so keys that differ in a few bytes take a few passes.
void RadixSortByPrefix(std::vector<TKeyEntry>& entries) {
    std::array<std::array<std::size_t, 256>, kPrefixBytes> counts{};
    for (const TKeyEntry& entry : entries) {
        for (int byte = 0; byte < kPrefixBytes; ++byte)
            ++counts[byte][(entry.Prefix >> (8 * byte)) & 0xFF];
    }
    std::vector<TKeyEntry> sorted(entries.size());
    for (int byte = 0; byte < kPrefixBytes; ++byte) {
        std::array<std::size_t, 256>& starts = counts[byte];
        if (std::find(starts.begin(), starts.end(), entries.size()) != starts.end()) continue;
        std::size_t next = 0;
        for (std::size_t& start : starts) next += std::exchange(start, next);
        for (const TKeyEntry& entry : entries)
            sorted[starts[(entry.Prefix >> (8 * byte)) & 0xFF]++] = entry;
        entries.swap(sorted);
    }
}

// Whether the entries' keys, compared from byte from to their end, already stand in the order's
// order (equal ones in any order: the entries keep theirs).
bool TailsInOrder(std::vector<TKeyEntry>::const_iterator begin,
                  std::vector<TKeyEntry>::const_iterator end, int from, const std::uint8_t* keys,
                  int length, bool descending) {
    const auto tail = [&](const TKeyEntry& entry) {
        return keys + static_cast<std::size_t>(entry.Position) * static_cast<std::size_t>(length) +
               from;
    };
    const auto count = static_cast<std::size_t>(length - from);
    for (auto entry = begin + 1; entry < end; ++entry) {
        const int compared = std::memcmp(tail(*(entry - 1)), tail(*entry), count);
        if (descending ? compared < 0 : compared > 0) return false;
    }
    return true;
}

// Each run of entries whose key bytes before offset from are equal, ordered by the next eight
// bytes, stably, and so on to the key's end. A run whose remaining bytes are already in order
// (the usual case past the first bytes: padding shared by all, then a record id that grows with
// the record number) costs one comparison of each entry with the one before it, however many
// bytes remain.
void SortRunsFrom(std::vector<TKeyEntry>::iterator begin, std::vector<TKeyEntry>::iterator end,
                  int from, const std::uint8_t* keys, int length, bool descending) {
    const auto byPrefix = [](const TKeyEntry& a, const TKeyEntry& b) {
        return a.Prefix < b.Prefix;
    };
    while (begin != end) {
        const auto runEnd = std::find_if(
            begin + 1, end, [&](const TKeyEntry& entry) { return entry.Prefix != begin->Prefix; });
        const int next = from + kPrefixBytes;
        if (runEnd - begin > 1 && next < length &&
            !TailsInOrder(begin, runEnd, next, keys, length, descending)) {
            for (auto entry = begin; entry != runEnd; ++entry) {
                const std::uint8_t* key = keys + static_cast<std::size_t>(entry->Position) *
                                                     static_cast<std::size_t>(length);
                entry->Prefix = PrefixOf(key, length, next, descending);
            }
            if (!std::is_sorted(begin, runEnd, byPrefix)) std::stable_sort(begin, runEnd, byPrefix);
            SortRunsFrom(begin, runEnd, next, keys, length, descending);
        }
        begin = runEnd;
    }
}

std::vector<std::uint32_t> SortBytewise(const std::uint8_t* keys, std::size_t count, int length,
                                        bool descending) {
    std::vector<TKeyEntry> entries(count);
    for (std::size_t at = 0; at < count; ++at) {
        entries[at] = {
            PrefixOf(keys + at * static_cast<std::size_t>(length), length, 0, descending),
            static_cast<std::uint32_t>(at)};
    }
    RadixSortByPrefix(entries);
    SortRunsFrom(entries.begin(), entries.end(), 0, keys, length, descending);
    std::vector<std::uint32_t> positions(count);
    for (std::size_t at = 0; at < count; ++at) positions[at] = entries[at].Position;
    return positions;
}

std::vector<std::uint32_t> SortCollated(const std::uint8_t* keys, std::size_t count, int length,
                                        const TIndexKeyOrder& order) {
    const auto key = [&](std::uint32_t at) {
        return keys + static_cast<std::size_t>(at) * static_cast<std::size_t>(length);
    };
    std::vector<std::uint32_t> positions(count);
    std::iota(positions.begin(), positions.end(), std::uint32_t{0});
    std::sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int compared = order.Compare(key(a), key(b), length);
        return compared != 0 ? compared < 0 : a < b;
    });
    return positions;
}

}  // namespace

std::vector<std::uint32_t> SortKeyPositions(const std::uint8_t* keys, std::size_t count, int length,
                                            const TIndexKeyOrder& order) {
    if (count == 0) return {};
    if (order.Bytewise()) return SortBytewise(keys, count, length, order.Descending());
    return SortCollated(keys, count, length, order);
}

}  // namespace koralind::engine
