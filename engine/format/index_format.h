#pragma once

// Constants of the index file (".IDX") shared by its header, its page codec, the B-tree and the
// file handler. Every value here is frozen by the format; the byte layouts are documented atop
// index_header.cpp, index_descriptor.cpp and index_page_format.cpp, which write them.

#include <cstdint>

namespace koralind::engine {

// Page n occupies bytes n × 4096 .. n × 4096 + 4095; page 0 is the header page. Tree pages are
// addressed by their byte offset, so 0 means "no page".
inline constexpr std::int32_t kIndexPageSize = 4096;
inline constexpr std::int32_t kFirstTreePage = kIndexPageSize;
inline constexpr std::int32_t kPageHeaderSize = 1 + 2 + 4 + 4 + 2;
// The bytes that hold a page's packed entries.
inline constexpr std::int32_t kPageEntryArea = kIndexPageSize - kPageHeaderSize;
static_assert(kPageEntryArea == 4083);

inline constexpr std::uint8_t kIndexFileVersion = 4;

// Descriptor slots: 0 the primary index, 1..30 secondary indexes, 31 "Sys Deleted", 32 reserved.
inline constexpr int kIndexSlotCount = 33;
inline constexpr int kPrimaryIndex = 0;
inline constexpr int kMaxSecondaryIndexes = 30;
inline constexpr int kSysDeletedIndex = 31;
inline constexpr int kMaxIndexFields = 16;
inline constexpr int kMaxKeyLength = 524;
inline constexpr std::uint16_t kSysDeletedKeyLength = 1 + 4;  // status byte + logical record id
inline constexpr const char* kSysDeletedName = "Sys Deleted";
// A non-unique key ends with the record's logical record id in the 32-bit key encoding.
inline constexpr int kLogicalIdKeySize = 4;

// The file never grows to 2 GB: no page is appended once the next free page reaches this.
inline constexpr std::int32_t kMaxNextFreePage = 2'000'000'001;

enum TIndexCompression : std::uint8_t {
    icNone = 0,
    icDuplicateByte = 1,
    icTrailingByte = 2,
    icFull = 3,
};

enum TPageType : std::uint8_t {
    ptRootBranch = 0,
    ptBranch = 1,
    ptLeaf = 2,
    ptRootLeaf = 3,
};

inline bool IsLeafPageType(std::uint8_t type) {
    return type == ptLeaf || type == ptRootLeaf;
}
inline bool IsRootPageType(std::uint8_t type) {
    return type == ptRootBranch || type == ptRootLeaf;
}

// Packed entry sizes: branch entries carry the child offset and its subtree's record count,
// uncompressed leaf entries the physical record number.
inline constexpr int BranchEntrySize(int keyLength) {
    return keyLength + 4 + 4;
}
inline constexpr int PlainLeafEntrySize(int keyLength) {
    return keyLength + 4;
}

// Entries a page may hold before it splits. Compressed leaves have no count limit, only the
// entry area's bytes.
inline constexpr int BranchCapacity(int keyLength) {
    return kPageEntryArea / (keyLength + 10);
}
inline constexpr int PlainLeafCapacity(int keyLength) {
    return kPageEntryArea / (keyLength + 6);
}

inline bool IsValidKeyLength(int keyLength) {
    return keyLength >= 1 && keyLength <= kMaxKeyLength;
}

// A tree page offset as the header and the pages may hold it: 0, or a page boundary after the
// header page and before the next free page.
inline bool IsPageOffsetInRange(std::int64_t offset, std::int64_t nextFreePage) {
    return offset >= kFirstTreePage && offset < nextFreePage && offset % kIndexPageSize == 0;
}

}  // namespace koralind::engine
