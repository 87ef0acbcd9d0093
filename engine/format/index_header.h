#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"
#include "engine/format/index_format.h"

namespace koralind::engine {

// The header page of an index file, kept as its 4096-byte image (layout table atop
// index_header.cpp). Every change made through the operations below sets Modified(); writing the
// header is the file handler's business. Slots are 0..32; any other slot number came from a
// damaged value and raises errHeaderCorrupt.
//
// Operations that can refuse return 0 or the negated engine code, and change nothing when they
// refuse; the file handler raises with the table's name.
class TIndexHeader {
public:
    // All zero: not yet a valid header (version 0).
    TIndexHeader() = default;
    // The header of a new file: version 4, next free page 4096, "Sys Deleted" in slot 31 with key
    // length 5, everything else 0, modified.
    static TIndexHeader NewFile();

    std::span<std::uint8_t> Image() { return image_; }
    std::span<const std::uint8_t> Image() const { return image_; }

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Takes over a page just read: the stored modified mark is ignored and cleared.
    void TakeOverImage(std::span<const std::uint8_t> page);
    // Counts one more write and stamps the modified mark; the caller then writes Image().
    void PrepareForWrite();

    std::int32_t ChangeCounter() const;
    void SetChangeCounter(std::int32_t counter);
    void BumpChangeCounter();
    std::uint8_t Version() const;
    void SetCurrentVersion();
    std::int32_t NextFreePage() const;
    void SetNextFreePage(std::int32_t offset);
    int SecondaryCount() const;
    void SetSecondaryCount(int count);
    std::int32_t RecordCount() const;
    void SetRecordCount(std::int32_t count);
    void IncrementRecordCount();
    void DecrementRecordCount();
    bool NoPrimary() const;
    bool StoredModifiedMark() const;

    std::int32_t RootPage(int slot) const;
    void SetRootPage(int slot, std::int32_t offset);
    std::int32_t FreeChainHead(int slot) const;
    void SetFreeChainHead(int slot, std::int32_t offset);
    std::uint16_t KeyLength(int slot) const;

    TIndexDescriptor Descriptor(int slot) const;
    std::array<std::uint16_t, kMaxIndexFields> FieldNumbers(int slot) const;
    void PutDescriptor(int slot, const TIndexDescriptor& descriptor);

    // Refuses 9993 when slot 0 already has a key length, 9487 beyond 16 fields, 12292 for a BLOB
    // field. A definition without fields makes the table one without a primary index.
    int SetPrimaryIndex(const TIndexDefinition& definition,
                        std::span<const TFieldDescriptor> fields);
    // Refuses 9487 (30 secondary indexes, or beyond 16 fields), 10010 (no name), 10022 (a name
    // no identifier may start with), 10027 (the name is taken), 12292 (a BLOB field). The new
    // slot starts with no root and an empty free-page chain: whatever a removed index left there
    // may belong to another tree by now.
    int AddSecondaryIndex(const TIndexDefinition& definition,
                          std::span<const TFieldDescriptor> fields);
    // Overwrites a slot's definition; root 0, the free-page chain kept.
    void StoreDescriptor(int slot, const TIndexDefinition& definition);
    void SetIndexNameAndFields(int slot, const TIndexDefinition& definition);
    // Slot 0: the table no longer has a primary index. A secondary slot with remove: the later
    // secondary slots move down one place and the removed descriptor is parked in the slot that
    // was the last secondary one. Slot 31 and the slots beyond the secondary ones never move.
    void DeleteIndex(int slot, bool remove);
    // Zeroes the slot's definition and root; its free-chain head and removal mark stay.
    void ClearDescriptor(int slot);
    void SetNoPrimary();
    // Only the flag: slot 0 keeps what it holds.
    void ClearNoPrimary();
    // The header part of cutting the file back to its header page: no pages, no records, and no
    // root or chain in the primary, secondary and "Sys Deleted" slots.
    void ResetTrees();

    // Names compare trimmed of blanks and control characters and without regard to case.
    static std::string IndexNameKey(std::string_view name);

private:
    static std::size_t SlotOffset(int slot);
    void FillDescriptor(int slot, const TIndexDefinition& definition);

    std::array<std::uint8_t, kIndexPageSize> image_{};
    bool modified_ = false;
};

// 0 when the definition names no BLOB field; field numbers that name no field are left to the
// header check.
int CheckNoBlobFields(std::span<const std::uint16_t> fieldNumbers,
                      std::span<const TFieldDescriptor> fields);

}  // namespace koralind::engine
