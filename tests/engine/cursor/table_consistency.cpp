/*
 * Reads every physical record into memory, derives from these copies the entries each index should
 * hold, and compares them as sets of key and record number with what the index trees contain. The
 * checks append their findings to one shared list and carry on, so one call can report several
 * unrelated faults. Element i of the copied records is record i + 1 throughout. The caller's
 * cursor supplies the keys: it is switched from index to index and set back afterwards.
 */
#include "tests/engine/cursor/table_consistency.h"

#include <set>
#include <utility>

#include "engine/base/byte_order.h"
#include "engine/format/index_format.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_records_check.h"
#include "engine/index/stale_index_check.h"
#include "engine/maint/table_repair_log.h"
#include "engine/table/data_table.h"
#include "tests/engine/index/index_tree_checker.h"

namespace koralind::engine::editing_testing {
namespace {

using TKeyBytes = std::vector<std::uint8_t>;
using TEntries = std::set<std::pair<TKeyBytes, std::int32_t>>;

std::vector<TKeyBytes> ReadRecords(TDataTable& table) {
    TDataFile& file = table.DataFile();
    std::vector<TKeyBytes> records;
    for (std::int32_t number = 1; number <= file.RecordCount(); ++number) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, number, record, true, false, false);
        // Copied before the release, since the cache may evict a record once it is no longer
        // pinned.
        records.emplace_back(record->Buffer(), record->Buffer() + file.RecordSize());
        file.ReleaseRecord(record);
    }
    return records;
}

// Keys and Records run in parallel: position i of both describes one tree entry.
TEntries TreeEntries(TIndexFile& file, int index, std::vector<std::string>& faults) {
    test::TIndexTreeContents contents;
    for (const std::string& fault : test::CheckIndexTree(file, index, &contents))
        faults.push_back("index " + std::to_string(index) + ": " + fault);
    TEntries entries;
    for (std::size_t i = 0; i < contents.Keys.size(); ++i)
        entries.emplace(contents.Keys[i], contents.Records[i]);
    // The set swallows a repeated pair of key and record, so three entries with one pair twice
    // leave a set of 2 against 3 keys. Equal keys of different records remain separate entries.
    if (entries.size() != contents.Keys.size())
        faults.push_back("index " + std::to_string(index) + ": duplicate entries");
    return entries;
}

// Looks both ways, so a record indexed under a wrong key gives two lines: its right entry is
// missing and the wrong one is stray.
void Compare(int index, const TEntries& expected, const TEntries& actual,
             std::vector<std::string>& faults) {
    for (const auto& entry : expected)
        if (!actual.contains(entry))
            faults.push_back("index " + std::to_string(index) + ": no entry for record " +
                             std::to_string(entry.second));
    for (const auto& entry : actual)
        if (!expected.contains(entry))
            faults.push_back("index " + std::to_string(index) + ": stray entry for record " +
                             std::to_string(entry.second));
}

}  // namespace

std::vector<std::string> CheckTableConsistency(TDataCursor& checker) {
    std::vector<std::string> faults;
    TDataTable& table = *checker.Table();
    TableReadScope read(table);
    const std::vector<TKeyBytes> records = ReadRecords(table);
    TIndexFile& indexFile = table.IndexFile();
    for (const std::string& fault : test::CheckIndexFile(indexFile))
        faults.push_back("index file: " + fault);

    TEntries sysDeleted;
    std::int32_t active = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The key is the status byte followed by the record ID in key form. Deleted records get an
        // entry here too, unlike in the indexes below.
        TKeyBytes key(kSysDeletedKeyLength, 0);
        key[0] = records[i][kRecordStatusOffset];
        IntegerToKey(TDataCursor::GetRecordID(records[i].data()), {key.data() + 1, 4});
        sysDeleted.emplace(key, static_cast<std::int32_t>(i + 1));
        if (key[0] == kRecordActive) ++active;
    }
    Compare(kSysDeletedIndex, sysDeleted, TreeEntries(indexFile, kSysDeletedIndex, faults), faults);
    if (indexFile.RecordCount() != active)
        faults.push_back("active count " + std::to_string(indexFile.RecordCount()) + ", scan " +
                         std::to_string(active));

    const int saved = checker.GetIndexNumber();
    std::vector<int> indexes;
    if (table.HasPrimaryIndex()) indexes.push_back(kPrimaryIndex);
    for (int index = 1; index <= table.SecondaryIndexCount(); ++index) indexes.push_back(index);
    for (int index : indexes) {
        // Must come before GetKeyLength and BuildKey, which take no index number and go by the
        // cursor's current one.
        checker.SetIndexNumber(index);
        TEntries expected;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Deleted records are left out of the expected set, so an entry still pointing at one
            // is reported as stray.
            if (records[i][kRecordStatusOffset] != kRecordActive) continue;
            TKeyBytes key(static_cast<std::size_t>(checker.GetKeyLength()), 0);
            checker.BuildKey(records[i].data(), key.data());
            expected.emplace(key, static_cast<std::int32_t>(i + 1));
        }
        Compare(index, expected, TreeEntries(indexFile, index, faults), faults);
    }
    checker.SetIndexNumber(saved);

    // The engine's own verification must agree that the table is sound, and so must the check
    // every open makes.
    const TKeyLanguage language{checker.GetLanguageID(), checker.GetSortID()};
    for (const TIndexFault& fault :
         CheckIndexesAgainstRecords(indexFile, table.DataFile(), language)) {
        // A negative index number has no descriptor to take a name from.
        const std::string name = fault.Index >= 0 ? indexFile.Descriptor(fault.Index).Name : "";
        faults.push_back("verification: " + IndexFaultLine(fault, name, false));
    }
    if (FindStaleIndexSign(indexFile, table.DataFile()) != TStaleIndexSign::None)
        faults.push_back("the index file looks stale to the open");

    if (table.HasPrimaryIndex()) {
        std::set<std::int32_t> seen;
        const TDataFile& file = table.DataFile();
        std::int32_t at = file.GetFreeHead();
        // An empty list shows as the number the next new record would get; 0 ends the walk before
        // it starts.
        if (at == file.NextRecord()) at = 0;
        while (at != 0) {
            // The range test comes first because the number indexes the copies below. A failed
            // insert means a repeated number: links 9, 5, 9 stop at the second 9 instead of
            // circling.
            if (at < 1 || at > static_cast<std::int32_t>(records.size()) ||
                !seen.insert(at).second) {
                faults.push_back("free list runs astray at " + std::to_string(at));
                break;
            }
            const TKeyBytes& record = records[static_cast<std::size_t>(at - 1)];
            if (record[kRecordStatusOffset] != kRecordDeleted)
                faults.push_back("active record " + std::to_string(at) + " on the free list");
            // A deleted record keeps the number of the next free one where an active record has
            // its own number; 0 ends the list.
            at = GetI32({record.data(), kFirstFieldOffset}, kRecordNumberOffset);
        }
    }
    return faults;
}

}  // namespace koralind::engine::editing_testing
