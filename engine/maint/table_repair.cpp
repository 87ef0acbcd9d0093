// Verification and repair of a table. The cursor opens the table exclusively in repair mode
// (no header checks, no automatic index rebuild), compares every index with the records (the
// index file as it was: a repair empties it next), lets each file handler check and mend its
// header (a BLOB file cut inside its header gets a new one, its blocks lost with the cut), then
// walks the physical records once:
//  - a status that is neither active nor deleted makes the record a deleted one;
//  - a record without a record id, or with one an earlier record has, gets one above every id
//    in the table, so that a stale counter cannot hand out an id another record already has;
//  - BLOB references outside the BLOB file's blocks are cleared, the others' chains checked
//    (an active record's only: a deleted record's blocks were freed with it);
//  - repair only: an active record's keys go into every index of the emptied index file, a
//    record whose unique key is already taken is deleted instead, and every record goes into
//    "Sys Deleted".
// A verification reads and reports and writes nothing, in any file.

#include "engine/maint/table_repair.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/blob/blob_file.h"
#include "engine/cursor/cursor_maintenance.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/pinned_record.h"
#include "engine/format/blob_format.h"
#include "engine/format/data_file_check.h"
#include "engine/format/data_header_repair.h"
#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "engine/format/index_header_check.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_records_check.h"
#include "engine/index/index_tree.h"
#include "engine/index/stale_index_check.h"
#include "engine/io/file_handler.h"
#include "engine/lang/language_table.h"
#include "engine/maint/data_file_layout.h"
#include "engine/maint/table_repair_log.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "platform/scoped_value.h"

namespace koralind::engine {
namespace {

// A BLOB field's stored reference after its null flag: first block, then the value's BLOB id.
constexpr std::size_t kBlobFirstBlockOffset = 1;
constexpr std::size_t kBlobIdOffset = kBlobFirstBlockOffset + 4;

}  // namespace

// One run over an open table; the cursor is closed by RepairTable.
class TTableRepair::Pass {
    using TKey = std::array<std::uint8_t, kMaxKeyLength>;

public:
    // refused: a repair that found a data header it cannot fix runs as a verification.
    // layoutLines: what the check before the open found and mended (data_file_layout.h).
    Pass(TDataCursor& cursor, bool verifyOnly, bool afterUpgrade, bool refused,
         std::vector<std::string> layoutLines)
        : layoutLines_(std::move(layoutLines)),
          cursor_(cursor),
          table_(*cursor.Table()),
          file_(table_.DataFile()),
          verifyOnly_(verifyOnly || refused),
          refused_(refused),
          afterUpgrade_(afterUpgrade),
          indexFileMissing_(table_.IndexRecreated()) {}

    // Whether every fault found was fixed (always true for a verification).
    bool Run() {
        Log(RepairStartedLine(cursor_.TableName(), verifyOnly_ && !refused_, platform::Now()));
        for (const std::string& line : layoutLines_) Log(line);
        ReportHeadersTheOpenRefuses();
        CheckFreeList();
        if (indexFileMissing_) {
            Log(MissingIndexFileLine(!verifyOnly_));
        } else {
            CompareIndexesWithRecords();
        }
        if (!verifyOnly_) cursor_.ResetIndexFile();
        RepairFiles();
        TCursorMaintenance(cursor_).CopyTableState();
        FindLargestId();
        counterStale_ = file_.LastAutoInc() < largestId_;
        const std::int32_t count = file_.RecordCount();
        for (std::int32_t number = 1; number <= count; ++number) {
            CheckRecord(number);
            cursor_.DoRepairProgress(number, count);
        }
        Finish();
        const bool unfixed = unfixed_ || refused_;
        const TRepairEnd end = unfixed ? TRepairEnd::Unfixed : TRepairEnd::Completed;
        Log(RepairEndedLine(cursor_.TableName(), verifyOnly_ && !refused_, end, platform::Now()));
        return !unfixed;
    }

private:
    void Log(const std::string& line) { cursor_.ReportRepair(line); }

