#pragma once

// The tree page image of an index file and its entries: the 13-byte page header, branch entries
// and the four leaf encodings (layout table atop index_page_format.cpp). In memory a page holds
// its entries expanded into fixed-size slots, so that searches need no decoding; this codec
// converts between the slots and the packed image.

#include <cstdint>
#include <cstring>
#include <span>

#include "engine/format/index_format.h"

namespace koralind::engine {

struct TPageHeader {
    std::uint8_t Type = ptRootBranch;
    std::uint16_t Count = 0;
    std::int32_t PreviousPage = 0;
    std::int32_t NextPage = 0;  // on a free page: the next page of the free-page chain
    std::uint16_t UsedBytes = 0;

    bool operator==(const TPageHeader&) const = default;
};

// What the codec needs to know of a page's index.
struct TIndexShape {
    int KeyLength = 0;
    bool Unique = false;
    TIndexCompression Compression = icNone;

    // The part of the key the trailing-zero compression looks at: the whole key of a unique
    // index, the key without its logical-record-id suffix otherwise.
    int ValuePartSize() const;
    bool IsValid() const;
};

// An expanded entry slot, KeyLength + 12 bytes: the key, the pointer (physical record number in
// a leaf, child page offset in a branch page), the record count of the child's subtree (branch
// pages; 0 in leaves), and the entry's prefix and trailing counts. Native byte order: slots never
// leave memory.
inline constexpr int kEntrySlotExtra = 4 + 4 + 2 + 2;
inline constexpr int EntrySlotSize(int keyLength) {
    return keyLength + kEntrySlotExtra;
}

namespace entry_slot {
template <class T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <class T>
void Store(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
inline std::int32_t Pointer(const std::uint8_t* slot, int keyLength) {
    return Load<std::int32_t>(slot + keyLength);
}
inline void SetPointer(std::uint8_t* slot, int keyLength, std::int32_t value) {
    Store(slot + keyLength, value);
}
inline std::int32_t RecordCount(const std::uint8_t* slot, int keyLength) {
    return Load<std::int32_t>(slot + keyLength + 4);
}
inline void SetRecordCount(std::uint8_t* slot, int keyLength, std::int32_t value) {
    Store(slot + keyLength + 4, value);
}
inline std::uint16_t Prefix(const std::uint8_t* slot, int keyLength) {
    return Load<std::uint16_t>(slot + keyLength + 8);
}
inline std::uint16_t Trailing(const std::uint8_t* slot, int keyLength) {
    return Load<std::uint16_t>(slot + keyLength + 10);
}
inline void SetCompressionCounts(std::uint8_t* slot, int keyLength, std::uint16_t prefix,
                                 std::uint16_t trailing) {
    Store(slot + keyLength + 8, prefix);
    Store(slot + keyLength + 10, trailing);
}
}  // namespace entry_slot

void EncodePageHeader(const TPageHeader& header, std::span<std::uint8_t> image);
TPageHeader DecodePageHeader(std::span<const std::uint8_t> image);

// The packed size of one leaf entry that follows previousKey in its page (nullptr for the first
// entry), with the prefix and trailing counts its encoding uses.
int PackedLeafEntrySize(const TIndexShape& shape, const std::uint8_t* previousKey,
                        const std::uint8_t* key, std::uint16_t& prefix, std::uint16_t& trailing);
// The packed size of a leaf entry whose encoding uses the prefix and trailing counts given.
int PackedLeafEntrySizeOf(const TIndexShape& shape, std::uint16_t prefix, std::uint16_t trailing);

// Sets the prefix and trailing counts of the expanded compressed leaf entries in slots
// [first, end) (from 0), each against the entry before it, and answers their packed size.
int CountPackedLeafEntries(const TIndexShape& shape, std::uint8_t* entries, int first, int end);

// Sets the prefix and trailing counts of count expanded leaf entries and answers their packed
// size. For uncompressed leaves and branch pages it is count × the fixed entry size.
int ComputePackedSize(const TIndexShape& shape, bool leaf, std::uint8_t* entries, int count);

// Writes a whole page image: the header, the entries (whose counts ComputePackedSize set) and
// zeros after them. The header's count and used bytes are written as given.
void PackPage(const TIndexShape& shape, const TPageHeader& header, const std::uint8_t* entries,
              std::span<std::uint8_t> image);

// 0 when the page header can belong to a tree page of the index in a file whose next free page
// is nextFreePage: a known type, links that are 0 or page offsets in the file, and a count and
// used bytes that fit the entry area. Otherwise -errIndexPagesCorrupt.
int CheckPageHeader(const TIndexShape& shape, const TPageHeader& header, std::int32_t nextFreePage);

// Expands the entries of a checked page image into entries (room for header.Count slots).
// 0, or -errIndexPagesCorrupt when an entry reaches past the used bytes, a count does not fit
// the key, the used bytes are not exactly the packed entries, or a child offset lies outside
// the file.
int UnpackEntries(const TIndexShape& shape, const TPageHeader& header,
                  std::span<const std::uint8_t> image, std::int32_t nextFreePage,
                  std::uint8_t* entries);

}  // namespace koralind::engine
