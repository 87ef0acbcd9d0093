/*
 * Builds composite index keys from table fields, encodes raw records with them and checks how the
 * resulting bytes compare. Data runs from a Row through Record, which lays out the raw record,
 * into Encode, and the encoded bytes go to Compare. A key has to be built from a descriptor, the
 * field list and a language before it can encode or compare, so the tests obtain theirs from
 * Built. Further tests cover the padding of partial keys, the number of bytes a partial key
 * compares, and descriptors that Build refuses.
 */
#include "engine/format/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "engine/format/record_layout.h"
#include "engine/lang/language_support.h"
#include "engine/lang/language_table.h"

namespace koralind::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kTextSize = 10;
constexpr std::uint16_t kNameAt = kFirstFieldOffset;
// A flag byte precedes the text of a field, so a field takes kTextSize + 1 = 11 bytes in the
// record, as it does in the key.
constexpr std::uint16_t kCityAt = kNameAt + kTextSize + 1;
constexpr std::size_t kKeyRecordSize = kCityAt + kTextSize + 1;
const std::uint16_t kKeyGerman = MakeLangID(0x07, 0x01);

TFieldDescriptor TextField(std::uint16_t number, std::uint16_t offset) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldType = fldString;
    // One less than the stored size, which leaves room for the terminator: 9 characters in 10
    // bytes.
    field.Size = kTextSize - 1;
    field.StoredSize = kTextSize;
    field.Offset = offset;
    return field;
}

const std::vector<TFieldDescriptor> kKeyFields = {TextField(1, kNameAt), TextField(2, kCityAt)};

struct Row {
    std::string name;
    std::string city;
    std::int32_t id;
};

// The zero fill supplies the terminators. The copies below check no length, so a name or city must
// stay within 9 characters.
Bytes Record(const Row& row, std::uint8_t status = kRecordActive) {
    Bytes record(kKeyRecordSize, 0);
    record[kRecordStatusOffset] = status;
    PutI32(record, kRecordIdOffset, row.id);
    record[kNameAt] = kValueFlag;
    std::memcpy(record.data() + kNameAt + 1, row.name.data(), row.name.size());
    record[kCityAt] = kValueFlag;
    std::memcpy(record.data() + kCityAt + 1, row.city.data(), row.city.size());
    return record;
}

// Name ascending, city descending (a reversed field of an ascending index).
TIndexDescriptor NameCity(bool unique) {
    TIndexDescriptor descriptor;
    descriptor.Unique = unique;
    // The two fields take 22 bytes; a non-unique key is longer by the record id, which tells rows
    // with equal fields apart.
    descriptor.KeyLength = 2 * (kTextSize + 1) + (unique ? 0 : kLogicalIdKeySize);
    descriptor.FieldCount = 2;
    descriptor.FieldNumbers = {1, 2};
    // Positions count from 0 and field numbers from 1, so position 1 is field 2.
    descriptor.FieldDescending[1] = true;
    return descriptor;
}

TKeyLanguage Language(std::uint16_t languageId) {
    TLanguageCharMap bounds{};
    GetLanguageCharMap(languageId, 0, bounds);
    return {languageId, 0, bounds[0], bounds[255]};
}

TIndexKey Built(int index, const TIndexDescriptor& descriptor, std::uint16_t languageId) {
    TIndexKey key;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(key.Build(index, descriptor, kKeyFields, Language(languageId)), 0);
    return key;
}

Bytes Encoded(const TIndexKey& key, const Row& row) {
    // The non-zero filler keeps Encode from profiting from a destination that happens to be
    // cleared.
    Bytes bytes(static_cast<std::size_t>(key.Length()), 0xAA);
    key.Encode(Record(row).data(), bytes.data());
    return bytes;
}

// The ids of the rows in the order their keys sort.
std::vector<std::int32_t> KeyOrder(const TIndexKey& key, std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        // Both temporaries live until the end of the full expression, so the pointers stay valid
        // during the comparison.
        return key.Compare(Encoded(key, a).data(), Encoded(key, b).data(), key.Length()) < 0;
    });
    std::vector<std::int32_t> ids;
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}

TEST(IndexKey, RecordsEncodeInTheOrderOfTheirFieldsAndLanguage) {
    const std::vector<Row> rows = {{"abc", "x", 1}, {"ABD", "y", 2}, {"abc", "z", 3}};
    // Without a language bytes decide ("ABD" before "abc"); the city runs backwards.
    EXPECT_EQ(KeyOrder(Built(1, NameCity(false), 0), rows), (std::vector<std::int32_t>{2, 3, 1}));
    // In German the letters decide before their case, so both "abc" rows precede "ABD", and "z"
    // still comes before "x" because the city runs backwards here too.
    EXPECT_EQ(KeyOrder(Built(1, NameCity(false), kKeyGerman), rows),
              (std::vector<std::int32_t>{3, 1, 2}));
}