    // Before a repair empties the index file: whatever it reports, the rebuild mends. Keys can
    // only be compared by a record layout and index definitions that hold; where they do not,
    // the header repairs report that, and the next verification compares.
    void CompareIndexesWithRecords() {
        if (!HeadersSound()) return;
        TIndexFile& index = table_.IndexFile();
        const bool fixed = !verifyOnly_;
        if (IndexFileStale()) Log(StaleIndexFileLine(fixed));
        std::vector<TIndexFault> faults;
        if (std::optional<TIndexFault> cut = CheckIndexFileLength(index)) faults.push_back(*cut);
        const std::vector<TIndexFault> compared = CheckIndexesAgainstRecords(
            index, file_, TCursorMaintenance(cursor_).IndexKeys().Language());
        faults.insert(faults.end(), compared.begin(), compared.end());
        for (const TIndexFault& fault : faults) {
            const std::string name = fault.Index >= 0 ? index.Descriptor(fault.Index).Name : "";
            Log(IndexFaultLine(fault, name, fixed));
        }
    }

    // The header repairs below report what they know how to mend; whatever else keeps the table
    // from opening must not pass as sound (a repair makes each header anew). An upgrade hands
    // over headers only its repair finishes.
    void ReportHeadersTheOpenRefuses() {
        if (afterUpgrade_) return;
        if (Refuses([this] { file_.CheckHeader(); }) && !DataHeaderRepairReports())
            Log(HeaderRefusedLine("data file", refusal_, !verifyOnly_));
        if (!indexFileMissing_ && Refuses([this] { table_.IndexFile().CheckHeader(); }) &&
            !IndexHeaderRepairReports())
            Log(HeaderRefusedLine("index file", refusal_, !verifyOnly_));
        if (!table_.BlobInUse()) return;
        // The open took a new header for the one cut off (TBlobFile::OpenForRepair); the
        // references into the blocks that went with it are reported record by record.
        const std::int64_t blobFileSize = table_.BlobFile().GetFileSize();
        if (blobFileSize < kBlobHeaderSize) {
            Log(BlobHeaderCutLine(blobFileSize, !verifyOnly_));
        } else if (Refuses([this] { table_.BlobFile().CheckHeader(); })) {
            Log(HeaderRefusedLine("BLOB file", refusal_, !verifyOnly_));
        }
    }

    template <typename TCheck>
    bool Refuses(TCheck check) {
        try {
            check();
            return false;
        } catch (const EOSTRELEngineError& error) {
            refusal_ = error.ErrorCode();
            return true;
        }
    }

    // Whether the header repair, run on copies, has a finding of its own to report.
    bool DataHeaderRepairReports() {
        TDataHeader header = file_.Header();
        std::vector<TFieldDescriptor> fields(file_.Fields().begin(), file_.Fields().end());
        bool reported = false;
        THeaderRepairActions actions;
        actions.Report = [&reported](std::string_view) { reported = true; };
        actions.FileSize = [this] { return DataFileSize(); };
        RepairDataHeader(header, fields, true, actions);
        return reported;
    }

    bool IndexHeaderRepairReports() {
        TIndexHeader header = table_.IndexFile().Header();
        bool reported = false;
        RepairIndexHeader(header, file_.Fields(), true,
                          [&reported](const std::string&) { reported = true; });
        return reported;
    }

    std::uint64_t DataFileSize() {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(file_.GetFileSize(), 0));
    }

    // The next insert takes the list's head, and the one after that the head's link: a link
    // outside the records, back into the list or to an active record would hand out a record
    // that is not there or overwrite a live one. The data header repair empties the list.
    void CheckFreeList() {
        if (!DataHeaderSound()) return;
        const std::int32_t count = file_.RecordCount();
        std::int32_t at = file_.GetFreeHead();
        if (at == file_.NextRecord()) return;
        std::vector<bool> seen(static_cast<std::size_t>(std::max(count, 0)) + 1, false);
        while (at != 0) {
            if (at < 1 || at > count || seen[static_cast<std::size_t>(at)]) {
                Log(FreeListLine(at, !verifyOnly_));
                return;
            }
            seen[static_cast<std::size_t>(at)] = true;
            TPinnedRecord record(file_, at, cursor_.TableName());
            if (record->Status() != kRecordDeleted) {
                Log(FreeListLine(at, !verifyOnly_));
                return;
            }
            at = record->NextFree();
        }
    }

