/*
 * Packs sorted keys into index pages, compares the bytes with hand-written ones, reads the pages
 * back and checks that damaged pages are refused. Keys travel as expanded slots of fixed size:
 * Slots builds them, PackLeaf measures them, fills in the header and packs the page, and Unpack
 * turns the page into keys again. Reading has a fixed order: decode the header, check it, and only
 * then unpack the entries, because the entry count sizes the buffer. Page links and child pointers
 * are byte offsets, checked against the end of the file in kNextFree.
 */
#include "engine/format/index_page_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/base/engine_error_codes.h"

namespace koralind::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Page = std::array<std::uint8_t, kIndexPageSize>;

// The end of the file, 64 pages long. Valid offsets lie below it, so this value itself is already
// out of range.
constexpr std::int32_t kNextFree = 64 * kIndexPageSize;

// Expanded slots for the keys, leaf record numbers 1, 2, 3 ...
Bytes Slots(const TIndexShape& shape, const std::vector<Bytes>& keys) {
    // A slot has the same size whatever the compression, so slot i starts at i * slotSize.
    const int slotSize = EntrySlotSize(shape.KeyLength);
    Bytes slots(keys.size() * slotSize);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::copy(keys[i].begin(), keys[i].end(), slots.begin() + i * slotSize);
        // The pointer is stored behind the key, which is why the key length is needed to find it.
        entry_slot::SetPointer(slots.data() + i * slotSize, shape.KeyLength,
                               static_cast<std::int32_t>(i + 1));
    }
    return slots;
}

// The used size has to be known before packing because it is part of the header that PackPage
// writes.
Page PackLeaf(const TIndexShape& shape, const std::vector<Bytes>& keys) {
    Bytes slots = Slots(shape, keys);
    TPageHeader header;
    header.Type = ptRootLeaf;
    header.Count = static_cast<std::uint16_t>(keys.size());
    const int used = ComputePackedSize(shape, true, slots.data(), header.Count);
    // Plain entries have a fixed size, so the count alone tells where they end and the field stays
    // 0.
    header.UsedBytes = static_cast<std::uint16_t>(shape.Compression == icNone ? 0 : used);
    // Left uninitialised on purpose of the format check: PackPage must write the whole page,
    // including the zeros behind the last entry.
    Page page;
    PackPage(shape, header, slots.data(), page);
    return page;
}

Bytes EntryBytes(const Page& page, int count) {
    return Bytes(page.begin() + kPageHeaderSize, page.begin() + kPageHeaderSize + count);
}

// On failure the result is empty and status holds the negative error code. On success the keys
// come back in page order, and each pointer is checked against the number Slots gave it.
std::vector<Bytes> Unpack(const TIndexShape& shape, const Page& page, int& status) {
    const TPageHeader header = DecodePageHeader(page);
    status = CheckPageHeader(shape, header, kNextFree);
    if (status < 0) return {};
    // At least one byte, so that data() points to real storage even for a page without entries.
    Bytes slots(std::max<std::size_t>(1, header.Count * EntrySlotSize(shape.KeyLength)));
    status = UnpackEntries(shape, header, page, kNextFree, slots.data());
    if (status < 0) return {};
    std::vector<Bytes> keys;
    for (int i = 0; i < header.Count; ++i) {
        const auto* slot = slots.data() + i * EntrySlotSize(shape.KeyLength);
        keys.emplace_back(slot, slot + shape.KeyLength);
        EXPECT_EQ(entry_slot::Pointer(slot, shape.KeyLength), i + 1);
    }
    return keys;
}

TEST(IndexPageFormat, PageHeaderLayout) {
    TPageHeader header{ptLeaf, 0x0102, 0x00002000, 0x00003000, 0x0FF3};
    Page page{};
    EncodePageHeader(header, page);
    // Numbers are little-endian: type at 0, count at 1, previous link at 3, next link at 7 and
    // used bytes at 11, 13 bytes in all. The damage cases further down rely on these offsets.
    const Bytes golden = {0x02, 0x02, 0x01, 0x00, 0x20, 0x00, 0x00,
                          0x00, 0x30, 0x00, 0x00, 0xF3, 0x0F};
    EXPECT_EQ(Bytes(page.begin(), page.begin() + kPageHeaderSize), golden);
    EXPECT_EQ(DecodePageHeader(page), header);
}