TEST(IndexKey, OnlyANonUniqueKeyEndsWithTheRecordId) {
    const Row first{"abc", "x", 1};
    const Row second{"abc", "x", 2};
    for (const bool unique : {false, true}) {
        const TIndexKey key = Built(1, NameCity(unique), kKeyGerman);
        const int order =
            key.Compare(Encoded(key, first).data(), Encoded(key, second).data(), key.Length());
        // The rows differ in their id alone: a unique key cannot see that and answers 0, a
        // non-unique one finds 1 before 2.
        EXPECT_EQ(order, unique ? 0 : -1) << unique;
    }
}

TEST(IndexKey, SysDeletedKeysOrderByStatusThenId) {
    TIndexDescriptor descriptor;
    descriptor.KeyLength = kSysDeletedKeyLength;
    descriptor.Unique = true;
    const TIndexKey key = Built(kSysDeletedIndex, descriptor, kKeyGerman);
    // The descriptor names no fields; the key is made of the record's status and id instead.
    EXPECT_EQ(key.FieldCount(), 0);
    const auto encoded = [&](std::uint8_t status, std::int32_t id) {
        Bytes bytes(kSysDeletedKeyLength, 0);
        key.Encode(Record({"", "", id}, status).data(), bytes.data());
        return bytes;
    };
    const auto compare = [&](const Bytes& a, const Bytes& b) {
        return key.Compare(a.data(), b.data(), kSysDeletedKeyLength);
    };
    EXPECT_EQ(compare(encoded(kRecordActive, 3), encoded(kRecordActive, 300)), -1);
    // The status outranks the id: active record 300 comes before deleted record 3.
    EXPECT_EQ(compare(encoded(kRecordActive, 300), encoded(kRecordDeleted, 3)), -1);
}

// A partial key padded low and high brackets exactly the keys that begin like it, in a collated
// language as without one, whatever direction the padded field runs.
TEST(IndexKey, PaddingBracketsTheKeysThatBeginLikeThePartialKey) {
    const std::vector<Row> rows = {{"aa", "m", 1},  {"abc", "a", 2}, {"abc", "zz", 3},
                                   {"abz", "m", 4}, {"ac", "m", 5},  {"b", "a", 6}};
    for (const std::uint16_t language : {std::uint16_t{0}, kKeyGerman}) {
        const TIndexKey key = Built(1, NameCity(false), language);
        Bytes low(static_cast<std::size_t>(key.Length()), 0);
        low[0] = kValueFlag;
        low[1] = 'a';
        low[2] = 'b';
        Bytes high = low;
        // No whole field and two characters of the next one: its flag byte plus "ab" makes 3
        // bytes. Pad fills what follows them, once for each end of the range.
        const int compared = key.ComparedLength(0, 2);
        EXPECT_EQ(compared, 3);
        key.Pad(low.data(), compared, false);
        key.Pad(high.data(), compared, true);
        std::vector<std::int32_t> inside;
        for (const Row& row : rows) {
            const Bytes encoded = Encoded(key, row);
            // Both ends are inclusive. "aa" falls below the range, "ac" and "b" above it.
            if (key.Compare(low.data(), encoded.data(), key.Length()) <= 0 &&
                key.Compare(encoded.data(), high.data(), key.Length()) <= 0)
                inside.push_back(row.id);
        }
        EXPECT_EQ(inside, (std::vector<std::int32_t>{2, 3, 4})) << language;
    }
}

TEST(IndexKey, ComparedLengthCountsWholeFieldsAndThePartialOne) {
    const TIndexKey key = Built(1, NameCity(false), 0);
    EXPECT_EQ(key.ComparedLength(1, 0), kTextSize + 1);
    // One whole field of 11 bytes, then the flag byte and 4 characters of the second field.
    EXPECT_EQ(key.ComparedLength(1, 4), kTextSize + 1 + 5);
    // Never beyond the key.
    EXPECT_EQ(key.ComparedLength(2, 9), key.Length());
}

TEST(IndexKey, DescriptorsNoKeyCanBeMadeOfAreRefused) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to a plain function pointer.
        void (*damage)(TIndexDescriptor&);
    };
    const Case cases[] = {
        {"key length 0", [](TIndexDescriptor& d) { d.KeyLength = 0; }},
        {"key length beyond the limit", [](TIndexDescriptor& d) { d.KeyLength = 600; }},
        {"field number beyond the table's", [](TIndexDescriptor& d) { d.FieldNumbers[1] = 3; }},
        {"field number 0", [](TIndexDescriptor& d) { d.FieldNumbers[0] = 0; }},
    };
    for (const Case& c : cases) {
        for (const std::uint16_t language : {std::uint16_t{0}, kKeyGerman}) {
            // A fresh descriptor for each run, so that exactly one defect is present when Build
            // refuses it.
            TIndexDescriptor descriptor = NameCity(false);
            c.damage(descriptor);
            TIndexKey key;
            EXPECT_EQ(key.Build(1, descriptor, kKeyFields, Language(language)), -errHeaderCorrupt)
                << c.name << " " << language;
        }
    }
}

}  // namespace
}  // namespace koralind::engine