    bool DataHeaderSound() {
        try {
            file_.CheckHeader();
            return true;
        } catch (const EOSTRELEngineError&) {
            return false;
        }
    }

    bool HeadersSound() {
        try {
            file_.CheckHeader();
            table_.IndexFile().CheckHeader();
            return true;
        } catch (const EOSTRELEngineError&) {
            return false;
        }
    }

    // A tree too damaged to answer is reported by the comparison.
    bool IndexFileStale() {
        try {
            return FindStaleIndexSign(table_.IndexFile(), file_) != TStaleIndexSign::None;
        } catch (const EOSTRELEngineError&) {
            return false;
        }
    }

    void RepairFiles() {
        file_.RepairHeader(cursor_, verifyOnly_);
        table_.IndexFile().RepairHeader(&cursor_, verifyOnly_);
        if (!verifyOnly_) OpenBlobFileOfMendedHeader();
        if (table_.BlobInUse()) table_.BlobFile().RepairHeader(&cursor_, verifyOnly_);
    }

    // A mended BLOB field count may name a BLOB file the table opened without: it is checked
    // like the others, or the repair says it could not bring the table back.
    void OpenBlobFileOfMendedHeader() {
        try {
            table_.OpenBlobFileForRepair();
        } catch (const EOSTRELEngineError&) {
            Log(std::string("BLOB file cannot be opened, error not fixed"));
            unfixed_ = true;
        }
    }

    void FindLargestId() {
        for (std::int32_t number = 1; number <= file_.RecordCount(); ++number) {
            TPinnedRecord record(file_, number, cursor_.TableName());
            largestId_ = std::max(largestId_, record->AutoIncValue());
        }
    }

    void CheckRecord(std::int32_t number) {
        TPinnedRecord record(file_, number, cursor_.TableName());
        CheckStatus(number, *record);
        CheckRecordId(number, *record);
        CheckBlobReferences(number, *record);
        if (verifyOnly_) return;
        if (record->Status() == kRecordActive) {
            RebuildKeys(number, *record);
        } else {
            AddSysDeleted(kRecordDeleted, record->AutoIncValue(), number);
        }
    }

    // Every reader takes a record that is not active for a deleted one; a repair makes it one,
    // so that "Sys Deleted" and the free list agree with it.
    void CheckStatus(std::int32_t number, TRecord& record) {
        const std::uint8_t status = record.Status();
        if (status == kRecordActive || status == kRecordDeleted) return;
        Log(InvalidStatusLine(number, !verifyOnly_));
        if (!verifyOnly_) file_.DeleteRecord(record);
    }

    void CheckRecordId(std::int32_t number, TRecord& record) {
        if (IdUsable(record)) return;
        Log(InvalidRecordIdLine(number, !verifyOnly_));
        if (!verifyOnly_) GiveNewId(record);
    }

    void GiveNewId(TRecord& record) {
        const std::int32_t id = std::max(file_.LastAutoInc(), largestId_) + 1;
        file_.SetLastAutoInc(id);
        record.SetAutoIncValue(id);
        largestId_ = id;
    }

    // An id an earlier record of the same status already has would put two equal keys into
    // "Sys Deleted" and into every index that tells equal keys apart by the id; a repair gives
    // the later record a new one. Only a repair sees this, in the index it is rebuilding.
    bool IdUsable(const TRecord& record) {
        const std::int32_t id = record.AutoIncValue();
        if (id == 0) return false;
        if (verifyOnly_) return true;
        const auto key = SysDeletedKey(StatusKey(record), id);
        TIndexTree tree(table_.IndexFile(), nullptr, kSysDeletedIndex);
        TExactSearch found;
        if (!tree.FindExact(key.data(), kSysDeletedKeyLength, found)) {
            TCursorMaintenance(cursor_).Raise(errRecordChanged);
        }
        return !found.Found;
    }

    static std::uint8_t StatusKey(const TRecord& record) {
        return record.Status() == kRecordActive ? kRecordActive : kRecordDeleted;
    }

