#include "engine/base/heap_trim_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace koralind::engine {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

struct TrimStep {
    std::int64_t heldMiB;
    bool releasedAsWhole;  // told by the caller that released a working set, not a compaction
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
        const bool trims =
            each.releasedAsWhole ? rule.TrimsAfterRelease(held) : rule.TrimsAt(held);
        EXPECT_EQ(trims, each.trims) << "step " << step << ", " << each.heldMiB << " MiB held";
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeapTrimRuleTest,
    ::testing::Values(
        // A large table closing: compactions on its way down wait, and one trim follows the
        // fall, at its end or at the first compaction once it has ended.
        TrimRuleCase{"FallTrimmedOnceAtItsEnd",
                     {{800, false, false},
                      {600, false, false},
                      {300, false, false},
                      {40, false, false},
                      {40, false, true},
                      {60, false, false},
                      {45, false, false}}},
        TrimRuleCase{"ReleaseAsWholeTrimsAtOnce",
                     {{800, false, false},
                      {500, false, false},
                      {100, true, true},
                      {100, false, false},
                      {90, true, false}}},
        // Falls too small to be worth faulting the pages in again are kept.
        TrimRuleCase{"SmallOrShallowFallsKept",
                     {{6, false, false},
                      {1, true, false},
                      {100, false, false},
                      {80, true, false},
                      {80, false, false},
                      {75, true, true}}},
        // The mark is the peak since the last trim, so a rise and a new fall count from it.
        TrimRuleCase{"MarkFollowsThePeakAfterATrim",
                     {{400, false, false},
                      {100, true, true},
                      {300, false, false},
                      {230, true, false},
                      {220, true, true}}}),
    [](const ::testing::TestParamInfo<TrimRuleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace koralind::engine
