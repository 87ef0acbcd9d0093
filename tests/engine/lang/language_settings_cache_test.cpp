/*
 * Checks the cached lookup of language settings against the direct one. LanguageSettings must hold
 * the values that GetLanguageSettings writes into a caller's object, and must keep answering with
 * the same address for a pair, also when four threads ask together.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

TEST(LanguageSettingsCache, GivesEachPairsOwnSettingsAndKeepsThem) {
    // 0x0407 comes with sort 0 and sort 1, so pairs that differ only in the sort id are looked up
    // too.
    const struct {
        std::uint16_t language;
        std::uint16_t sort;
        const char* decimal;
    } cases[] = {{0, 0, "."}, {0x0407, 0, ","}, {0x0407, 1, ","}, {0x0409, 0, "."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TLanguageSettings direct;
        GetLanguageSettings(c.language, c.sort, direct);
        const TLanguageSettings& cached = LanguageSettings(c.language, c.sort);
        EXPECT_EQ(cached, direct);
        EXPECT_EQ(cached.DecimalSeparator, c.decimal);
        // Later pairs added to the cache leave a reference handed out where it was.
        EXPECT_EQ(&LanguageSettings(c.language, c.sort), &cached);
    }
}

TEST(LanguageSettingsCache, ThreadsAskingAtOnceGetOneEntry) {
    constexpr std::uint16_t kFrench = 0x040C;
    std::vector<std::future<const TLanguageSettings*>> asked;
    for (int thread = 0; thread < 4; ++thread) {
        asked.push_back(
            std::async(std::launch::async, [] { return &LanguageSettings(kFrench, 0); }));
    }
    // A std::future gives its result once, so the first address is kept and the loop starts at 1.
    const TLanguageSettings* first = asked.front().get();
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i].get(), first);
    EXPECT_EQ(first->DecimalSeparator, ",");
}

}  // namespace
}  // namespace koralind::engine