    // A verification reads the records by the descriptors as they are: a BLOB field whose place
    // cannot hold its reference is not read (a repair has put its descriptor right by now), nor
    // is a calculated one, which has no place in the record.
    void CheckBlobReferences(std::int32_t number, TRecord& record) {
        for (const TFieldDescriptor& field : file_.Fields()) {
            if (field.FieldType == fldBlob && HoldsReference(field))
                CheckBlobReference(number, record, field);
        }
    }

    bool HoldsReference(const TFieldDescriptor& field) const {
        return HasRecordPlace(field) && HasValidStoredSize(field) &&
               std::size_t{field.Offset} + 1u + field.StoredSize <= file_.RecordSize();
    }

    // A null field that still names a block is as bad as one naming a block that is not there.
    void CheckBlobReference(std::int32_t number, TRecord& record, const TFieldDescriptor& field) {
        const std::span<std::uint8_t> stored =
            record.Image().subspan(field.Offset, 1u + field.StoredSize);
        std::int32_t first = GetI32(stored, kBlobFirstBlockOffset);
        if (first == 0) return;
        if (stored[0] == kNullFlag || !NamesBlock(first)) {
            Log(InvalidBlobOffsetLine(number, !verifyOnly_));
            if (verifyOnly_) return;
            std::fill(stored.begin(), stored.end(), std::uint8_t{0});
            record.SetModified(true);
            return;
        }
        // Deleting a record frees its chains but leaves its reference: those blocks are free
        // blocks now, linked into the free chain or reused by other values, so only the
        // reference's place is checked, never the chain.
        if (record.Status() != kRecordActive) return;
        const std::int32_t blobId = GetI32(stored, kBlobIdOffset);
        table_.BlobFile().VerifyBlobChain(&cursor_, verifyOnly_, afterUpgrade_, number, blobId,
                                          first);
        if (verifyOnly_ || first == GetI32(stored, kBlobFirstBlockOffset)) return;
        PutI32(stored, kBlobFirstBlockOffset, first);
        record.SetModified(true);
    }

    bool NamesBlock(std::int32_t offset) {
        if (!table_.BlobInUse()) return false;
        const TBlobFile& blobs = table_.BlobFile();
        return IsBlockOffset(offset, blobs.EndOffset(), blobs.BlockSize());
    }

    // Every unique key is looked up before any is inserted, so that a record refused for a
    // taken key leaves no entry behind in the indexes before the one that refused it.
    void RebuildKeys(std::int32_t number, TRecord& record) {
        const std::vector<int> indexes = TCursorMaintenance(cursor_).KeyedIndexes();
        try {
            TKey key{};
            for (int index : indexes) {
                const TIndexKeyCache::TKeyPtr indexKey = BuildKey(index, record, key);
                if (indexKey->Descriptor().Unique)
                    TCursorMaintenance(cursor_).CheckUniqueKey(*indexKey, key.data());
            }
            for (int index : indexes) {
                const TIndexKeyCache::TKeyPtr indexKey = BuildKey(index, record, key);
                TIndexTree tree(table_.IndexFile(), nullptr, *indexKey);
                if (!tree.Insert(key.data(), number))
                    TCursorMaintenance(cursor_).Raise(errRecordChanged);
            }
            AddSysDeleted(kRecordActive, record.AutoIncValue(), number);
            ++activeCount_;
        } catch (const EOSTRELEngineError& error) {
            if (error.ErrorCode() != errDuplicateKey) {
                LeaveUnfixed(number);
                return;
            }
            DeleteDuplicate(number, record);
        }
    }

    TIndexKeyCache::TKeyPtr BuildKey(int index, const TRecord& record, TKey& key) {
        TIndexKeyCache::TKeyPtr indexKey = TCursorMaintenance(cursor_).IndexKeys().Get(index);
        key.fill(0);
        indexKey->Encode(record.Buffer(), key.data());
        return indexKey;
    }

    // The record stays active and counted, though some index may lack it.
    void LeaveUnfixed(std::int32_t number) {
        Log(UnfixedKeysLine(number));
        unfixed_ = true;
        ++activeCount_;
    }

