/*
 * Looks for evidence that an index file and a data file do not match, using "Sys Deleted", the
 * stored counts and at most two records. The tests go from counts to single records, and the first
 * that fails names the sign. A test that cannot be completed because a read failed gives no sign.
 */
#include "engine/index/stale_index_check.h"

#include "engine/index/index_tree.h"
#include "engine/index/index_walker.h"
#include "engine/index/sys_deleted_key.h"

namespace koralind::engine {
namespace {

enum class TListed { Yes, No, Unknown };

// Whether "Sys Deleted" holds the record's status and id, pointing at the record.
TListed RecordListed(TIndexFile& index, TDataFile& data, std::int32_t number) {
    TRecord* record = nullptr;
    if (!data.GetRecord(nullptr, number, record, true, false, false) || record == nullptr)
        return TListed::Unknown;
    // Built while the record is still held; the key is a copy, so the tree search can follow the
    // release.
    const auto key = SysDeletedKeyOfRecord(record->Status(), record->AutoIncValue());
    data.ReleaseRecord(record);
    TIndexTree tree(index, nullptr, kSysDeletedIndex);
    TExactSearch found;
    if (!tree.FindExact(key.data(), kSysDeletedKeyLength, found)) return TListed::Unknown;
    return found.Found && found.RecordNumber == number ? TListed::Yes : TListed::No;
}

// Active entries come first in "Sys Deleted": they are the entries before the first deleted one.
bool CountActiveEntries(TIndexFile& index, std::int64_t entries, std::int64_t& active) {
    TIndexWalker walker(index, nullptr, kSysDeletedIndex);
    const std::uint8_t firstDeleted[kSysDeletedKeyLength] = {kRecordDeleted, 0, 0, 0, 0};
    HeldPage leaf(index);
    TEntryRef at;
    switch (walker.FirstNotBelow(firstDeleted, kSysDeletedKeyLength, leaf, at)) {
        case TWalk::Found:
            // Ranks start at 1: a first deleted entry of rank 8 has 7 active ones before it.
            active = at.Rank - 1;
            return true;
        // Nothing is deleted, or the index is empty and entries is 0.
        case TWalk::None:
            active = entries;
            return true;
        case TWalk::Changed:
            break;
    }
    return false;
}

}  // namespace

TStaleIndexSign FindStaleIndexSign(TIndexFile& index, TDataFile& data) {
    TIndexWalker walker(index, nullptr, kSysDeletedIndex);
    std::int64_t entries = 0;
    if (walker.EntryCount(entries) != TWalk::Found) return TStaleIndexSign::None;
    const std::int32_t records = data.RecordCount();
    if (entries != records) return TStaleIndexSign::EntryCount;
    std::int64_t active = 0;
    if (!CountActiveEntries(index, entries, active)) return TStaleIndexSign::None;
    if (active != index.RecordCount()) return TStaleIndexSign::ActiveCount;
    if (records == 0) return TStaleIndexSign::None;
    // Only No is a sign; Unknown lets the checks go on.
    if (RecordListed(index, data, records) == TListed::No) return TStaleIndexSign::LastRecord;
    const std::int32_t head = data.Header().FreeHead;
    // A head equal to records was already looked up as the last record, and one below 1 names no
    // record.
    if (head >= 1 && head < records && RecordListed(index, data, head) == TListed::No)
        return TStaleIndexSign::FreeListHead;
    return TStaleIndexSign::None;
}

}  // namespace koralind::engine