TEST(IndexPageFormat, Capacities) {
    // A plain leaf entry is the key plus a 4-byte pointer. The page has 4096 - 13 = 4083 bytes for
    // entries, and 4083 / 528 gives 7.
    EXPECT_EQ(PlainLeafCapacity(524), 7);
    EXPECT_EQ(BranchCapacity(524), 7);
    // By size alone 4083 / 14 = 291 entries would fit, but a leaf stops at 255.
    EXPECT_EQ(PlainLeafCapacity(10), 255);
    EXPECT_EQ(BranchCapacity(10), 204);
}

struct GoldenCase {
    const char* what;
    TIndexShape shape;
    std::vector<Bytes> keys;
    // The expected entry area without the page header; the test wants zeros behind it.
    Bytes packed;
};

TEST(IndexPageFormat, LeafEncodingsGolden) {
    const Bytes longPrefixA = [] {
        Bytes key(300, 7);
        key[299] = 1;
        return key;
    }();
    const Bytes longPrefixB = [] {
        // Shares 299 bytes with the other key, more than a one-byte count can express. The count
        // stops at 255 and the remaining 44 sevens are stored before the final 2.
        Bytes key(300, 7);
        key[299] = 2;
        return key;
    }();
    const Bytes longZeros = [] {
        // Ends in 299 zeros: 255 are counted and 44 are stored after the 9.
        Bytes key(300, 0);
        key[0] = 9;
        return key;
    }();
    auto concat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Compressed entries open with two bytes. With full compression they are the shared prefix and
    // the trailing zeros; with a single method its count is in the first byte. Trailing zeros are
    // counted in the value part only, never in the 4-byte record id suffix of a non-unique key. So
    // {1, 2, 4, 0, 0, 0, 0, 2} after {1, 2, 3, 0, ...} becomes prefix 2, trailing 1, the byte 4,
    // the suffix 0, 0, 0, 2 and then the pointer.
    const std::vector<GoldenCase> cases = {
        {"no compression", {4, true, icNone}, {{1, 2, 3, 4}}, {1, 2, 3, 4, 1, 0, 0, 0}},
        {"duplicate byte: second key shares three bytes",
         {4, true, icDuplicateByte},
         {{1, 2, 3, 4}, {1, 2, 3, 9}},
         {0, 0, 1, 2, 3, 4, 1, 0, 0, 0, 3, 0, 9, 2, 0, 0, 0}},
        {"duplicate byte: prefix into the record id suffix",
         {6, false, icDuplicateByte},
         {{5, 6, 0, 0, 0, 1}, {5, 6, 0, 0, 0, 2}},
         {0, 0, 5, 6, 0, 0, 0, 1, 1, 0, 0, 0, 5, 0, 2, 2, 0, 0, 0}},
        {"trailing byte: unique key of two bytes and six zeros",
         {8, true, icTrailingByte},
         {{3, 4, 0, 0, 0, 0, 0, 0}},
         {6, 0, 3, 4, 1, 0, 0, 0}},
        {"trailing byte: a zero record id suffix is kept",
         {8, false, icTrailingByte},
         {{3, 0, 0, 0, 0, 0, 0, 0}},
         {3, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"full: prefix and trailing zeros",
         {8, false, icFull},
         {{1, 2, 3, 0, 0, 0, 0, 1}, {1, 2, 4, 0, 0, 0, 0, 2}},
         {0, 1, 1, 2, 3, 0, 0, 0, 1, 1, 0, 0, 0, 2, 1, 4, 0, 0, 0, 2, 2, 0, 0, 0}},
        {"full: prefix reaching into the suffix stores the rest of the key",
         {8, false, icFull},
         {{1, 2, 3, 4, 0, 0, 0, 1}, {1, 2, 3, 4, 0, 0, 0, 2}},
         {0, 0, 1, 2, 3, 4, 0, 0, 0, 1, 1, 0, 0, 0, 7, 0, 2, 2, 0, 0, 0}},
        {"full: a prefix run beyond 255 bytes",
         {300, true, icFull},
         {longPrefixA, longPrefixB},
         concat({{0, 0}, longPrefixA, {1, 0, 0, 0}, {255, 0}, Bytes(44, 7), {2}, {2, 0, 0, 0}})},
        {"full: a trailing run beyond 255 bytes",
         {300, true, icFull},
         {longZeros},
         concat({{0, 255, 9}, Bytes(44, 0), {1, 0, 0, 0}})},
    };
    for (const GoldenCase& c : cases) {
        const Page page = PackLeaf(c.shape, c.keys);
        const TPageHeader header = DecodePageHeader(page);
        // Plain pages carry 0 here, as PackLeaf sets it.
        if (c.shape.Compression != icNone) {
            EXPECT_EQ(header.UsedBytes, c.packed.size()) << c.what;
        }
        EXPECT_EQ(EntryBytes(page, static_cast<int>(c.packed.size())), c.packed) << c.what;
        EXPECT_TRUE(std::all_of(page.begin() + kPageHeaderSize + c.packed.size(), page.end(),
                                [](std::uint8_t b) { return b == 0; }))
            << c.what;
        int status = 0;
        EXPECT_EQ(Unpack(c.shape, page, status), c.keys) << c.what;
        EXPECT_EQ(status, 0) << c.what;
    }
}

// Sorted random keys drawn from few byte values, so that neighbours share prefixes and values
// end in zero runs of every length.
std::vector<Bytes> RandomKeys(std::mt19937& random, int keyLength, int count) {
    std::uniform_int_distribution<int> byte(0, 3);
    // Both limits are included, so a key may keep its last byte or be zero throughout.
    std::uniform_int_distribution<int> zeros(0, keyLength);
    std::vector<Bytes> keys(count, Bytes(keyLength));
    for (Bytes& key : keys) {
        for (auto& b : key) b = static_cast<std::uint8_t>(byte(random));
        std::fill(key.end() - zeros(random), key.end(), 0);
    }
    // Sorting comes after the zero runs are cut, since they change the order. Equal keys may
    // occur.
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(IndexPageFormat, RandomKeysRoundTripInEveryEncoding) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(1234);
    for (int compression = icNone; compression <= icFull; ++compression) {
        for (bool unique : {true, false}) {
            // 5 leaves a single value byte before the record id suffix of a non-unique key; 300
            // and 524 allow runs longer than 255.
            for (int keyLength : {5, 9, 40, 300, 524}) {
                const TIndexShape shape{keyLength, unique,
                                        static_cast<TIndexCompression>(compression)};
                for (int round = 0; round < 5; ++round) {
                    // Seven keys fit in every encoding: even at 524 bytes, with two count bytes
                    // and a pointer, they need 7 * 530 = 3710 of the 4083 bytes.
                    std::vector<Bytes> keys = RandomKeys(random, keyLength, 7);
                    int status = 0;
                    EXPECT_EQ(Unpack(shape, PackLeaf(shape, keys), status), keys)
                        << compression << " " << unique << " " << keyLength;
                    EXPECT_EQ(status, 0);
                }
            }
        }
    }
}

TEST(IndexPageFormat, BranchEntriesRoundTrip) {
    const TIndexShape shape{5, false, icFull};
    std::vector<Bytes> keys = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 9}};
    Bytes slots = Slots(shape, keys);
    // Replaces the record numbers from Slots, because a branch pointer must be the offset of a
    // page inside the file.
    entry_slot::SetPointer(slots.data(), 5, 2 * kIndexPageSize);
    entry_slot::SetRecordCount(slots.data(), 5, 17);
    entry_slot::SetPointer(slots.data() + EntrySlotSize(5), 5, 3 * kIndexPageSize);
    entry_slot::SetRecordCount(slots.data() + EntrySlotSize(5), 5, 40);
    TPageHeader header{ptRootBranch, 2, 0, 0, 0};
    Page page;
    PackPage(shape, header, slots.data(), page);
    // Branch entries stay uncompressed although the shape asks for full compression: 5 key bytes,
    // the child offset 0x2000 and the record count 17.
    EXPECT_EQ(EntryBytes(page, 13), (Bytes{1, 0, 0, 0, 0, 0x00, 0x20, 0, 0, 17, 0, 0, 0}));
    Bytes read(slots.size());
    ASSERT_EQ(CheckPageHeader(shape, DecodePageHeader(page), kNextFree), 0);
    ASSERT_EQ(UnpackEntries(shape, DecodePageHeader(page), page, kNextFree, read.data()), 0);
    EXPECT_EQ(read, slots);
}