    void DeleteDuplicate(std::int32_t number, TRecord& record) {
        Log(DuplicateKeyLine(number));
        FreeBlobs(number, record);
        file_.DeleteRecord(record);
        // Its id was checked among the active records; a deleted one may have it already.
        if (!IdUsable(record)) GiveNewId(record);
        AddSysDeleted(kRecordDeleted, record.AutoIncValue(), number);
    }

    void FreeBlobs(std::int32_t number, TRecord& record) {
        if (!table_.BlobInUse()) return;
        for (const TFieldDescriptor& field : file_.Fields()) {
            if (field.FieldType != fldBlob || !HoldsReference(field)) continue;
            const std::span<std::uint8_t> stored =
                record.Image().subspan(field.Offset, 1u + field.StoredSize);
            std::int32_t first = GetI32(stored, kBlobFirstBlockOffset);
            const std::int32_t blobId = GetI32(stored, kBlobIdOffset);
            table_.BlobFile().FreeBlobChain(&cursor_, false, true, number, blobId, first);
            std::fill(stored.begin(), stored.end(), std::uint8_t{0});
            record.SetModified(true);
        }
    }

    void AddSysDeleted(std::uint8_t status, std::int32_t id, std::int32_t number) {
        const auto key = SysDeletedKey(status, id);
        TIndexTree tree(table_.IndexFile(), nullptr, kSysDeletedIndex);
        if (!tree.Insert(key.data(), number)) TCursorMaintenance(cursor_).Raise(errRecordChanged);
    }

    static std::array<std::uint8_t, kSysDeletedKeyLength> SysDeletedKey(std::uint8_t status,
                                                                        std::int32_t id) {
        std::array<std::uint8_t, kSysDeletedKeyLength> key{};
        key[0] = status;
        IntegerToKey(id, {key.data() + 1, kLogicalIdKeySize});
        return key;
    }

    void Finish() {
        if (counterStale_ || file_.LastAutoInc() < largestId_) {
            Log(InvalidNextIdLine(!verifyOnly_));
            if (!verifyOnly_) file_.SetLastAutoInc(std::max(file_.LastAutoInc(), largestId_));
        }
        if (verifyOnly_) return;
        table_.IndexFile().SetRecordCount(activeCount_);
        table_.WriteBuffers(
            {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
    }

    const std::vector<std::string> layoutLines_;
    TDataCursor& cursor_;
    TDataTable& table_;
    TDataFile& file_;
    const bool verifyOnly_;
    const bool refused_;
    const bool afterUpgrade_;
    // The open made the index file anew: a repair rebuilds it, a verification removes it again.
    const bool indexFileMissing_;
    std::int32_t largestId_ = 0;
    std::int32_t activeCount_ = 0;
    bool counterStale_ = false;
    bool unfixed_ = false;
    int refusal_ = 0;
};

namespace {

// Closing the table has written the file the open created for a table without an index file.
void RemoveFileMadeByOpen(const std::string& name, bool inMemory) {
    TFileHandler file;
    file.SetInMemory(inMemory);
    file.SetFileName(name);
    file.Delete();
}

// An index file too short to hold its header page cannot be opened, and so neither can its
// table. A repair rebuilds every index anyway: it lets the open make the file anew, as for a
// missing one.
std::uint64_t DataFileSize(TDataTable& table) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(table.DataFile().GetFileSize(), 0));
}

// The name of one of the cursor's table files, by its extension.
std::string FileNameOf(const TDataCursor& cursor, std::string_view extension) {
    const std::string name = ForceFileExt(TrimBlanks(cursor.TableName()), extension);
    return cursor.InMemory() ? name : cursor.Directory().Path() + name;
}

void DropUnreadableIndexFile(const std::string& name, bool inMemory) {
    TFileHandler file;
    file.SetInMemory(inMemory);
    file.SetFileName(name);
    if (!file.Exists()) return;
    file.Open();
    const std::int64_t size = file.GetFileSize();
    file.Close();
    if (size < kIndexPageSize) file.Delete();
}

}  // namespace

bool TDataCursor::RepairTable(bool verifyOnly, bool afterUpgrade) {
    return TTableRepair(*this).Run(verifyOnly, afterUpgrade);
}

TTableRepair::TTableRepair(TDataCursor& cursor) : cursor_(cursor) {}

