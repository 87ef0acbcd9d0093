/*
 * Checks the per-language byte maps, in which the index is a rank in the sort order and the value
 * is the byte holding that rank. The maps are tested as permutations, as cached results and under
 * concurrent use. The last test joins them to string comparison: padding a prefix with a map's
 * first or last entry must give bounds that enclose the listed texts starting with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/lang/char_map_cache.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

struct LanguageSort {
    std::uint16_t language;
    std::uint16_t sort;
};

// 0x0407 appears with sorts 0 and 1, because a map depends on the pair and not on the language
// alone.
const LanguageSort kPairs[] = {{0x0409, 0}, {0x0407, 0}, {0x0407, 1}, {0x040A, 0},
                               {0x041F, 0}, {0x0419, 0}, {0x0401, 0}, {0x041E, 0}};

TEST(LanguageCharMap, LanguageZeroIsTheIdentity) {
    TLanguageCharMap map{};
    GetLanguageCharMap(0, 0, map);
    for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map[i], i);
}

TEST(LanguageCharMap, EveryMapIsAPermutationWithFixedEnds) {
    for (const LanguageSort& pair : kPairs) {
        TLanguageCharMap map{};
        GetLanguageCharMap(pair.language, pair.sort, map);
        std::vector<std::uint8_t> sorted(map.begin(), map.end());
        std::sort(sorted.begin(), sorted.end());
        // After sorting, equal values would be neighbours. With byte entries and an index up to
        // 255, no repeat means each of the 256 values occurs exactly once.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_EQ(map[0], 0x00) << pair.language;
        EXPECT_EQ(map[255], 0xFF) << pair.language;
        // Finds the rank of a byte by searching for its value, the inverse of indexing the map.
        const auto at = [&](char c) { return std::find(map.begin(), map.end(), c) - map.begin(); };
        EXPECT_LT(at('a'), at('b')) << pair.language;
        EXPECT_LT(at('9'), at('a')) << pair.language;
    }
}

TEST(LanguageCharMap, RepeatedRequestsGiveTheCachedMap) {
    TLanguageCharMap first{};
    TLanguageCharMap second{};
    GetLanguageCharMap(0x0407, 1, first);
    GetLanguageCharMap(0x0407, 1, second);
    EXPECT_EQ(first, second);
    // Two equal answers could both be wrong in the same way, so the result is also held against a
    // map built directly.
    EXPECT_EQ(first, TLanguageCharMapsList::BuildCharMap(0x0407, 1));
}

TEST(LanguageCharMap, ThreadsComparingAndBuildingAtOnceAgree) {
    // No other test in this file asks for 0x0405, so these threads may be the ones that build its
    // map.
    constexpr int kThreads = 4;
    // Sized before the threads start: each thread writes only its own element, and the vectors
    // never reallocate, so the test needs no lock.
    std::vector<TLanguageCharMap> maps(kThreads);
    std::vector<int> orders(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            GetLanguageCharMap(0x0405, 0, maps[static_cast<size_t>(i)]);
            orders[static_cast<size_t>(i)] =
                CompareStringsByLanguage(0x0405, 0, "chata", true, 0, "hrad");
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 1; i < kThreads; ++i) EXPECT_EQ(maps[static_cast<size_t>(i)], maps[0]);
    // Czech sorts "ch" after "h".
    for (int order : orders) EXPECT_EQ(order, 1);
}

// A key range bound: the prefix, padded with one map entry to the stored size, then the zero
// terminator.
std::string PaddedBound(std::string_view prefix, size_t storedSize, std::uint8_t pad) {
    std::string bound(prefix);
    // For "Mu", size 12 and pad 0xFF this gives the two prefix bytes and ten 0xFF bytes. A prefix
    // longer than the stored size would be cut, so callers keep it shorter.
    bound.resize(storedSize, static_cast<char>(pad));
    return bound;
}

TEST(LanguageCharMap, PaddedBoundsBracketEveryTextWithThePrefix) {
    constexpr size_t kStoredSize = 12;
    const std::string_view prefix = "Mu";
    // Besides plain letters, the texts hold a control byte, characters of two to four bytes and
    // the ill-formed 0xFF, since a bound must hold for whatever follows the prefix.
    const std::string_view stored[] = {"Mu",
                                       "Mu ",
                                       "Mu\x01",
                                       "Mua",
                                       "Muzzzzzzzzz",
                                       "MU",
                                       "Mu\xC3\xBF",
                                       "Mu\xEF\xBF\xBD",
                                       "Mu\xF0\x9F\x98\x80",
                                       "Mu\xE4\xB8\xAD\xE6\x96\x87",
                                       "Mu\xFF\xFF",
                                       "Mu~~~",
                                       "Mu\xC3\x9F"};
    for (const LanguageSort& pair : kPairs) {
        TLanguageCharMap map{};
        GetLanguageCharMap(pair.language, pair.sort, map);
        const std::string low = PaddedBound(prefix, kStoredSize, map[0]);
        const std::string high = PaddedBound(prefix, kStoredSize, map[255]);
        for (std::string_view text : stored) {
            // A longer text would be compared only in part, and the bounds would then prove less.
            ASSERT_LE(text.size(), kStoredSize);
            EXPECT_LE(
                CompareStringsByLanguage(pair.language, pair.sort, low, false, kStoredSize, text),
                0)
                << pair.language << " " << text;
            EXPECT_GE(
                CompareStringsByLanguage(pair.language, pair.sort, high, false, kStoredSize, text),
                0)
                << pair.language << " " << text;
        }
    }
}

}  // namespace
}  // namespace koralind::engine
