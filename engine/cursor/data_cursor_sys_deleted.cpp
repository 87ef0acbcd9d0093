// Rebuilding the "Sys Deleted" index of a table whose index file was missing and had to be
// created empty: without it every deleted record would pass for an active one.

#include "engine/base/byte_order.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

// Only an empty "Sys Deleted" tree is filled, so a second cursor opening the same table before
// it is closed again adds nothing twice.
void TDataCursor::RebuildSysDeletedIndex() {
    TableWriteScope write(*table_);
    TIndexFile& index = table_->IndexFile();
    if (index.RootPage(kSysDeletedIndex) != 0) return;
    if (!index.NoPrimary()) index.DeleteIndex(kPrimaryIndex, false);
    TDataFile& file = table_->DataFile();
    TIndexTree tree(index, this, kSysDeletedIndex);
    std::int32_t active = 0;
    for (std::int32_t number = 1; number <= file.RecordCount(); ++number) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, number, record, true, false, true);
        std::uint8_t key[kSysDeletedKeyLength] = {};
        key[0] = record->Status();
        IntegerToKey(record->AutoIncValue(), {key + 1, kLogicalIdKeySize});
        file.ReleaseRecord(record);
        if (key[0] == kRecordActive) ++active;
        if (!tree.Insert(key, number)) Raise(errRecordChanged);
    }
    index.SetRecordCount(active);
    table_->WriteBuffers({.ForceIndexHeader = true});
    SaveChangeCounters();
}

}  // namespace koralind::engine
