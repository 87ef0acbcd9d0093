// The index descriptor: 120 bytes per slot, 33 slots from offset 14 of the index header page.
// Little-endian; the name is a short string (length byte plus characters zero-filled).
//
//   offset size  meaning
//        0   31  short string [30]: index name, empty for the primary index
//       31    2  key length in bytes, 1..524
//       33    1  descending: 1 when the whole index sorts descending
//       34    1  case-insensitive: 1 when string parts of the key are upper-cased
//       35    1  unique: 1 when no two records may share a key (always 1 for the primary index)
//       36    1  compression of leaf pages: 0 none, 1 duplicate byte, 2 trailing byte, 3 full
//       37    1  number of key fields, 0..16
//       38   16  per key field: 1 when that field sorts descending (used when byte 33 is 0)
//       54   32  16 field numbers of the key fields (uint16), 0 after the last
//       86    4  root page offset, 0 while the index holds no entry
//       90    4  head of the slot's free-page chain, 0 while it is empty
//       94    1  written 0
//       95    1  removal mark of the header repair (1: the index is to be removed)
//       96   24  reserved, written 0
//
// Every offset below is frozen by the format.

#include "engine/format/index_descriptor.h"

#include <algorithm>

#include "engine/base/byte_order.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kIndexNameAt = 0;
constexpr std::size_t kKeyLengthAt = kIndexNameAt + 1 + kIndexNameLength;
constexpr std::size_t kIndexDescendingAt = kKeyLengthAt + 2;
constexpr std::size_t kCaseInsensitiveAt = kIndexDescendingAt + 1;
constexpr std::size_t kUniqueAt = kCaseInsensitiveAt + 1;
constexpr std::size_t kCompressionAt = kUniqueAt + 1;
constexpr std::size_t kIndexFieldCountAt = kCompressionAt + 1;
constexpr std::size_t kFieldDescendingAt = kIndexFieldCountAt + 1;
constexpr std::size_t kFieldNumbersAt = kFieldDescendingAt + kMaxIndexFields;
constexpr std::size_t kRootPageAt = kFieldNumbersAt + 2 * kMaxIndexFields;
constexpr std::size_t kFreeChainHeadAt = kRootPageAt + 4;
constexpr std::size_t kZeroByteAt = kFreeChainHeadAt + 4;
constexpr std::size_t kRemovalMarkAt = kZeroByteAt + 1;
constexpr std::size_t kIndexReservedAt = kRemovalMarkAt + 1;

static_assert(kRootPageAt == kDescriptorRootPageAt &&
              kFreeChainHeadAt == kDescriptorFreeChainHeadAt);
static_assert(kFieldNumbersAt == 54 && kRemovalMarkAt == 95);
static_assert(kIndexReservedAt + 24 == kIndexDescriptorSize);

}  // namespace

void EncodeIndexDescriptor(const TIndexDescriptor& descriptor, std::span<std::uint8_t> block) {
    CheckByteRange(block.size(), 0, kIndexDescriptorSize);
    std::fill_n(block.begin(), kIndexDescriptorSize, 0);
    PutShortString(block, kIndexNameAt, kIndexNameLength, descriptor.Name);
    PutU16(block, kKeyLengthAt, descriptor.KeyLength);
    PutU8(block, kIndexDescendingAt, descriptor.Descending ? 1 : 0);
    PutU8(block, kCaseInsensitiveAt, descriptor.CaseInsensitive ? 1 : 0);
    PutU8(block, kUniqueAt, descriptor.Unique ? 1 : 0);
    PutU8(block, kCompressionAt, descriptor.Compression);
    PutU8(block, kIndexFieldCountAt, descriptor.FieldCount);
    for (int i = 0; i < kMaxIndexFields; ++i) {
        PutU8(block, kFieldDescendingAt + i, descriptor.FieldDescending[i] ? 1 : 0);
        PutU16(block, kFieldNumbersAt + 2 * i, descriptor.FieldNumbers[i]);
    }
    PutI32(block, kRootPageAt, descriptor.RootPage);
    PutI32(block, kFreeChainHeadAt, descriptor.FreeChainHead);
    PutU8(block, kRemovalMarkAt, descriptor.RemovalMark ? 1 : 0);
}

TIndexDescriptor DecodeIndexDescriptor(std::span<const std::uint8_t> block) {
    CheckByteRange(block.size(), 0, kIndexDescriptorSize);
    TIndexDescriptor descriptor;
    descriptor.Name = GetShortString(block, kIndexNameAt, kIndexNameLength);
    descriptor.KeyLength = GetU16(block, kKeyLengthAt);
    descriptor.Descending = GetU8(block, kIndexDescendingAt) != 0;
    descriptor.CaseInsensitive = GetU8(block, kCaseInsensitiveAt) != 0;
    descriptor.Unique = GetU8(block, kUniqueAt) != 0;
    descriptor.Compression = static_cast<TIndexCompression>(GetU8(block, kCompressionAt));
    descriptor.FieldCount = GetU8(block, kIndexFieldCountAt);
    for (int i = 0; i < kMaxIndexFields; ++i) {
        descriptor.FieldDescending[i] = GetU8(block, kFieldDescendingAt + i) != 0;
        descriptor.FieldNumbers[i] = GetU16(block, kFieldNumbersAt + 2 * i);
    }
    descriptor.RootPage = GetI32(block, kRootPageAt);
    descriptor.FreeChainHead = GetI32(block, kFreeChainHeadAt);
    descriptor.RemovalMark = GetU8(block, kRemovalMarkAt) != 0;
    return descriptor;
}

TIndexDefinition DefinitionOf(const TIndexDescriptor& descriptor) {
    TIndexDefinition definition;
    definition.Name = descriptor.Name;
    definition.KeyLength = descriptor.KeyLength;
    definition.Descending = descriptor.Descending;
    definition.CaseInsensitive = descriptor.CaseInsensitive;
    definition.Unique = descriptor.Unique;
    definition.Compression = descriptor.Compression;
    const std::size_t count = std::min<std::size_t>(descriptor.FieldCount, kMaxIndexFields);
    definition.FieldNumbers.assign(descriptor.FieldNumbers.begin(),
                                   descriptor.FieldNumbers.begin() + count);
    definition.FieldDescending.assign(descriptor.FieldDescending.begin(),
                                      descriptor.FieldDescending.begin() + count);
    return definition;
}

}  // namespace koralind::engine
