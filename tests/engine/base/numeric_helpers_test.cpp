#include "engine/base/numeric_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace koralind::engine {
namespace {

TEST(NumericHelpers, PowerOfMultipliesRepeatedly) {
    EXPECT_EQ(PowerOf(0, 7.0), 1.0);
    EXPECT_EQ(PowerOf(1, 7.0), 7.0);
    EXPECT_EQ(PowerOf(3, 2.0), 8.0);
    EXPECT_EQ(PowerOf(5, 0.0), 0.0);
    // The product of doubles, not the nearest double to the exact power.
    EXPECT_EQ(PowerOf(2, 0.1), 0.1 * 0.1);
    EXPECT_GT(PowerOf(2, 0.1), 0.01);
    EXPECT_EQ(TruncFloat(-2.7), -2.0);
    EXPECT_EQ(TruncFloat(2.7), 2.0);
}

TEST(NumericHelpers, RoundToScaleCases) {
    struct Case {
        int decimals;
        double x;
        double expected;
    };
    const Case cases[] = {
        {0, 2.5, 3.0},    {0, -2.5, -3.0},  {0, 2.4, 2.0},   {0, 0.0, 0.0},
        {2, 2.345, 2.34},  // the divisor 0.1 × 0.1 lies above 0.01
        {1, 0.26, 0.3},   {1, -0.26, -0.3}, {2, 1.005, 1.0}, {3, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundToScale(c.decimals, c.x), c.expected) << c.decimals << " " << c.x;
}

TEST(NumericHelpers, RoundCurrencyCases) {
    struct Case {
        int decimals;
        std::int64_t currency;
        std::int64_t expected;
    };
    const Case cases[] = {
        {2, 12'3450, 12'3500},
        {2, -12'3450, -12'3500},
        {2, 12'3449, 12'3400},
        {0, 2'5000, 3'0000},
        {0, -2'5000, -3'0000},
        {4, 1'2345, 1'2345},
        {6, 1'2345, 1'2345},
        {0, 0, 0},
        // Rounding away from zero here would leave the 64-bit range: the value rounds toward zero.
        {0, INT64_MAX, INT64_MAX - INT64_MAX % 10'000},
        {0, INT64_MIN, INT64_MIN - INT64_MIN % 10'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundCurrency(c.decimals, c.currency), c.expected)
            << c.decimals << " " << c.currency;
}

}  // namespace
}  // namespace koralind::engine
