// A tree page of an index file: 4096 bytes at offset n × 4096 (n >= 1), stored scrambled as one
// unit when the table is scrambled. Little-endian; fields at odd offsets are written byte by byte.
//
//   offset size  meaning
//        0    1  page type: 0 root branch page, 1 branch page, 2 leaf page, 3 root leaf page
//        1    2  number of entries (0 on a free page)
//        3    4  previous page on the same level, 0 for the first
//        7    4  next page on the same level, 0 for the last; on a free page the next page of
//                the free-page chain
//       11    2  used bytes: packed size of a compressed leaf's entries; 0 on other pages
//       13 4083  the entries back to back, then zeros
//
// Entries, in key order (L = key length; V = value part: L for a unique index, L - 4 otherwise,
// the last 4 bytes being the record's logical record id):
//   branch pages           key[0..L-1], child page offset (int32), records below it (int32)
//   leaf, no compression   key[0..L-1], physical record number (int32)
//   leaf, duplicate byte   P (uint16), key[P..L-1], record number
//   leaf, trailing byte    T (uint16), key[0..V-T-1], key[V..L-1], record number
//   leaf, full             P (uint8), T (uint8), key[P..V-T-1], key[V..L-1], record number;
//                          when P >= V instead T = 0 and key[P..L-1]
// P counts the leading bytes the key shares with the key before it in the page (0 for the
// first entry; the full encoding caps it at 255 and does not read the first entry's byte). T
// counts the zero bytes that end the value part (the full encoding only after the prefix, and
// at most 255). Expanding restores the key exactly.
//
// Every offset below is frozen by the format.

#include "engine/format/index_page_format.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/string_helpers.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kTypeAt = 0;
constexpr std::size_t kCountAt = kTypeAt + 1;
constexpr std::size_t kPreviousPageAt = kCountAt + 2;
constexpr std::size_t kNextPageAt = kPreviousPageAt + 4;
constexpr std::size_t kUsedBytesAt = kNextPageAt + 4;
static_assert(kUsedBytesAt + 2 == kPageHeaderSize);

constexpr int kWideCountSize = 2;     // P or T of the duplicate- and trailing-byte encodings
constexpr int kNarrowCountsSize = 2;  // P and T of the full encoding, one byte each
constexpr int kNarrowCountLimit = 255;
constexpr int kRecordNumberSize = 4;
// Every leaf encoding needs at least its counts and the record number.
constexpr int kSmallestLeafEntry = 2 + kRecordNumberSize;

constexpr int kCorrupt = -errIndexPagesCorrupt;

bool IsLinkValid(std::int32_t offset, std::int32_t nextFreePage) {
    return offset == 0 || IsPageOffsetInRange(offset, nextFreePage);
}

// Reads the packed entries of a leaf or branch page, refusing to step past the used bytes.
class TEntryReader {
public:
    TEntryReader(std::span<const std::uint8_t> image, int usedBytes)
        : image_(image), end_(kPageHeaderSize + usedBytes) {}

    bool Has(int bytes) const { return bytes >= 0 && position_ + bytes <= end_; }
    std::uint8_t U8() { return GetU8(image_, Advance(1)); }
    std::uint16_t U16() { return GetU16(image_, Advance(2)); }
    std::int32_t I32() { return GetI32(image_, Advance(4)); }
    void Bytes(std::uint8_t* dest, int count) {
        const int at = Advance(count);
        std::copy_n(image_.begin() + at, count, dest);
    }
    bool AtEnd() const { return position_ == end_; }

private:
    int Advance(int bytes) {
        const int at = position_;
        position_ += bytes;
        return at;
    }

    std::span<const std::uint8_t> image_;
    int end_;
    int position_ = kPageHeaderSize;
};

class TEntryWriter {
public:
    explicit TEntryWriter(std::span<std::uint8_t> image) : image_(image) {}

