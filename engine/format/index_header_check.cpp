/*
 * Judges the primary and secondary slots of an index header against the table's field list, and
 * repairs them. The check stops at the first unsound slot and changes nothing. The repair makes
 * two passes: the first corrects each slot and marks those whose key size cannot be right, the
 * second removes the marked ones. Both work on decoded descriptor copies, which count only once
 * they are put back. A verify-only repair still alters the header in memory, so its caller must
 * decide whether that image may be written.
 */
#include "engine/format/index_header_check.h"

#include <algorithm>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/base/string_helpers.h"

namespace koralind::engine {
namespace {

// Field numbers count from 1. This test has to pass before KeyPartSize or fields[number - 1] is
// used, as neither checks the number.
bool NamesField(std::uint16_t number, std::span<const TFieldDescriptor> fields) {
    return number >= 1 && number <= fields.size();
}

// A key part is the stored value plus one flag byte in front: a 4-byte field takes 5 bytes.
// TIndexKey::Build sizes its parts the same way.
int KeyPartSize(std::uint16_t number, std::span<const TFieldDescriptor> fields) {
    return fields[number - 1].StoredSize + 1;
}

// No key holds a BLOB, and a calculated field has no place in the record to build one from.
bool CanBeKeyField(const TFieldDescriptor& field) {
    return field.FieldType != fldBlob && !field.Calculated;
}

// Expects the result of IndexNameKey, so a name made only of blanks arrives empty and is refused.
bool IsValidIndexName(const std::string& nameKey) {
    return !nameKey.empty() && IsIdentStartChar(nameKey.front());
}

// Capped so that a damaged count, say 200, ends at slot 30 and does not treat "Sys Deleted" as a
// secondary index.
int LastCheckedSlot(const TIndexHeader& header) {
    return std::min(header.SecondaryCount(), kMaxSecondaryIndexes);
}

// 0 means no page and always passes. With a next free page of 12288, 4096 and 8192 pass too, while
// 5000 is off a page boundary and 12288 is not allocated yet.
bool IsPageLinkValid(std::int32_t offset, std::int32_t nextFreePage) {
    if (nextFreePage == kFirstTreePage) return offset == 0;
    return offset == 0 || (IsPageOffsetInRange(offset, nextFreePage));
}

// The list ends at its first 0. Numbers 2, 5, 0 with a FieldCount of 3 count only two fields, and
// the slot is unsound.
bool HasSoundFields(const TIndexDescriptor& descriptor, bool isPrimary, bool noPrimary,
                    std::span<const TFieldDescriptor> fields) {
    if (descriptor.FieldCount > kMaxIndexFields) return false;
    int keySize = 0;
    int counted = 0;
    for (std::uint16_t number : descriptor.FieldNumbers) {
        if (number == 0) break;
        if (!NamesField(number, fields)) {
            // Without a primary index, slot 0 need not name real fields, so a stray number ends
            // the walk instead of failing it.
            if (isPrimary && noPrimary) break;
            return false;
        }
        if (!CanBeKeyField(fields[number - 1])) return false;
        keySize += KeyPartSize(number, fields);
        ++counted;
    }
    if (keySize > kMaxKeyLength) return false;
    if (isPrimary && noPrimary) return true;
    // Keys are built from the first FieldCount numbers: one of them 0 names no field.
    return keySize > 0 && counted == descriptor.FieldCount;
}

bool IsSlotSound(const TIndexHeader& header, int slot, std::span<const TFieldDescriptor> fields) {
    const TIndexDescriptor descriptor = header.Descriptor(slot);
    const bool isPrimary = slot == kPrimaryIndex;
    if (isPrimary) {
        if (!descriptor.Name.empty()) return false;
        // Uniqueness is demanded only when the table has a primary index; a cleared slot 0 is not
        // unique.
        if (!header.NoPrimary() && !descriptor.Unique) return false;
    } else {
        // Names are compared by key, so two that differ only in case or outer blanks count as
        // duplicates.
        const std::string key = TIndexHeader::IndexNameKey(descriptor.Name);
        if (!IsValidIndexName(key)) return false;
        for (int other = 1; other <= LastCheckedSlot(header); ++other) {
            if (other != slot && TIndexHeader::IndexNameKey(header.Descriptor(other).Name) == key)
                return false;
        }
    }
    if (!HasSoundFields(descriptor, isPrimary, header.NoPrimary(), fields)) return false;
    if (descriptor.Compression > icFull) return false;
    return IsPageLinkValid(descriptor.RootPage, header.NextFreePage()) &&
           IsPageLinkValid(descriptor.FreeChainHead, header.NextFreePage());
}

// A verification reports what a repair would fix, and fixes nothing.
std::string FixedEnding(bool verifyOnly) {
    return verifyOnly ? ", error not fixed" : ", error fixed";
}

// The repair of one slot's name: an invalid name, and then a name another secondary slot has,
// get "_" in front.
void RepairName(TIndexHeader& header, int slot, TIndexDescriptor& descriptor, bool verifyOnly,
                const TRepairLog& log) {
    // Stores the new name and reads it back, so that later steps work with the name as the slot
    // really holds it. This also happens in a verify-only run; only the message differs.
    auto rename = [&] {
        descriptor.Name = "_" + descriptor.Name;
        header.PutDescriptor(slot, descriptor);
        descriptor = header.Descriptor(slot);  // cut to the name's capacity
    };
    if (!IsValidIndexName(TIndexHeader::IndexNameKey(descriptor.Name))) {
        log("Invalid index name for index " + descriptor.Name + FixedEnding(verifyOnly));
        rename();
    }
    // Taken after the first rename, because the added "_" may have made the name equal to another
    // one.
    const std::string key = TIndexHeader::IndexNameKey(descriptor.Name);
    for (int other = 1; other <= LastCheckedSlot(header); ++other) {
        if (other != slot && TIndexHeader::IndexNameKey(header.Descriptor(other).Name) == key) {
            log("Duplicate index name for index " + descriptor.Name + FixedEnding(verifyOnly));
            rename();
            return;
        }
    }
}

// Drops the field numbers that name no field, or one no key can hold (damage to the data header
// may have left such a field); answers the key size of those that remain.
int RepairFields(TIndexHeader& header, bool isPrimary, TIndexDescriptor& descriptor,
                 std::span<const TFieldDescriptor> fields, bool verifyOnly,
                 const TRepairLog& log) {
    // Kept numbers close up in their old order: with ten fields, 3, 99, 5 becomes 3, 5.
    std::vector<std::uint16_t> kept;
    for (std::uint16_t number : descriptor.FieldNumbers) {
        if (number == 0) break;
        if (NamesField(number, fields) && CanBeKeyField(fields[number - 1])) {
            kept.push_back(number);
            continue;
        }
        if (isPrimary && header.NoPrimary()) break;
        log("Invalid field number " + std::to_string(number) + " in index " + descriptor.Name +
            (verifyOnly ? FixedEnding(true) : ", field removed from index"));
    }
    // Cleared before the copy so that a shortened list leaves no old numbers behind it.
    descriptor.FieldNumbers = {};
    std::copy(kept.begin(), kept.end(), descriptor.FieldNumbers.begin());
    int keySize = 0;
    for (std::uint16_t number : kept) keySize += KeyPartSize(number, fields);
    return keySize;
}

void RepairSlot(TIndexHeader& header, int slot, std::span<const TFieldDescriptor> fields,
                bool verifyOnly, const TRepairLog& log) {
    const bool isPrimary = slot == kPrimaryIndex;
    TIndexDescriptor descriptor = header.Descriptor(slot);
    // A mark already stored in the file must not make the second pass remove an index that this
    // run finds usable.
    descriptor.RemovalMark = false;
    header.PutDescriptor(slot, descriptor);
    if (isPrimary) {
        // Brought in line with what IsSlotSound demands of slot 0, without a message.
        descriptor.Name.clear();
        descriptor.Unique = true;
    } else {
        RepairName(header, slot, descriptor, verifyOnly, log);
    }
    const int keySize = RepairFields(header, isPrimary, descriptor, fields, verifyOnly, log);
    header.PutDescriptor(slot, descriptor);
    if (isPrimary) {
        // With no usable field left the table becomes one without a primary index. The descriptor
        // is read again because the copy still holds the old definition, and the last
        // PutDescriptor would bring it back.
        if (descriptor.FieldNumbers[0] == 0) {
            header.SetNoPrimary();
            descriptor = header.Descriptor(slot);
        } else if (header.NoPrimary()) {
            header.ClearNoPrimary();
        }
    }
    // Evaluated after the flag is settled above, since an empty key is acceptable only without a
    // primary index.
    const bool needsKey = !isPrimary || !header.NoPrimary();
    const std::string sizeText = "Invalid key size of ";
    if (keySize > kMaxKeyLength || (keySize == 0 && needsKey)) {
        if (verifyOnly) {
            log(sizeText + std::to_string(keySize) + " for index " + descriptor.Name +
                ", error not fixed");
        } else {
            log(sizeText + std::to_string(keySize) + " for index " + descriptor.Name +
                ", error fixed and index removed");
            // Only marked here: removing it now would move the later slots down while the caller
            // is still walking upwards.
            descriptor.RemovalMark = true;
        }
    } else {
        // Fields of 20 and 4 stored bytes give 21 + 5 = 26; a non-unique index adds the record id
        // and gets 30.
        const int keyLength = keySize + (needsKey && !descriptor.Unique ? kLogicalIdKeySize : 0);
        if (descriptor.KeyLength != keyLength) {
            log(sizeText + std::to_string(descriptor.KeyLength) + " for index " + descriptor.Name +
                FixedEnding(verifyOnly));
            descriptor.KeyLength = static_cast<std::uint16_t>(keyLength);
        }
    }
    // The trees are rebuilt anyway: one of an unknown compression is rebuilt without any.
    if (descriptor.Compression > icFull) descriptor.Compression = icNone;
    // Recounted from the kept numbers so that it matches what HasSoundFields counts.
    descriptor.FieldCount = static_cast<std::uint8_t>(
        std::count_if(descriptor.FieldNumbers.begin(), descriptor.FieldNumbers.end(),
                      [](std::uint16_t number) { return number != 0; }));
    header.PutDescriptor(slot, descriptor);
}

}  // namespace

// The count is tested before the loop: a larger one would judge slot 31 as a secondary index, or
// raise in SlotOffset instead of returning a status.
int CheckIndexHeader(const TIndexHeader& header, std::span<const TFieldDescriptor> fields) {
    if (header.Version() != kIndexFileVersion) return -errWrongVersion;
    if (header.SecondaryCount() > kMaxSecondaryIndexes) return -errHeaderCorrupt;
    for (int slot = 0; slot <= header.SecondaryCount(); ++slot) {
        if (!IsSlotSound(header, slot, fields)) return -errHeaderCorrupt;
    }
    return 0;
}

void RepairIndexHeader(TIndexHeader& header, std::span<const TFieldDescriptor> fields,
                       bool verifyOnly, const TRepairLog& log) {
    // Taken once, before removals lower the count.
    const int lastSlot = LastCheckedSlot(header);
    for (int slot = 0; slot <= lastSlot; ++slot) RepairSlot(header, slot, fields, verifyOnly, log);
    // Runs downwards because a removal shifts the later slots. If 2 and 3 are both marked,
    // removing 2 first would move 3 into its place and the loop would pass it by.
    for (int slot = lastSlot; slot >= 0; --slot) {
        if (header.Descriptor(slot).RemovalMark) header.DeleteIndex(slot, true);
    }
    TIndexDescriptor sysDeleted = header.Descriptor(kSysDeletedIndex);
    const std::int32_t root = sysDeleted.RootPage;
    const std::int32_t freeChainHead = sysDeleted.FreeChainHead;
    // Built from a blank descriptor, so that nothing but the tree links survives from a damaged
    // slot.
    sysDeleted = TIndexDescriptor{};
    sysDeleted.Name = kSysDeletedName;
    sysDeleted.KeyLength = kSysDeletedKeyLength;
    sysDeleted.RootPage = root;
    sysDeleted.FreeChainHead = freeChainHead;
    header.PutDescriptor(kSysDeletedIndex, sysDeleted);
    // The repair rebuilds every tree in the current format: a stray version byte would keep the
    // repaired table from opening.
    if (!verifyOnly) header.SetCurrentVersion();
    header.SetModified(true);
}

}  // namespace koralind::engine
