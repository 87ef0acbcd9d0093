/*
 * Checks a decimal number packed into one int64: the last digit gives the number of decimals, the
 * digits before it the scaled value, and the sign covers the whole. Case tables run through the
 * conversions from and to double and currency. The later tests swap the shared format settings,
 * which must not affect results, and go past the range, where the Try forms return false and the
 * others throw.
 */
#include "engine/base/bcd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/base/numeric_helpers.h"
#include "platform/convert_error.h"
#include "platform/format_settings.h"

namespace koralind::engine {
namespace {

// 12.5 with 2 decimals scales to 1250 and is stored as 1250 * 10 + 2 = 12502; with 0 decimals it
// rounds to 13, stored as 130.
TEST(BCD, FloatToStoredForm) {
    struct Case {
        int decimals;
        double x;
        std::int64_t expected;
    };
    const Case cases[] =
        {
            {2, 12.5, 12502},      {1, -12.5, -1251},
            {0, 12.5, 130},        {2, 0.05, 52},
            {2, 0.0, 2},           {2, -0.001, 2},  // a value rounding to zero has no sign
            {0, 0.0, 0},           {3, 1.2346, 12353},
            {9, 1.5, 15000000009}, {2, 2.345, 2342},  // rounds as RoundToScale does
        };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToBCD(c.decimals, c.x), c.expected) << c.decimals << " " << c.x;
}

TEST(BCD, StoredFormToFloat) {
    struct Case {
        std::int64_t bcd;
        double expected;
    };
    const Case cases[] = {
        {12502, 12.5}, {-1251, -12.5}, {52, 0.05},         {2, 0.0},
        {0, 0.0},      {130, 13.0},    {15000000009, 1.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(BCDToFloat(c.bcd), c.expected) << c.bcd;
    // Last digit 8, so eight decimals. INT64_MIN has no positive int64 counterpart, so its
    // magnitude cannot be had by plain negation.
    EXPECT_DOUBLE_EQ(BCDToFloat(INT64_MIN), -922337203685477580.0 / 1e8);
}

TEST(BCD, CurrencyRoundTrips) {
    struct Case {
        int decimals;
        std::int64_t currency;
        std::int64_t bcd;
    };
    // Currency counts ten-thousandths: 1'2350 is 1.235, which at 2 decimals rounds to 1.24 and is
    // stored as 1242.
    const Case cases[] = {
        {2, 12'5000, 12502}, {1, -12'5000, -1251},  {2, 1'2350, 1242},
        {0, 0, 0},           {6, 1'2345, 12345006},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurrencyToBCD(c.decimals, c.currency), c.bcd) << c.currency;
        std::int64_t back;
        // ASSERT ends the test here on failure, before the uninitialised back could be read.
        ASSERT_TRUE(TryBCDToCurrency(c.bcd, back));
        EXPECT_EQ(back, RoundCurrency(c.decimals, c.currency)) << c.bcd;
    }
}

TEST(BCD, LocalDecimalSeparatorDoesNotReachTheStoredForm) {
    platform::FormatSettings saved = platform::CurrentFormatSettings();
    platform::CurrentFormatSettings().DecimalSeparator = ",";
    platform::CurrentFormatSettings().ThousandSeparator = ".";
    EXPECT_EQ(FloatToBCD(2, 1234.5), 1234502);
    EXPECT_DOUBLE_EQ(BCDToFloat(1234502), 1234.5);
    EXPECT_EQ(BCDToCurrency(1234502), 1234'5000);
    platform::CurrentFormatSettings() = saved;
}

TEST(BCD, ValuesBeyondTheStoredRangeFailCleanly) {
    std::int64_t bcd = 99;
    EXPECT_FALSE(TryFloatToBCD(2, 1e17, bcd));
    // A failed conversion overwrites the 99 with 0.
    EXPECT_EQ(bcd, 0);
    EXPECT_FALSE(TryFloatToBCD(0, 1e30, bcd));
    EXPECT_FALSE(TryFloatToBCD(2, std::numeric_limits<double>::quiet_NaN(), bcd));
    EXPECT_FALSE(TryFloatToBCD(2, std::numeric_limits<double>::infinity(), bcd));
    // One digit holds the decimals, so only 0 to 9 can be stored.
    EXPECT_FALSE(TryFloatToBCD(10, 1.0, bcd));
    EXPECT_FALSE(TryFloatToBCD(-1, 1.0, bcd));
    EXPECT_FALSE(TryCurrencyToBCD(4, INT64_MAX, bcd));
    // 10^13 units are 10^9; nine decimals make 10^18 and the extra digit 10^19, above the int64
    // limit of about 9.2 * 10^18.
    EXPECT_FALSE(TryCurrencyToBCD(9, 1'000'000'000'0000, bcd));
    EXPECT_THROW(FloatToBCD(2, 1e17), platform::EConvertError);
    EXPECT_THROW(CurrencyToBCD(4, INT64_MAX), platform::EConvertError);

    // Fits the stored form, not a currency: 10^17 with no decimals.
    std::int64_t currency = 1;
    EXPECT_FALSE(TryBCDToCurrency(1'000'000'000'000'000'000, currency));
    EXPECT_EQ(currency, 0);
    EXPECT_THROW(BCDToCurrency(1'000'000'000'000'000'000), platform::EConvertError);
}

}  // namespace
}  // namespace koralind::engine
