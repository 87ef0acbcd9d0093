// The header page of an index file (".IDX"): the first 4096 bytes, stored scrambled as one unit
// when the table is scrambled. Little-endian; fields at odd offsets are written byte by byte.
//
//   offset size  meaning
//        0    4  change counter (signed): + 1 at every header write
//        4    4  reserved: 0 in a new file, carried unchanged
//        8    1  format version: 4
//        9    4  next free page: where the next new page is appended; 4096 in a new file
//       13    1  number of secondary indexes, 0..30
//       14 3960  33 index descriptors of 120 bytes (index_descriptor.cpp): slot 0 the primary
//                index, 1..30 secondary indexes, 31 "Sys Deleted", 32 reserved
//     3974    4  record count: active records of the table, kept by the cursor
//     3978    1  no-primary flag: 1 when the table has no primary index (slot 0 is then clear)
//     3979    1  modified mark: the writer's header-modified flag; ignored when read
//     3980  116  reserved, 0
//
// Every offset below is frozen by the format.

#include "engine/format/index_header.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/string_helpers.h"
#include "engine/lang/language_support.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kIndexChangeCounterAt = 0;
constexpr std::size_t kReservedWordAt = kIndexChangeCounterAt + 4;
constexpr std::size_t kIndexVersionAt = kReservedWordAt + 4;
constexpr std::size_t kNextFreePageAt = kIndexVersionAt + 1;
constexpr std::size_t kSecondaryCountAt = kNextFreePageAt + 4;
constexpr std::size_t kDescriptorsAt = kSecondaryCountAt + 1;
constexpr std::size_t kRecordCountAt = kDescriptorsAt + kIndexSlotCount * kIndexDescriptorSize;
constexpr std::size_t kNoPrimaryAt = kRecordCountAt + 4;
constexpr std::size_t kModifiedMarkAt = kNoPrimaryAt + 1;
constexpr std::size_t kReservedTailAt = kModifiedMarkAt + 1;

static_assert(kDescriptorsAt == 14 && kRecordCountAt == 3974 && kModifiedMarkAt == 3979);
static_assert(kReservedTailAt + 116 == kIndexPageSize);

// KeyLength reads the two bytes at this place directly instead of decoding the whole block, so the
// value must agree with where EncodeIndexDescriptor puts the key length. For slot 1 that is header
// byte 14 + 120 + 31 = 165.
constexpr std::size_t kKeyLengthInDescriptor = 31;



}  // namespace

// Field numbers count from 1, so number n looks at fields[n - 1]. A 0 or a number past the last
// field is skipped, not refused.
int CheckNoBlobFields(std::span<const std::uint16_t> fieldNumbers,
                      std::span<const TFieldDescriptor> fields) {
    for (std::uint16_t number : fieldNumbers) {
        if (number >= 1 && number <= fields.size() && fields[number - 1].FieldType == fldBlob)
            return -errInvalidIndexFieldType;
    }
    return 0;
}

// Only the fields that differ from zero are written, since a default header is already all zero.
// The next free page starts at 4096, which makes the first appended page follow the header page
// directly.
TIndexHeader TIndexHeader::NewFile() {
    TIndexHeader header;
    PutU8(header.image_, kIndexVersionAt, kIndexFileVersion);
    PutI32(header.image_, kNextFreePageAt, kFirstTreePage);
    TIndexDescriptor sysDeleted;
    sysDeleted.Name = kSysDeletedName;
    sysDeleted.KeyLength = kSysDeletedKeyLength;
    header.PutDescriptor(kSysDeletedIndex, sysDeleted);
    header.modified_ = true;
    return header;
}

// The size check has to come first: the copy reads 4096 bytes however short the span is. Clearing
// the mark in the image keeps StoredModifiedMark from answering with the previous writer's state.
void TIndexHeader::TakeOverImage(std::span<const std::uint8_t> page) {
    CheckByteRange(page.size(), 0, kIndexPageSize);
    std::copy_n(page.begin(), kIndexPageSize, image_.begin());
    PutU8(image_, kModifiedMarkAt, 0);
    modified_ = false;
}

// Call it once per write, as each call advances the counter. modified_ itself stays as it is;
// resetting it after the write is up to the caller.
void TIndexHeader::PrepareForWrite() {
    BumpChangeCounter();
    PutU8(image_, kModifiedMarkAt, modified_ ? 1 : 0);
}