struct DamageCase {
    const char* what;
    TIndexShape shape;
    // Changes a correctly packed page. Bytes 0 to 12 are the header and the first entry starts at
    // 13.
    void (*damage)(Page&);
};

TEST(IndexPageFormat, DamagedPagesAreRefused) {
    const std::vector<DamageCase> cases = {
        {"unknown page type", {4, true, icNone}, [](Page& p) { p[0] = 4; }},
        {"previous link off a page boundary", {4, true, icNone}, [](Page& p) { p[3] = 1; }},
        {"next link past the end of the file",
         {4, true, icNone},
         [](Page& p) { p[9] = 0x40; }},  // 0x400000 = 64 × 4096
        {"negative previous link", {4, true, icNone}, [](Page& p) { p[6] = 0x80; }},
        {"more plain entries than fit",
         {4, true, icNone},
         [](Page& p) {
             // A count of 0x02FF = 767 entries of 8 bytes, which would need 6136 bytes.
             p[1] = 0xFF;
             p[2] = 2;
         }},
        {"used bytes beyond the entry area",
         {4, true, icDuplicateByte},
         [](Page& p) {
             // 0x0FF4 = 4084, one more than the entry area holds.
             p[11] = 0xF4;
             p[12] = 0x0F;
         }},
        {"used bytes too few for the entries",
         {4, true, icDuplicateByte},
         [](Page& p) {
             // The first entry alone takes 2 + 4 + 4 = 10 bytes.
             p[11] = 5;
             p[12] = 0;
         }},
        {"used bytes beyond the packed entries",
         {4, true, icDuplicateByte},
         [](Page& p) { p[11] += 1; }},
        {"prefix count on the first entry", {4, true, icDuplicateByte}, [](Page& p) { p[13] = 1; }},
        {"prefix longer than the key", {4, true, icDuplicateByte}, [](Page& p) { p[13 + 10] = 5; }},
        {"trailing count beyond the value part",
         {4, true, icTrailingByte},
         [](Page& p) { p[13] = 5; }},
        {"full: trailing zeros after a prefix into the suffix",
         {8, false, icFull},
         [](Page& p) {
             // The first entry takes 2 + 8 + 4 = 14 bytes, so this is the second one. Its prefix
             // of 7 already covers the 4 value bytes, which leaves no trailing zeros to count.
             p[13 + 14 + 0] = 7;
             p[13 + 14 + 1] = 1;
         }},
    };
    for (const DamageCase& c : cases) {
        const int length = c.shape.KeyLength;
        // The keys differ in their last byte, so the second shares as long a prefix as two
        // different keys can.
        std::vector<Bytes> keys = {Bytes(length, 1), Bytes(length, 1)};
        keys[1].back() = 2;
        Page page = PackLeaf(c.shape, keys);
        // Set before the damage, so that a case can still spoil the link.
        page[7] = 0x00, page[8] = 0x20;  // a valid next link, 8192
        c.damage(page);
        int status = 0;
        Unpack(c.shape, page, status);
        EXPECT_EQ(status, -errIndexPagesCorrupt) << c.what;
    }
}

TEST(IndexPageFormat, BranchChildOutsideTheFileIsRefused) {
    const TIndexShape shape{4, true, icNone};
    Bytes slots = Slots(shape, {{1, 2, 3, 4}});
    // No page at all, an offset off a page boundary, and the first offset behind the file.
    for (std::int32_t child : {0, 4097, kNextFree}) {
        entry_slot::SetPointer(slots.data(), 4, child);
        TPageHeader header{ptRootBranch, 1, 0, 0, 0};
        Page page;
        PackPage(shape, header, slots.data(), page);
        Bytes read(slots.size());
        EXPECT_EQ(UnpackEntries(shape, header, page, kNextFree, read.data()), -errIndexPagesCorrupt)
            << child;
    }
}

}  // namespace
}  // namespace koralind::engine
