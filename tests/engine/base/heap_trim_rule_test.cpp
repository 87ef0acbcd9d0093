#include "engine/base/heap_trim_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace koralind::engine {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

struct TrimStep {
    std::int64_t heldMiB;
    bool noteOnly;  // told while a working set is being released: no trim wanted then
    bool trims;
};

struct TrimRuleCase {
    const char* name;
    std::vector<TrimStep> steps;
};

class HeapTrimRuleTest : public ::testing::TestWithParam<TrimRuleCase> {};

TEST_P(HeapTrimRuleTest, TrimsOnlyWhereTheRuleSays) {
    THeapTrimRule rule;
    int step = 0;
    for (const TrimStep& each : GetParam().steps) {
        const std::int64_t held = each.heldMiB * kMiB;
        bool trims = false;
        if (each.noteOnly)
            rule.Note(held);
        else
            trims = rule.TrimsAt(held);
        EXPECT_EQ(trims, each.trims) << "step " << step << ", " << each.heldMiB << " MiB held";
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeapTrimRuleTest,
    ::testing::Values(
        // A large table closing: the compactions on its way down are only noted, and the one
        // trim at the end gives back the whole fall.
        TrimRuleCase{"ReleaseTrimmedOnceAtItsEnd",
                     {{800, false, false},
                      {900, true, false},
                      {300, true, false},
                      {40, true, false},
                      {40, false, true},
                      {32, false, false}}},
        // Elsewhere each fall of a quarter from the peak is given back as it comes.
        TrimRuleCase{"QuarterFallsTrimmedAsTheyCome",
                     {{400, false, false},
                      {310, false, false},
                      {300, false, true},
                      {230, false, false},
                      {225, false, true}}},
        // Falls too small to be worth faulting the pages in again are kept.
        TrimRuleCase{"SmallOrShallowFallsKept",
                     {{6, false, false},
                      {1, false, false},
                      {100, false, false},
                      {80, false, false},
                      {75, false, true}}},
        // The mark is the peak since the last trim, a noted one included.
        TrimRuleCase{"MarkFollowsThePeakAfterATrim",
                     {{400, false, false},
                      {100, false, true},
                      {300, true, false},
                      {230, false, false},
                      {220, false, true}}}),
    [](const ::testing::TestParamInfo<TrimRuleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace koralind::engine
