#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/format/index_format.h"

namespace koralind::engine {

// Frozen by the index file format (layout table atop index_descriptor.cpp).
inline constexpr std::size_t kIndexDescriptorSize = 120;
inline constexpr std::size_t kIndexNameLength = 30;
// The two fields the tree code reads and writes in place, without decoding the descriptor.
inline constexpr std::size_t kDescriptorRootPageAt = 86;
inline constexpr std::size_t kDescriptorFreeChainHeadAt = 90;

// One descriptor slot of the index header, decoded. This is also the copy the SQL layer receives.
// Flags read from a file are true for any nonzero byte; Compression keeps the stored byte even
// when it names no compression, so that checks can see it.
struct TIndexDescriptor {
    std::string Name;  // empty for the primary index
    std::uint16_t KeyLength = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
    TIndexCompression Compression = icNone;
    std::uint8_t FieldCount = 0;
    std::array<bool, kMaxIndexFields> FieldDescending{};
    std::array<std::uint16_t, kMaxIndexFields> FieldNumbers{};
    std::int32_t RootPage = 0;       // 0 while the index holds no entry
    std::int32_t FreeChainHead = 0;  // 0 while the slot's free-page chain is empty
    bool RemovalMark = false;        // set only while the header repair runs

    bool operator==(const TIndexDescriptor&) const = default;
};

// What a caller asks an index to be: the fields may number more than a slot holds, which the
// header operations refuse.
struct TIndexDefinition {
    std::string Name;
    std::uint16_t KeyLength = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
    TIndexCompression Compression = icNone;
    std::vector<std::uint16_t> FieldNumbers;
    std::vector<bool> FieldDescending;  // per key field; missing entries count as ascending
};

// block must hold at least kIndexDescriptorSize bytes; exactly those are written, the byte after
// the free-chain head and the reserved tail as 0. A name is cut to 30 bytes at a character
// boundary.
void EncodeIndexDescriptor(const TIndexDescriptor& descriptor, std::span<std::uint8_t> block);
TIndexDescriptor DecodeIndexDescriptor(std::span<const std::uint8_t> block);

// The definition that makes an index like the descriptor's again: its name, key length, order,
// uniqueness, compression and key fields. A damaged field count reads no further than the slot's
// kMaxIndexFields fields.
TIndexDefinition DefinitionOf(const TIndexDescriptor& descriptor);

}  // namespace koralind::engine
