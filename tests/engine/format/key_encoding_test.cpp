/*
 * Checks that field values become key bytes which memcmp sorts the way the values themselves sort.
 * Fixed examples pin the bytes of the single encoders and of ValueToKey, and random pairs then
 * compare key order with value order for a range of field types. ValueToKey expects the caller to
 * have set the null flag in front of the value, 0 for null and 1 for a value, and a descending
 * part inverts that flag together with the value. Descriptors go through SetStoredSize first,
 * because buffers and keys are sized from its result.
 */
#include "engine/format/key_encoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/base/bcd.h"
#include "engine/base/byte_order.h"
#include "engine_error_code.h"

namespace koralind::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The filler 0xEE shows up in the comparison if an encoder leaves a byte unwritten.
template <typename Encoder, typename Value>
Bytes EncodedKey(Encoder encoder, Value value, std::size_t size) {
    Bytes key(size, 0xEE);
    encoder(value, key);
    return key;
}

TEST(KeyEncodingTest, IntegersAreBigEndianWithTheSignFlipped) {
    struct Case {
        std::int32_t value;
        Bytes key;
    };
    // Flipping the sign bit moves negative numbers below the positive ones: -1 turns from FF FF FF
    // FF into 7F FF FF FF, just under 0 at 80 00 00 00. The high byte comes first because memcmp
    // decides on the first difference.
    const Case cases[] = {
        {-2, {0x7F, 0xFF, 0xFF, 0xFE}},         {-1, {0x7F, 0xFF, 0xFF, 0xFF}},
        {0, {0x80, 0x00, 0x00, 0x00}},          {1, {0x80, 0x00, 0x00, 0x01}},
        {INT32_MIN, {0x00, 0x00, 0x00, 0x00}},  {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x12345678, {0x92, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodedKey(IntegerToKey, c.value, 4), c.key) << c.value;
}

TEST(KeyEncodingTest, SixteenAndSixtyFourBitForms) {
    EXPECT_EQ(EncodedKey(SmallIntToKey, std::int16_t{-1}, 2), (Bytes{0x7F, 0xFF}));
    EXPECT_EQ(EncodedKey(SmallIntToKey, std::int16_t{0x1234}, 2), (Bytes{0x92, 0x34}));
    EXPECT_EQ(EncodedKey(SmallIntToKey, std::int16_t{INT16_MIN}, 2), (Bytes{0x00, 0x00}));
    // Words have no sign, so their bytes are just put in big-endian order.
    EXPECT_EQ(EncodedKey(WordToKey, std::uint16_t{0x1234}, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(EncodedKey(WordToKey, std::uint16_t{0xFFFF}, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(EncodedKey(Int64ToKey, std::int64_t{-1}, 8),
              (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(EncodedKey(Int64ToKey, std::int64_t{52}, 8),
              (Bytes{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34}));
}

TEST(KeyEncodingTest, FloatsSetTheSignOrInvertEverything) {
    struct Case {
        double value;
        Bytes key;
    };
    // 1.0 is 3F F0 ... and gains the sign bit, giving BF F0. -1.0 is BF F0 ... and is inverted to
    // 40 0F FF ..., so that larger magnitudes sort lower. Both zeros must give the same key,
    // though inverting the bits of -0.0 would give 7F FF ....
    const Case cases[] = {
        {-1.0, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1.0, {0xBF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {2.0, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {-2.0, {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0.0, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {-0.0, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodedKey(FloatToKey, c.value, 8), c.key) << c.value;
}

TEST(KeyEncodingTest, EncodersRefuseAShortDestination) {
    // One byte short of what an integer needs.
    Bytes key(3);
    EXPECT_EQ(test::CodeOf([&] { IntegerToKey(1, key); }), errHeaderCorrupt);
}

TEST(KeyEncodingTest, BcdKeyOrdersItsStoredValue) {
    std::int64_t stored = 0;
    // The stored number is digits * 10 + scale, here 5 * 10 + 2. A negative value negates the
    // whole number, which keeps the order.
    ASSERT_TRUE(TryFloatToBCD(2, 0.05, stored));
    EXPECT_EQ(stored, 52);  // digits 5, scale 2
    ASSERT_TRUE(TryFloatToBCD(2, -0.05, stored));
    EXPECT_EQ(stored, -52);

    TFieldDescriptor field;
    field.FieldType = fldBCD;
    field.Decimals = 2;
    SetStoredSize(field);
    Bytes value(8);
    // -52 ends in CC. As a key it is a big-endian 64-bit integer with its sign flipped, so the
    // first value byte is 7F.
    PutI64(value, 0, -52);
    Bytes key(9, 0);
    key[0] = 1;
    ValueToKey(field, value, key, 0, 0, false, false);
    EXPECT_EQ(key, (Bytes{0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xCC}));
}

TFieldDescriptor StringField(std::uint8_t size) {
    TFieldDescriptor field;
    field.FieldType = fldString;
    field.Size = size;
    SetStoredSize(field);
    return field;
}

Bytes StringKey(const TFieldDescriptor& field, const Bytes& value, std::uint16_t language,
                bool descending, bool caseInsensitive) {
    // The stored size includes the terminator, so a field of 5 characters gives a key of 1 + 6
    // bytes. The filler proves that the tail is cleared and not merely skipped.
    Bytes key(1 + field.StoredSize, 0xEE);
    key[0] = 1;
    ValueToKey(field, value, key, 0, language, descending, caseInsensitive);
    return key;
}

TEST(KeyEncodingTest, StringKeys) {
    const TFieldDescriptor field = StringField(5);
    const Bytes stale{'a', 'B', 0, 'x', 'y', 'z'};  // bytes after the terminator left behind
    const Bytes full{'a', 'b', 'c', 'd', 'e', 0};
    struct Case {
        const char* name;
        // A reference to one of the two values above, which outlive the table.
        const Bytes& value;
        std::uint16_t language;
        bool descending;
        bool caseInsensitive;
        Bytes key;
    };
    // Without a language a descending key is inverted: 'a' 0x61 becomes 0x9E, the zero fill
    // becomes 0xFF and the flag 0xFE, while the last byte stays 0. With a language the bytes are
    // not inverted, so they do not carry the direction.
    const Case cases[] = {
        {"stale tail is zero-filled", stale, 0, false, false, {1, 'a', 'B', 0, 0, 0, 0}},
        {"case-insensitive", stale, 0, false, true, {1, 'A', 'B', 0, 0, 0, 0}},
        {"descending leaves the terminator",
         stale,
         0,
         true,
         false,
         {0xFE, 0x9E, 0xBD, 0xFF, 0xFF, 0xFF, 0x00}},
        {"descending with a language stays ascending",
         stale,
         0x0409,
         true,
         false,
         {1, 'a', 'B', 0, 0, 0, 0}},
        {"full value", full, 0, false, false, {1, 'a', 'b', 'c', 'd', 'e', 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringKey(field, c.value, c.language, c.descending, c.caseInsensitive), c.key)
            << c.name;
}

TEST(KeyEncodingTest, DescendingIntegerInvertsNullFlagAndValue) {
    TFieldDescriptor field;
    field.FieldType = fldInteger;
    SetStoredSize(field);
    Bytes value(4);
    PutI32(value, 0, 1);
    Bytes key(5);
    key[0] = 1;
    ValueToKey(field, value, key, 0, 0, true, false);
    // 1 is 80 00 00 01 as an ascending key; inverted it ends in FE, and the flag 1 becomes FE as
    // well.
    EXPECT_EQ(key, (Bytes{0xFE, 0x7F, 0xFF, 0xFF, 0xFE}));
}

TEST(KeyEncodingTest, OtherTypesKeepTheirBytes) {
    TFieldDescriptor field;
    field.FieldType = fldBytes;
    field.Size = 3;
    SetStoredSize(field);
    // Unsorted bytes, so that a reversal or a flipped sign bit would be noticed.
    const Bytes value{0x03, 0x01, 0x02};
    Bytes key(4);
    key[0] = 1;
    ValueToKey(field, value, key, 0, 0, false, false);
    EXPECT_EQ(key, (Bytes{1, 0x03, 0x01, 0x02}));
}

// For random pairs of values, the keys' byte order (memcmp) is the values' order, reversed for
// descending parts, with equal values giving equal keys.
struct OrderCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t size;
    // Draws two values, stores them in a and b, and answers their order: -1, 0 or 1.
    std::function<int(std::mt19937_64&, Bytes& a, Bytes& b)> draw;
};

template <typename T>
int Order(T a, T b) {
    // Uses nothing but <, so 0.0 and -0.0 count as equal, as their keys must.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int DrawInt32(std::mt19937_64& rng, Bytes& a, Bytes& b) {
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    // About one pair in eight repeats the value, because two free draws would hardly ever be
    // equal.
    const std::int32_t x = any(rng), y = rng() % 8 == 0 ? x : any(rng);
    PutI32(a, 0, x);
    PutI32(b, 0, y);
    return Order(x, y);
}

double DrawDouble(std::mt19937_64& rng) {
    switch (rng() % 4) {
        case 0:
            return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
        case 1:
            // Multiples of 0.5 from -5 to 5, few enough to collide now and then.
            return static_cast<double>(static_cast<std::int64_t>(rng() % 21) - 10) * 0.5;
        case 2:
            return rng() % 2 ? 0.0 : -0.0;
        default: {
            // Arbitrary bit patterns also reach infinities and very small numbers. NaN is replaced
            // because it has no place in an order.
            const double x = std::bit_cast<double>(rng());
            return std::isnan(x) ? 1.0 : x;
        }
    }
}

int DrawFloat(std::mt19937_64& rng, Bytes& a, Bytes& b) {
    const double x = DrawDouble(rng), y = DrawDouble(rng);
    PutF64(a, 0, x);
    PutF64(b, 0, y);
    return Order(x, y);
}

// Answers the stored form and hands back the plain digits for the expected order. All draws share
// scale 2, so comparing digits is enough: -5 is stored as -52 and 5 as 52.
std::int64_t DrawBcd(std::mt19937_64& rng, std::int64_t& digits) {
    digits = std::uniform_int_distribution<std::int64_t>(-1'000'000'000'000'000,
                                                         1'000'000'000'000'000)(rng);
    // Shrinks some draws to at most 99 either way, which makes small and equal values likely.
    if (rng() % 4 == 0) digits %= 100;
    const std::int64_t magnitude = (digits < 0 ? -digits : digits) * 10 + 2;
    return digits < 0 ? -magnitude : magnitude;
}

int DrawBcdPair(std::mt19937_64& rng, Bytes& a, Bytes& b) {
    std::int64_t x = 0, y = 0;
    PutI64(a, 0, DrawBcd(rng, x));
    PutI64(b, 0, DrawBcd(rng, y));
    return Order(x, y);
}

int DrawString(std::mt19937_64& rng, Bytes& a, Bytes& b) {
    auto draw = [&rng](Bytes& value) {
        // The buffers are reused between draws, so leftovers of a longer text must go.
        std::fill(value.begin(), value.end(), 0);
        // At least one character, and at most one less than the buffer, which keeps the
        // terminator.
        const std::size_t length = 1 + rng() % (value.size() - 1);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            // A small alphabet makes common prefixes likely; 0x80..0xFF checks unsigned order.
            const std::uint8_t pool[] = {'a', 'b', 'c', 'Z', 0x7F, 0x80, 0xC3, 0xFF};
            text.push_back(static_cast<char>(pool[rng() % sizeof(pool)]));
        }
        std::memcpy(value.data(), text.data(), text.size());
        return text;
    };
    const std::string x = draw(a), y = draw(b);
    return Order(x, y);  // char_traits<char> compares as unsigned char
}

// Put is a template argument, so one function serves signed and unsigned 16-bit fields. The draw
// is made in int, which holds both ranges.
template <typename T, void (*Put)(std::span<std::uint8_t>, std::size_t, T)>
int DrawSmall(std::mt19937_64& rng, Bytes& a, Bytes& b) {
    std::uniform_int_distribution<int> any(std::numeric_limits<T>::min(),
                                           std::numeric_limits<T>::max());
    const T x = static_cast<T>(any(rng)), y = static_cast<T>(any(rng));
    Put(a, 0, x);
    Put(b, 0, y);
    return Order(x, y);
}

int Sign(int value) {
    // memcmp promises just the sign of its result, so it is reduced to -1, 0 or 1 before it is
    // compared with the expected order.
    return (value > 0) - (value < 0);
}

TEST(KeyEncodingTest, KeyOrderIsValueOrder) {
    const OrderCase cases[] = {
        {"date", fldDate, 0, DrawInt32},
        {"integer", fldInteger, 0, DrawInt32},
        {"time", fldTime, 0, DrawInt32},
        {"small integer", fldSmallInt, 0, DrawSmall<std::int16_t, PutI16>},
        {"word", fldWord, 0, DrawSmall<std::uint16_t, PutU16>},
        {"boolean", fldBoolean, 0, DrawSmall<std::uint16_t, PutU16>},
        {"float", fldFloat, 0, DrawFloat},
        {"timestamp", fldTimestamp, 0, DrawFloat},
        {"bcd", fldBCD, 0, DrawBcdPair},
        {"string", fldString, 6, DrawString},
    };
    std::mt19937_64 rng(20800);
    for (const OrderCase& c : cases) {
        TFieldDescriptor field;
        field.FieldType = c.type;
        field.Size = c.size;
        SetStoredSize(field);
        Bytes a(field.StoredSize), b(field.StoredSize);
        Bytes keyA(1 + field.StoredSize), keyB(1 + field.StoredSize);
        for (int i = 0; i < 2000; ++i) {
            const int expected = c.draw(rng, a, b);
            for (const bool descending : {false, true}) {
                // Has to be set again for each direction, since the descending run inverts the
                // flag in place.
                keyA[0] = keyB[0] = 1;
                ValueToKey(field, a, keyA, 0, 0, descending, false);
                ValueToKey(field, b, keyB, 0, 0, descending, false);
                const int actual = Sign(std::memcmp(keyA.data(), keyB.data(), keyA.size()));
                // Stops at the first mismatch; the message names the type, direction and draw, and
                // the fixed seed repeats them.
                ASSERT_EQ(actual, descending ? -expected : expected)
                    << c.name << (descending ? " descending" : " ascending") << " draw " << i;
            }
        }
    }
}

TEST(KeyEncodingTest, NullSortsFirstAscendingAndLastDescending) {
    TFieldDescriptor field;
    field.FieldType = fldInteger;
    SetStoredSize(field);
    Bytes zero(4, 0), minimum(4);
    // The smallest integer encodes as four zero bytes, so nothing but the flag can put null before
    // it.
    PutI32(minimum, 0, INT32_MIN);
    for (const bool descending : {false, true}) {
        Bytes nullKey(5), valueKey(5);
        nullKey[0] = 0;
        valueKey[0] = 1;
        ValueToKey(field, zero, nullKey, 0, 0, descending, false);
        ValueToKey(field, minimum, valueKey, 0, 0, descending, false);
        const int order = std::memcmp(nullKey.data(), valueKey.data(), 5);
        // Ascending, flag 0 is below 1. Descending, the flags are inverted to FF and FE, which
        // puts null last.
        EXPECT_EQ(order < 0, !descending);
    }
}

}  // namespace
}  // namespace koralind::engine