bool TTableRepair::Run(bool verifyOnly, bool afterUpgrade) {
    TCursorMaintenance(cursor_).RequireClosed();
    cursor_.RequireExclusive();
    if (!verifyOnly) cursor_.RequireWritable();
    platform::TScopedValue<bool> repairing(TCursorMaintenance(cursor_).RepairModeFlag(), true);
    TDataLayoutFinding layout =
        CheckDataFileLayout(FileNameOf(cursor_, ".DAT"), cursor_.InMemory(), verifyOnly);
    if (layout.State == TDataLayoutState::BeyondRepair ||
        (layout.State == TDataLayoutState::Wrong && verifyOnly))
        return ReportUnopenable(verifyOnly, layout.Lines);
    if (!verifyOnly) DropUnreadableIndexFile(FileNameOf(cursor_, ".IDX"), cursor_.InMemory());
    cursor_.Open();
    bool removeIndexFile = cursor_.Table()->IndexRecreated();
    const std::string indexFileName = cursor_.Table()->IndexFile().FileName();
    bool fixed = false;
    try {
        cursor_.Table()->BeginRepair(
            &cursor_, [this](const std::string& line) { cursor_.ReportRepair(line); });
        // Keys built without the table's language would be out of order once it is installed,
        // and the table would not open anyway: a repair waits for the language.
        if (!verifyOnly &&
            !IsValidLanguage(cursor_.Table()->LanguageID(), cursor_.Table()->SortID()))
            TCursorMaintenance(cursor_).Raise(errLanguageNotAvailable);
        // A field of unknown type leaves the record size unknown: rewriting the records by a
        // guessed one would spoil every one of them, so such a repair only reports, as a
        // verification does, and answers false.
        const bool refused =
            !verifyOnly && !DataHeaderRepairable(cursor_.Table()->DataFile().Header(),
                                                 cursor_.Table()->DataFile().Fields(),
                                                 DataFileSize(*cursor_.Table()));
        const bool checkOnly = verifyOnly || refused;
        removeIndexFile = removeIndexFile && checkOnly;
        // A verification only reads: its bracket must not be one that ends with a write.
        std::optional<TableReadScope> read;
        std::optional<TableWriteScope> write;
        if (checkOnly) {
            read.emplace(*cursor_.Table());
        } else {
            write.emplace(*cursor_.Table());
        }
        fixed = Pass(cursor_, verifyOnly, afterUpgrade, refused, std::move(layout.Lines)).Run();
    } catch (...) {
        cursor_.Table()->EndRepair();
        try {
            cursor_.Close(true);
            if (removeIndexFile) RemoveFileMadeByOpen(indexFileName, cursor_.InMemory());
        } catch (const EOSTRELEngineError&) {
            // The run's own error is the one to report.
        }
        throw;
    }
    cursor_.Table()->EndRepair();
    cursor_.Close(true);
    if (removeIndexFile) RemoveFileMadeByOpen(indexFileName, cursor_.InMemory());
    return fixed;
}

// A table the open cannot read, and a repair does not mend before it: the finding is the whole
// report, and nothing is written.
bool TTableRepair::ReportUnopenable(bool verifyOnly, const std::vector<std::string>& findings) {
    const std::string& table = cursor_.TableName();
    cursor_.ReportRepair(RepairStartedLine(table, verifyOnly, platform::Now()));
    for (const std::string& finding : findings) cursor_.ReportRepair(finding);
    const TRepairEnd end = verifyOnly ? TRepairEnd::Completed : TRepairEnd::Unfixed;
    cursor_.ReportRepair(RepairEndedLine(table, verifyOnly, end, platform::Now()));
    return verifyOnly;
}

void TDataCursor::ResetIndexFile() {
    RequireOpen();
    RequireExclusive();
    RequireWritable();
    table_->IndexFile().Reset();
}

void TDataCursor::DoRepairProgress(std::int32_t current, std::int32_t physicalCount) {
    if (!events_.RepairProgress || physicalCount <= 0) return;
    events_.RepairProgress(current,
                           static_cast<std::int32_t>(std::int64_t{current} * 100 / physicalCount));
}

}  // namespace koralind::engine