    void U8(int value) { PutU8(image_, Advance(1), static_cast<std::uint8_t>(value)); }
    void U16(int value) { PutU16(image_, Advance(2), static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { PutI32(image_, Advance(4), value); }
    void Bytes(const std::uint8_t* source, int count) {
        const int at = Advance(count);
        std::copy_n(source, count, image_.begin() + at);
    }
    int Position() const { return position_; }

private:
    int Advance(int bytes) {
        CheckByteRange(image_.size(), static_cast<std::size_t>(position_),
                       static_cast<std::size_t>(bytes));
        const int at = position_;
        position_ += bytes;
        return at;
    }

    std::span<std::uint8_t> image_;
    int position_ = kPageHeaderSize;
};

void PackLeafEntry(const TIndexShape& shape, const std::uint8_t* slot, bool first,
                   TEntryWriter& out) {
    const int length = shape.KeyLength;
    const int value = shape.ValuePartSize();
    const int prefix = entry_slot::Prefix(slot, length);
    const int trailing = entry_slot::Trailing(slot, length);
    switch (shape.Compression) {
        case icNone:
            out.Bytes(slot, length);
            break;
        case icDuplicateByte:
            out.U16(prefix);
            out.Bytes(slot + prefix, length - prefix);
            break;
        case icTrailingByte:
            out.U16(trailing);
            out.Bytes(slot, value - trailing);
            out.Bytes(slot + value, length - value);
            break;
        case icFull:
            out.U8(first ? 0 : prefix);
            out.U8(trailing);
            if (prefix >= value) {
                out.Bytes(slot + prefix, length - prefix);
            } else {
                out.Bytes(slot + prefix, value - prefix - trailing);
                out.Bytes(slot + value, length - value);
            }
            break;
    }
    out.I32(entry_slot::Pointer(slot, length));
}

int UnpackLeafEntry(const TIndexShape& shape, const std::uint8_t* previousKey, std::uint8_t* slot,
                    TEntryReader& in) {
    const int length = shape.KeyLength;
    const int value = shape.ValuePartSize();
    int prefix = 0;
    int trailing = 0;
    switch (shape.Compression) {
        case icNone:
            if (!in.Has(length)) return kCorrupt;
            in.Bytes(slot, length);
            break;
        case icDuplicateByte:
            if (!in.Has(kWideCountSize)) return kCorrupt;
            prefix = in.U16();
            if (prefix > length || (prefix > 0 && !previousKey)) return kCorrupt;
            if (!in.Has(length - prefix)) return kCorrupt;
            if (prefix > 0) std::copy_n(previousKey, prefix, slot);
            in.Bytes(slot + prefix, length - prefix);
            break;
        case icTrailingByte:
            if (!in.Has(kWideCountSize)) return kCorrupt;
            trailing = in.U16();
            if (trailing > value || !in.Has(length - trailing)) return kCorrupt;
            in.Bytes(slot, value - trailing);
            std::fill_n(slot + value - trailing, trailing, 0);
            in.Bytes(slot + value, length - value);
            break;
        case icFull: {
            if (!in.Has(kNarrowCountsSize)) return kCorrupt;
            const int storedPrefix = in.U8();
            trailing = in.U8();
            prefix = previousKey ? storedPrefix : 0;
            if (prefix > length) return kCorrupt;
            if (prefix > 0) std::copy_n(previousKey, prefix, slot);
            if (prefix >= value) {
                if (trailing != 0 || !in.Has(length - prefix)) return kCorrupt;
                in.Bytes(slot + prefix, length - prefix);
            } else {
                const int kept = value - prefix - trailing;
                if (kept < 0 || !in.Has(kept + length - value)) return kCorrupt;
                in.Bytes(slot + prefix, kept);
                std::fill_n(slot + prefix + kept, trailing, 0);
                in.Bytes(slot + value, length - value);
            }
            break;
        }
    }
    if (!in.Has(kRecordNumberSize)) return kCorrupt;
    entry_slot::SetPointer(slot, length, in.I32());
    entry_slot::SetRecordCount(slot, length, 0);
    entry_slot::SetCompressionCounts(slot, length, static_cast<std::uint16_t>(prefix),
                                     static_cast<std::uint16_t>(trailing));
    return 0;
}

int UnpackBranchEntry(int keyLength, std::int32_t nextFreePage, std::uint8_t* slot,
                      TEntryReader& in) {
    if (!in.Has(BranchEntrySize(keyLength))) return kCorrupt;
    in.Bytes(slot, keyLength);
    const std::int32_t child = in.I32();
    if (!IsPageOffsetInRange(child, nextFreePage)) return kCorrupt;
    entry_slot::SetPointer(slot, keyLength, child);
    entry_slot::SetRecordCount(slot, keyLength, in.I32());
    entry_slot::SetCompressionCounts(slot, keyLength, 0, 0);
    return 0;
}

}  // namespace

int TIndexShape::ValuePartSize() const {
    return Unique ? KeyLength : std::max(KeyLength - kLogicalIdKeySize, 0);
}

bool TIndexShape::IsValid() const {
    return IsValidKeyLength(KeyLength) && Compression <= icFull;
}

void EncodePageHeader(const TPageHeader& header, std::span<std::uint8_t> image) {
    PutU8(image, kTypeAt, header.Type);
    PutU16(image, kCountAt, header.Count);
    PutI32(image, kPreviousPageAt, header.PreviousPage);
    PutI32(image, kNextPageAt, header.NextPage);
    PutU16(image, kUsedBytesAt, header.UsedBytes);
}

TPageHeader DecodePageHeader(std::span<const std::uint8_t> image) {
    TPageHeader header;
    header.Type = GetU8(image, kTypeAt);
    header.Count = GetU16(image, kCountAt);
    header.PreviousPage = GetI32(image, kPreviousPageAt);
    header.NextPage = GetI32(image, kNextPageAt);
    header.UsedBytes = GetU16(image, kUsedBytesAt);
    return header;
}

int PackedLeafEntrySizeOf(const TIndexShape& shape, std::uint16_t prefix,
                          std::uint16_t trailing) {
    const int length = shape.KeyLength;
    int size = length;
    switch (shape.Compression) {
        case icNone:
            break;
        case icDuplicateByte:
            size = kWideCountSize + length - prefix;
            break;
        case icTrailingByte:
            size = kWideCountSize + length - trailing;
            break;
        case icFull:
            size = kNarrowCountsSize + length - prefix - trailing;
            break;
    }
    return size + kRecordNumberSize;
}

int PackedLeafEntrySize(const TIndexShape& shape, const std::uint8_t* previousKey,
                        const std::uint8_t* key, std::uint16_t& prefix, std::uint16_t& trailing) {
    const int length = shape.KeyLength;
    const int value = shape.ValuePartSize();
    auto sharedPrefix = [&](int limit) {
        return previousKey ? static_cast<int>(CommonPrefixLength(previousKey, key, limit)) : 0;
    };
    int p = 0;
    int t = 0;
    switch (shape.Compression) {
        case icNone:
            break;
        case icDuplicateByte:
            p = sharedPrefix(length);
            break;
        case icTrailingByte:
            t = static_cast<int>(TrailingZeroCount(key + value, value));
            break;
        case icFull:
            p = sharedPrefix(std::min(length, kNarrowCountLimit));
            if (p < value)
                t = static_cast<int>(
                    TrailingZeroCount(key + value, std::min(value - p, kNarrowCountLimit)));
            break;
    }
    prefix = static_cast<std::uint16_t>(p);
    trailing = static_cast<std::uint16_t>(t);
    return PackedLeafEntrySizeOf(shape, prefix, trailing);
}

int CountPackedLeafEntries(const TIndexShape& shape, std::uint8_t* entries, int first, int end) {
    const std::ptrdiff_t slotSize = EntrySlotSize(shape.KeyLength);
    int total = 0;
    for (int i = first; i < end; ++i) {
        std::uint8_t* slot = entries + i * slotSize;
        std::uint16_t prefix = 0;
        std::uint16_t trailing = 0;
        total += PackedLeafEntrySize(shape, i > 0 ? slot - slotSize : nullptr, slot, prefix,
                                     trailing);
        entry_slot::SetCompressionCounts(slot, shape.KeyLength, prefix, trailing);
    }
    return total;
}

int ComputePackedSize(const TIndexShape& shape, bool leaf, std::uint8_t* entries, int count) {
    const int length = shape.KeyLength;
    if (!leaf) return count * BranchEntrySize(length);
    if (shape.Compression == icNone) return count * PlainLeafEntrySize(length);
    return CountPackedLeafEntries(shape, entries, 0, count);
}

void PackPage(const TIndexShape& shape, const TPageHeader& header, const std::uint8_t* entries,
              std::span<std::uint8_t> image) {
    CheckByteRange(image.size(), 0, kIndexPageSize);
    std::fill_n(image.begin(), kIndexPageSize, 0);
    EncodePageHeader(header, image);
    TEntryWriter out(image.first(kIndexPageSize));
    const int length = shape.KeyLength;
    const int slotSize = EntrySlotSize(length);
    const bool leaf = IsLeafPageType(header.Type);
    for (int i = 0; i < header.Count; ++i) {
        const std::uint8_t* slot = entries + static_cast<std::ptrdiff_t>(i) * slotSize;
        if (leaf) {
            PackLeafEntry(shape, slot, i == 0, out);
        } else {
            out.Bytes(slot, length);
            out.I32(entry_slot::Pointer(slot, length));
            out.I32(entry_slot::RecordCount(slot, length));
        }
    }
}

int CheckPageHeader(const TIndexShape& shape, const TPageHeader& header,
                    std::int32_t nextFreePage) {
    if (header.Type > ptRootLeaf) return kCorrupt;
    if (!IsLinkValid(header.PreviousPage, nextFreePage) ||
        !IsLinkValid(header.NextPage, nextFreePage))
        return kCorrupt;
    const int length = shape.KeyLength;
    if (!IsLeafPageType(header.Type))
        return header.Count * BranchEntrySize(length) <= kPageEntryArea ? 0 : kCorrupt;
    if (shape.Compression == icNone)
        return header.Count * PlainLeafEntrySize(length) <= kPageEntryArea ? 0 : kCorrupt;
    if (header.UsedBytes > kPageEntryArea) return kCorrupt;
    return header.Count * kSmallestLeafEntry <= header.UsedBytes ? 0 : kCorrupt;
}

int UnpackEntries(const TIndexShape& shape, const TPageHeader& header,
                  std::span<const std::uint8_t> image, std::int32_t nextFreePage,
                  std::uint8_t* entries) {
    CheckByteRange(image.size(), 0, kIndexPageSize);
    const int length = shape.KeyLength;
    const bool leaf = IsLeafPageType(header.Type);
    const bool compressed = leaf && shape.Compression != icNone;
    const int usedBytes =
        compressed ? header.UsedBytes : ComputePackedSize(shape, leaf, nullptr, header.Count);
    TEntryReader in(image, usedBytes);
    const int slotSize = EntrySlotSize(length);
    const std::uint8_t* previousKey = nullptr;
    for (int i = 0; i < header.Count; ++i) {
        std::uint8_t* slot = entries + static_cast<std::ptrdiff_t>(i) * slotSize;
        const int status = leaf ? UnpackLeafEntry(shape, previousKey, slot, in)
                                : UnpackBranchEntry(length, nextFreePage, slot, in);
        if (status < 0) return status;
        previousKey = slot;
    }
    return in.AtEnd() ? 0 : kCorrupt;
}

}  // namespace koralind::engine