std::int32_t TIndexHeader::ChangeCounter() const {
    return GetI32(image_, kIndexChangeCounterAt);
}

// Leaves modified_ alone, so moving the counter does not by itself mark the header as changed.
void TIndexHeader::SetChangeCounter(std::int32_t counter) {
    PutI32(image_, kIndexChangeCounterAt, counter);
}

// The addition is done unsigned because signed overflow is undefined: 2147483647 is followed by
// -2147483648.
void TIndexHeader::BumpChangeCounter() {
    // The counter only has to differ from what other processes last saw; it wraps.
    SetChangeCounter(static_cast<std::int32_t>(static_cast<std::uint32_t>(ChangeCounter()) + 1));
}

std::uint8_t TIndexHeader::Version() const {
    return GetU8(image_, kIndexVersionAt);
}

// Does not set modified_; RepairIndexHeader sets it separately after calling this.
void TIndexHeader::SetCurrentVersion() {
    PutU8(image_, kIndexVersionAt, kIndexFileVersion);
}

std::int32_t TIndexHeader::NextFreePage() const {
    return GetI32(image_, kNextFreePageAt);
}

void TIndexHeader::SetNextFreePage(std::int32_t offset) {
    PutI32(image_, kNextFreePageAt, offset);
    modified_ = true;
}

// Gives the raw byte, which in a damaged file can be as high as 255. Code that walks the slots
// caps it at kMaxSecondaryIndexes first, or it would run into slot 31 and beyond.
int TIndexHeader::SecondaryCount() const {
    return GetU8(image_, kSecondaryCountAt);
}

// The count is stored in one byte and is not checked here; callers keep it within 0..30.
void TIndexHeader::SetSecondaryCount(int count) {
    PutU8(image_, kSecondaryCountAt, static_cast<std::uint8_t>(count));
    modified_ = true;
}

std::int32_t TIndexHeader::RecordCount() const {
    return GetI32(image_, kRecordCountAt);
}

void TIndexHeader::SetRecordCount(std::int32_t count) {
    PutI32(image_, kRecordCountAt, count);
    modified_ = true;
}

void TIndexHeader::IncrementRecordCount() {
    SetRecordCount(RecordCount() + 1);
}
void TIndexHeader::DecrementRecordCount() {
    SetRecordCount(RecordCount() - 1);
}

bool TIndexHeader::NoPrimary() const {
    return GetU8(image_, kNoPrimaryAt) != 0;
}

bool TIndexHeader::StoredModifiedMark() const {
    return GetU8(image_, kModifiedMarkAt) != 0;
}

// Every access to a slot gets its position here, so this range check is what keeps reads and
// writes inside the image. Slot 31 starts at 14 + 31 × 120 = 3734.
std::size_t TIndexHeader::SlotOffset(int slot) {
    if (slot < 0 || slot >= kIndexSlotCount) RaiseEngineError(errHeaderCorrupt);
    return kDescriptorsAt + static_cast<std::size_t>(slot) * kIndexDescriptorSize;
}

std::int32_t TIndexHeader::RootPage(int slot) const {
    return GetI32(image_, SlotOffset(slot) + kDescriptorRootPageAt);
}

// Patches four bytes in place and leaves the rest of the slot untouched. A descriptor copy decoded
// earlier still holds the old root, and putting it back would undo this.
void TIndexHeader::SetRootPage(int slot, std::int32_t offset) {
    PutI32(image_, SlotOffset(slot) + kDescriptorRootPageAt, offset);
    modified_ = true;
}

std::int32_t TIndexHeader::FreeChainHead(int slot) const {
    return GetI32(image_, SlotOffset(slot) + kDescriptorFreeChainHeadAt);
}

void TIndexHeader::SetFreeChainHead(int slot, std::int32_t offset) {
    PutI32(image_, SlotOffset(slot) + kDescriptorFreeChainHeadAt, offset);
    modified_ = true;
}

// 0 means the slot holds no index; SetPrimaryIndex relies on that to tell whether slot 0 is taken.
std::uint16_t TIndexHeader::KeyLength(int slot) const {
    return GetU16(image_, SlotOffset(slot) + kKeyLengthInDescriptor);
}

