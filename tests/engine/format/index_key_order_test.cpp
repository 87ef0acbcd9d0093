/*
 * Tests how TIndexKeyOrder compares two index keys. Build takes the slot number, its descriptor,
 * the table's fields, a language and a sort order, and returns 0 or a negative error code; Compare
 * then gives -1, 0 or 1 for the first n bytes of two keys. With language 0, or for the Sys Deleted
 * slot, plain bytes decide. Otherwise the keys are walked field by field and strings collate by
 * the language.
 */
#include "engine/format/index_key_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/lang/language_support.h"
#include "engine/lang/language_table.h"

namespace koralind::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

TFieldDescriptor OrderField(std::uint16_t number, std::uint8_t type, std::uint8_t storedSize) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldType = type;
    field.StoredSize = storedSize;
    return field;
}

// Name string (10 bytes stored) then a small integer: null flag + 10, null flag + 2.
const std::vector<TFieldDescriptor> kFields = {OrderField(1, fldString, 10),
                                               OrderField(2, fldSmallInt, 2)};
constexpr int kKeyLength = 11 + 3;
const std::uint16_t kGerman = MakeLangID(0x07, 0x01);

// The number goes into the last byte of its field, after a zero, so that byte order equals numeric
// order. A name may have at most the 10 stored bytes, since its length is not checked here.
Bytes OrderKey(const std::string& name, std::uint8_t number, bool nameNull = false) {
    Bytes key(kKeyLength, 0);
    key[0] = nameNull ? 0 : 1;
    std::memcpy(key.data() + 1, name.data(), name.size());
    key[11] = 1;
    key[13] = number;
    return key;
}

TIndexDescriptor Descriptor(bool descending = false, bool nameDescending = false) {
    TIndexDescriptor descriptor;
    descriptor.KeyLength = kKeyLength;
    descriptor.Descending = descending;
    descriptor.FieldCount = 2;
    descriptor.FieldNumbers = {1, 2};
    descriptor.FieldDescending[0] = nameDescending;
    return descriptor;
}

int Compare(const TIndexKeyOrder& order, const Bytes& a, const Bytes& b, int n = kKeyLength) {
    return order.Compare(a.data(), b.data(), n);
}

TEST(IndexKeyOrder, WithoutALanguageBytesDecide) {
    TIndexKeyOrder order;
    ASSERT_EQ(order.Build(1, Descriptor(), kFields, 0, 0), 0);
    // The letter u is 0x75 and the first byte of the encoded "ü" is 0xC3, so the bytes put Muller
    // first.
    EXPECT_EQ(Compare(order, OrderKey("Muller", 1), OrderKey("M\xC3\xBCller", 1)), -1);
    EXPECT_EQ(Compare(order, OrderKey("abc", 2), OrderKey("abc", 1)), 1);
    EXPECT_EQ(Compare(order, OrderKey("abc", 2), OrderKey("abc", 2)), 0);
    ASSERT_EQ(order.Build(1, Descriptor(true), kFields, 0, 0), 0);
    EXPECT_EQ(Compare(order, OrderKey("abc", 2), OrderKey("abc", 1)), -1);
}

TEST(IndexKeyOrder, SysDeletedComparesBytesWhateverTheLanguage) {
    TIndexDescriptor sysDeleted;
    sysDeleted.KeyLength = 5;
    TIndexKeyOrder order;
    ASSERT_EQ(order.Build(kSysDeletedIndex, sysDeleted, kFields, kGerman, 0), 0);
    // The first byte decides, 0 against 1, before the larger last byte of this key can count.
    const Bytes active = {0, 0, 0, 0, 9};
    const Bytes deleted = {1, 0, 0, 0, 1};
    EXPECT_EQ(order.Compare(active.data(), deleted.data(), 5), -1);
}

TEST(IndexKeyOrder, WithALanguageStringsCollateFieldByField) {
    struct Case {
        const char* what;
        TIndexDescriptor descriptor;
        std::uint16_t sort;
        Bytes a;
        Bytes b;
        int n;
        int expected;
    };
    // By bytes, a (0x61) would come after B (0x42); collated, apfel comes first. In phone-book
    // order "März" reads as Maerz, and e sorts before the f of Maf; with a plain a, r would meet f
    // and the result would turn round. In the partial case, 4 bytes are the null flag and Bir,
    // which Birne and Birke share.
    const std::vector<Case> cases = {
        {"accents alone do not count", Descriptor(), 0, OrderKey("M\xC3\xBCller", 1),
         OrderKey("Muller", 1), kKeyLength, 0},
        {"then the next field decides", Descriptor(), 0, OrderKey("M\xC3\xBCller", 1),
         OrderKey("Muller", 2), kKeyLength, -1},
        {"letters collate, not bytes", Descriptor(), 0, OrderKey("apfel", 1), OrderKey("Birne", 1),
         kKeyLength, -1},
        {"phone-book order reads a-umlaut as ae", Descriptor(), kGermanPhoneBookSortId,
         OrderKey("M\xC3\xA4rz", 1), OrderKey("Maf", 1), kKeyLength, -1},
        {"a null value sorts first", Descriptor(), 0, OrderKey("", 9, true), OrderKey("a", 1),
         kKeyLength, -1},
        {"a descending field reverses its own order", Descriptor(false, true), 0,
         OrderKey("apfel", 1), OrderKey("Birne", 1), kKeyLength, 1},
        {"but not the next field's", Descriptor(false, true), 0, OrderKey("apfel", 1),
         OrderKey("apfel", 2), kKeyLength, -1},
        {"a descending index reverses every field", Descriptor(true), 0, OrderKey("apfel", 1),
         OrderKey("apfel", 2), kKeyLength, 1},
        {"a partial key compares the characters that fit", Descriptor(), 0, OrderKey("Birne", 1),
         OrderKey("Birke", 1), 4, 0},
    };
    for (const Case& c : cases) {
        TIndexKeyOrder order;
        ASSERT_EQ(order.Build(1, c.descriptor, kFields, kGerman, c.sort), 0) << c.what;
        EXPECT_EQ(order.Compare(c.a.data(), c.b.data(), c.n), c.expected) << c.what;
        // Swapping the keys must flip the sign; an ordered index cannot be searched reliably with
        // a comparison that contradicts itself.
        EXPECT_EQ(order.Compare(c.b.data(), c.a.data(), c.n), -c.expected) << c.what;
    }
}

TEST(IndexKeyOrder, AFieldNumberBeyondTheTableIsAHeaderFault) {
    TIndexDescriptor descriptor = Descriptor();
    descriptor.FieldNumbers[1] = 3;
    TIndexKeyOrder order;
    // The table has two fields, so number 3 is refused once a language makes Build look the fields
    // up.
    EXPECT_EQ(order.Build(1, descriptor, kFields, kGerman, 0), -errHeaderCorrupt);
    EXPECT_EQ(order.Build(1, descriptor, kFields, 0, 0), 0);  // bytes need no fields
}

}  // namespace
}  // namespace koralind::engine
