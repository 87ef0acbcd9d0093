// The sort of fixed-length keys (an index build's, a row sort's), checked against a stable sort by
// the index's own key order over key sets chosen to reach every branch: keys shorter than the
// eight-byte prefix, keys equal in their first eight or sixteen bytes, duplicates, NULL parts, 0xFF
// bytes, descending indexes, and a collated order.

#include "engine/sort/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/format/field_types.h"

namespace koralind::engine {
namespace {

// What the index's order says, equal keys by position: the order every build must produce.
std::vector<std::uint32_t> ReferenceOrder(const std::vector<std::uint8_t>& keys, int length,
                                          const TIndexKeyOrder& order) {
    std::vector<std::uint32_t> positions(keys.size() / static_cast<std::size_t>(length));
    std::iota(positions.begin(), positions.end(), std::uint32_t{0});
    const auto key = [&](std::uint32_t at) { return keys.data() + at * length; };
    std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        return order.Compare(key(a), key(b), length) < 0;
    });
    return positions;
}

struct TKeySet {
    const char* Name;
    int Length;
    // Bytes drawn for every key from a few values, so that equal keys and equal prefixes abound;
    // bytes before Varied are one constant (a shared prefix), the last Varied bytes drawn.
    int Varied;
    std::vector<std::uint8_t> Values;
    int Count;
    // The last IdBytes bytes hold the key's number, big-endian, as a non-unique index's record
    // id: rising with the position (Falling: sinking), in place of drawn bytes.
    int IdBytes = 0;
    bool Falling = false;
};

std::vector<std::uint8_t> MakeKeys(const TKeySet& set, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, set.Values.size() - 1);
    std::vector<std::uint8_t> keys(static_cast<std::size_t>(set.Count * set.Length), 0x41);
    for (int k = 0; k < set.Count; ++k) {
        for (int b = set.Length - set.Varied; b < set.Length; ++b)
            keys[static_cast<std::size_t>(k * set.Length + b)] = set.Values[pick(random)];
        const int id = set.Falling ? set.Count - k : k;
        for (int b = 0; b < set.IdBytes; ++b) {
            keys[static_cast<std::size_t>((k + 1) * set.Length - 1 - b)] =
                static_cast<std::uint8_t>(id >> (8 * b));
        }
    }
    return keys;
}

TIndexKeyOrder BytewiseOrder(bool descending) {
    TIndexDescriptor descriptor;
    descriptor.Descending = descending;
    TIndexKeyOrder order;
    EXPECT_EQ(order.Build(1, descriptor, {}, 0, 0), 0);
    return order;
}

const std::vector<TKeySet> kKeySets = {
    {"short keys, many equal", 3, 3, {0x00, 0x01, 0xFF}, 500},
    {"eight bytes exactly", 8, 8, {0x00, 0x7F, 0x80, 0xFF}, 500},
    {"equal first eight bytes", 13, 5, {0x00, 0x01, 0xFE, 0xFF}, 700},
    {"equal first sixteen bytes", 24, 8, {0x00, 0xFF}, 700},
    {"a null flag, then text", 21, 21, {0x00, 0x01, 'a', 'b'}, 900},
    {"one key", 10, 10, {0x05}, 1},
    {"all keys equal", 12, 12, {0x33}, 300},
    {"two drawn bytes, then a rising id", 25, 6, {0x00, 'B', 'C'}, 900, 4},
    {"two drawn bytes, then a sinking id", 25, 6, {0x00, 'B', 'C'}, 900, 4, true},
    {"one drawn byte, then an id that rises and wraps", 21, 2, {0x00, 0x01}, 700, 1},
};

class IndexKeySortTest : public ::testing::TestWithParam<bool> {};

TEST_P(IndexKeySortTest, BytewiseKeysComeOutInTheIndexOrderEqualKeysByPosition) {
    const bool descending = GetParam();
    const TIndexKeyOrder order = BytewiseOrder(descending);
    std::uint32_t seed = 1;
    for (const TKeySet& set : kKeySets) {
        const std::vector<std::uint8_t> keys = MakeKeys(set, seed++);
        EXPECT_EQ(
            SortKeyPositions(keys.data(), static_cast<std::size_t>(set.Count), set.Length, order),
            ReferenceOrder(keys, set.Length, order))
            << set.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(AscendingAndDescending, IndexKeySortTest, ::testing::Bool());

TEST(IndexKeySortCollatedTest, StringKeysFollowTheLanguageNotTheBytes) {
    // German (Standard): "a" < "B" < "b" < "c" though 'B' < 'a' < 'b' < 'c' as bytes.
    constexpr std::uint16_t kGerman = 0x0407;
    TFieldDescriptor field;
    field.FieldType = fldString;
    field.StoredSize = 4;
    TIndexDescriptor descriptor;
    descriptor.FieldCount = 1;
    descriptor.FieldNumbers[0] = 1;
    for (bool descending : {false, true}) {
        descriptor.Descending = descending;
        TIndexKeyOrder order;
        ASSERT_EQ(order.Build(1, descriptor, std::span(&field, 1), kGerman, 0), 0);
        ASSERT_FALSE(order.Bytewise());
        constexpr int kLength = 5;
        std::vector<std::uint8_t> keys;
        for (const char* text : {"b", "B", "c", "a", "", "b", "ab"}) {
            std::uint8_t key[kLength] = {};
            key[0] = *text == '\0' ? 0 : 1;  // an empty text is stored as NULL
            std::copy(text, text + std::char_traits<char>::length(text), key + 1);
            keys.insert(keys.end(), key, key + kLength);
        }
        EXPECT_EQ(SortKeyPositions(keys.data(), keys.size() / kLength, kLength, order),
                  ReferenceOrder(keys, kLength, order))
            << (descending ? "descending" : "ascending");
    }
}

TEST(IndexKeySortEmptyTest, NoKeysGiveNoPositions) {
    EXPECT_TRUE(SortKeyPositions(nullptr, 0, 8, BytewiseOrder(false)).empty());
}

}  // namespace
}  // namespace koralind::engine