// The result is a decoded copy: changes to it reach the image only through PutDescriptor.
TIndexDescriptor TIndexHeader::Descriptor(int slot) const {
    return DecodeIndexDescriptor(std::span(image_).subspan(SlotOffset(slot), kIndexDescriptorSize));
}

std::array<std::uint16_t, kMaxIndexFields> TIndexHeader::FieldNumbers(int slot) const {
    return Descriptor(slot).FieldNumbers;
}

// Replaces all 120 bytes, root page and free-chain head included. To change part of a slot, start
// from a fresh Descriptor(slot), as FillDescriptor does, or the tree links are lost.
void TIndexHeader::PutDescriptor(int slot, const TIndexDescriptor& descriptor) {
    EncodeIndexDescriptor(descriptor,
                          std::span(image_).subspan(SlotOffset(slot), kIndexDescriptorSize));
    modified_ = true;
}

// Language 0 is used whatever the table's language, so two names compare the same way in every
// table.
std::string TIndexHeader::IndexNameKey(std::string_view name) {
    return UpperCaseByLanguage(0, 0, TrimBlanks(name));
}

// Starts from the stored descriptor so that what the definition does not carry, such as the
// free-chain head, survives.
void TIndexHeader::FillDescriptor(int slot, const TIndexDefinition& definition) {
    TIndexDescriptor descriptor = Descriptor(slot);
    descriptor.Name = definition.Name;
    descriptor.KeyLength = definition.KeyLength;
    descriptor.Descending = definition.Descending;
    descriptor.CaseInsensitive = definition.CaseInsensitive;
    descriptor.Unique = definition.Unique;
    descriptor.Compression = definition.Compression;
    // The descriptor's arrays have 16 places. SetPrimaryIndex and AddSecondaryIndex refuse longer
    // lists beforehand, but StoreDescriptor does not, so the cut here prevents an overrun.
    const std::size_t fieldCount =
        std::min<std::size_t>(definition.FieldNumbers.size(), kMaxIndexFields);
    descriptor.FieldCount = static_cast<std::uint8_t>(fieldCount);
    // Numbers of a longer old definition must not stay behind: going from five fields to two,
    // places 2..4 would still name fields, and the header check would count five against a
    // FieldCount of 2.
    descriptor.FieldNumbers = {};
    descriptor.FieldDescending = {};
    for (std::size_t i = 0; i < fieldCount; ++i) {
        descriptor.FieldNumbers[i] = definition.FieldNumbers[i];
        // The direction list may be shorter than the field list; fields without an entry are
        // ascending.
        descriptor.FieldDescending[i] =
            i < definition.FieldDescending.size() && definition.FieldDescending[i];
    }
    // A tree built for the old definition is ordered by other keys, so the slot lets go of it.
    descriptor.RootPage = 0;
    PutDescriptor(slot, descriptor);
}

// All refusals come before the first write, which is what keeps a refused call free of effects.
int TIndexHeader::SetPrimaryIndex(const TIndexDefinition& definition,
                                  std::span<const TFieldDescriptor> fields) {
    if (KeyLength(kPrimaryIndex) != 0) return -errPrimaryIndexExists;
    if (definition.FieldNumbers.size() > kMaxIndexFields) return -errIndexLimits;
    if (int status = CheckNoBlobFields(definition.FieldNumbers, fields); status < 0) return status;
    if (definition.FieldNumbers.empty()) {
        SetNoPrimary();
        return 0;
    }
    ClearNoPrimary();
    TIndexDefinition primary = definition;
    // The header check accepts a primary index only without a name and unique, whatever the
    // definition says.
    primary.Name.clear();
    primary.Unique = true;
    FillDescriptor(kPrimaryIndex, primary);
    // FillDescriptor carried the slot's old chain head over, so it is emptied here.
    SetFreeChainHead(kPrimaryIndex, 0);
    return 0;
}

// The new index takes the slot right after the last secondary one: with two present it gets slot
// 3. The empty-name test must precede front(), which is undefined on an empty string.
int TIndexHeader::AddSecondaryIndex(const TIndexDefinition& definition,
                                    std::span<const TFieldDescriptor> fields) {
    const int count = SecondaryCount();
    if (count >= kMaxSecondaryIndexes || definition.FieldNumbers.size() > kMaxIndexFields)
        return -errIndexLimits;
    if (definition.Name.empty()) return -errSecondaryIndexNameMissing;
    if (!IsIdentStartChar(definition.Name.front())) return -errInvalidIndexName;
    const std::string key = IndexNameKey(definition.Name);
    for (int slot = 1; slot <= count; ++slot) {
        if (IndexNameKey(Descriptor(slot).Name) == key) return -errIndexExists;
    }
    if (int status = CheckNoBlobFields(definition.FieldNumbers, fields); status < 0) return status;
    const int slot = count + 1;
    SetSecondaryCount(slot);
    FillDescriptor(slot, definition);
    SetFreeChainHead(slot, 0);
    return 0;
}

void TIndexHeader::StoreDescriptor(int slot, const TIndexDefinition& definition) {
    // FillDescriptor rewrites the whole block, which zeroes byte 94 and the reserved tail.
    FillDescriptor(slot, definition);
}

// FieldCount, key length, directions and tree links stay as stored, so the new list needs as many
// fields as the old one: the header check compares the numbers with FieldCount.
void TIndexHeader::SetIndexNameAndFields(int slot, const TIndexDefinition& definition) {
    TIndexDescriptor descriptor = Descriptor(slot);
    descriptor.Name = definition.Name;
    descriptor.FieldNumbers = {};
    const std::size_t fieldCount =
        std::min<std::size_t>(definition.FieldNumbers.size(), kMaxIndexFields);
    std::copy_n(definition.FieldNumbers.begin(), fieldCount, descriptor.FieldNumbers.begin());
    PutDescriptor(slot, descriptor);
}

// With four secondary indexes, removing slot 2 moves slots 3 and 4 to 2 and 3, parks the removed
// block in slot 4 and sets the count to 3. For a secondary slot without remove, only modified_
// changes.
void TIndexHeader::DeleteIndex(int slot, bool remove) {
    modified_ = true;
    if (slot == kPrimaryIndex) {
        SetNoPrimary();
        return;
    }
    // The cap keeps a damaged count from drawing slot 31 into the move.
    const int count = std::min(SecondaryCount(), kMaxSecondaryIndexes);
    if (!remove || slot < 1 || slot > count) return;
    const auto removedAt = image_.begin() + static_cast<std::ptrdiff_t>(SlotOffset(slot));
    // Saved first because the move overwrites it.
    std::array<std::uint8_t, kIndexDescriptorSize> removed;
    std::copy_n(removedAt, kIndexDescriptorSize, removed.begin());
    const auto lastEnd =
        image_.begin() + static_cast<std::ptrdiff_t>(SlotOffset(count) + kIndexDescriptorSize);
    // Source and target overlap; copying forward is correct because the target lies before the
    // source. For the last slot the range is empty and the block is simply written back.
    std::copy(removedAt + kIndexDescriptorSize, lastEnd, removedAt);
    std::copy(removed.begin(), removed.end(), lastEnd - kIndexDescriptorSize);
    SetSecondaryCount(count - 1);
}

// The key length becomes 0 as well, which lets SetPrimaryIndex accept a new primary index later.
void TIndexHeader::ClearDescriptor(int slot) {
    const TIndexDescriptor old = Descriptor(slot);
    TIndexDescriptor cleared;
    cleared.FreeChainHead = old.FreeChainHead;
    cleared.RemovalMark = old.RemovalMark;
    PutDescriptor(slot, cleared);
}

void TIndexHeader::SetNoPrimary() {
    PutU8(image_, kNoPrimaryAt, 1);
    ClearDescriptor(kPrimaryIndex);
}

void TIndexHeader::ClearNoPrimary() {
    PutU8(image_, kNoPrimaryAt, 0);
    modified_ = true;
}

// With the next free page back at 4096 the header check accepts no link but 0, so roots and chains
// have to go together with it. Slots past the secondary count are left alone; AddSecondaryIndex
// resets their links when it reuses them.
void TIndexHeader::ResetTrees() {
    SetNextFreePage(kFirstTreePage);
    SetRecordCount(0);
    const int lastSecondary = std::min(SecondaryCount(), kMaxSecondaryIndexes);
    for (int slot = 0; slot <= lastSecondary; ++slot) {
        SetRootPage(slot, 0);
        SetFreeChainHead(slot, 0);
    }
    // Slot 31 lies outside the loop's range and is reset separately.
    SetRootPage(kSysDeletedIndex, 0);
    SetFreeChainHead(kSysDeletedIndex, 0);
}

}  // namespace koralind::engine
