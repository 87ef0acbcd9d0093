#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/records_bitmap.h"
#include "engine/base/stack_bytes.h"
#include "engine/blob/blob_buffer.h"
#include "engine/cursor/cursor_filters.h"
#include "engine/cursor/cursor_range.h"
#include "engine/cursor/data_cursor_events.h"
#include "engine/cursor/filter.h"
#include "engine/cursor/filter_keys.h"
#include "engine/cursor/index_key_cache.h"
#include "engine/cursor/keyed_indexes.h"
#include "engine/cursor/open_blobs.h"
#include "engine/cursor/visible_set.h"
#include "engine/data/data_file_owner.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"
#include "engine/format/index_format.h"
#include "engine/index/index_walker.h"
#include "engine/lang/language_support.h"
#include "engine/sort/external_sort.h"
#include "engine/table/table_definition_check.h"
#include "platform/date_time.h"

namespace koralind::engine {

class TDataDirectory;
class TDataSession;
class TDataTable;
class TPage;
class TSortedRowRuns;
struct WriteBackOptions;

// One open table as one dataset, query source or query result sees it. Any number of cursors of
// the process share the table's TDataTable (files, locks, change detection); a cursor owns its
// settings, its copies of the field descriptors, its index and position, its range, its visible
// records and the image of its current record.
//
// Orders. Index order: the current index is the primary (0, when the table has one), a secondary
// (1..GetIndexCount()) or "Sys Deleted" (31), and the position is an entry of it. Physical order:
// index 255, or 0 without a primary index; the records seen are the set bits of the visible set.
//
// Position invariants while open:
//  - Bof() && Eof(): the view is empty; nothing is current and the sequence number is 0;
//  - otherwise the position names a record (the page copy's entry in index order, the physical
//    record number in physical order), and a set flag means the cursor sits on the crack before
//    (Bof) or after (Eof) it;
//  - index order: sequence number = rank of the entry among all entries of the index; physical
//    order: rank of the record among the visible records.
//
// Results: navigation answers 0 or an engine code (8705, 8706, 8709, 8710) as the operation
// says; opening, editing, locking and index work raise EOSTRELEngineError with the table name.
//
// The implementation is split by topic: data_cursor.cpp (settings and accessors),
// data_cursor_open.cpp (open, close, clone, change detection), data_cursor_keys.cpp (keys and
// key search), data_cursor_navigation.cpp (moves, counts, bookmarks), data_cursor_ranges.cpp
// (ranges, index switching, visible records), data_cursor_record_locks.cpp,
// data_cursor_sys_deleted.cpp (the index rebuilt when the index file was created anew). The range,
// the visible records and the open BLOBs are objects of their own (cursor_range.h,
// visible_set.h, open_blobs.h).
class TDataCursor final : public TDataFileCursor {
public:
    static constexpr std::uint8_t kPhysicalOrder = 255;
    static constexpr std::uint16_t kMaxFields = 1024;
    static constexpr std::size_t kMaxTableName = 255;

    explicit TDataCursor(TDataDirectory& directory);
    // Closes as Close does; a failure of that close is swallowed (nothing can report it).
    ~TDataCursor() override;
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;

    // ---- settings (data_cursor.cpp); closed-only setters raise 10031 while open ----
    TDataDirectory& Directory() const { return directory_; }
    TDataSession& Session() const;
    TDataTable* Table() const { return table_; }
    bool IsOpen() const { return open_; }
    // Trimmed, with the extension forced to ".DAT". A name that is not a file name of the
    // cursor's folder (IsTableFileName) raises 11010: every file the cursor opens, creates,
    // reads the header of, repairs or upgrades is named by it.
    void SetTableName(std::string_view name);
    const std::string& TableName() const { return tableName_; }
    void SetExclusive(bool value);
    bool Exclusive() const { return exclusive_; }
    void SetShareExclusive(bool value);
    bool ShareExclusive() const { return shareExclusive_; }
    void SetReadOnly(bool value);
    bool ReadOnly() const { return readOnly_; }
    bool FilesReadOnly() const { return filesReadOnly_; }
    void SetInMemory(bool value);
    bool InMemory() const { return inMemory_; }
    // These three raise only when the value would change while open.
    void SetKeepIndexes(bool value);
    bool KeepIndexes() const { return keepIndexes_; }
    void SetTemporary(bool value);
    bool Temporary() const { return temporary_; }
    void SetSequentialAccess(bool value);
    bool SequentialAccess() const { return sequentialAccess_; }
    // May change while open.
    void SetResultTable(bool value) { resultTable_ = value; }
    bool ResultTable() const { return resultTable_; }
    // Effective only while the open table has an auto-increment field.
    void SetSuppressAutoIncValues(bool value);
    bool SuppressAutoIncValues() const { return suppressAutoIncValues_; }
    // Set by repair and restructure around their own open.
    void SetRepairMode(bool value) { repairMode_ = value; }
    bool RepairMode() const { return repairMode_; }
    void SetRestructureMode(bool value) { restructureMode_ = value; }
    bool RestructureMode() const { return restructureMode_; }

    // ---- events ----
    TCursorEvents& Events() { return events_; }
    void SetPasswordEvent(TPasswordEvent event) { events_.Password = std::move(event); }
    void SetRepairProgressEvent(TProgressEvent event) { events_.RepairProgress = std::move(event); }
    void SetRepairLogEvent(TLogEvent event) { events_.RepairLog = std::move(event); }
    void SetUpgradeProgressEvent(TUpgradeProgressEvent event) {
        events_.UpgradeProgress = std::move(event);
    }
    void SetUpgradeLogEvent(TLogEvent event) { events_.UpgradeLog = std::move(event); }
    void SetIndexProgressEvent(TProgressEvent event) { events_.IndexProgress = std::move(event); }
    void SetCopyProgressEvent(TProgressEvent event) { events_.CopyProgress = std::move(event); }
    void SetOptimizeProgressEvent(TProgressEvent event) {
        events_.OptimizeProgress = std::move(event);
    }
    void SetRestructureProgressEvent(TProgressEvent event) {
        events_.RestructureProgress = std::move(event);
    }
    void SetDataLostEvent(TDataLostEvent event) { events_.DataLost = std::move(event); }

    // ---- lifecycle (data_cursor_open.cpp) ----
    // Nothing when open. Any failure leaves the cursor closed and the table released.
    void Open();
    // Nothing when closed; release is passed on to the directory (a temporary table's buffers
    // are then discarded).
    void Close(bool release = true);
    void Refresh();
    // A new open cursor on the same table with the same fields, index, range and position.
    std::unique_ptr<TDataCursor> CloneCursor();
    // 0, or 8710 when the other cursor's record is not found.
    int SyncToCursor(TDataCursor& other);

    // Change detection around each operation (nesting allowed; the outermost pair counts).
    // Answers whether the cursor went back to its record because the table changed.
    bool BeginOperation(bool strict = false);
    void EndOperation();
    // Compares the saved change counters with the table's; saves and answers true on a
    // difference. Always false for an exclusive cursor or one on read-only files.
    bool TableChanged();

    // ---- header and descriptor accessors (data_cursor.cpp) ----
    // Open or closed (closed: read from the data file's header).
    std::int32_t GetLastAutoIncValue() const;
    std::int32_t GetBlobBlockSize() const;
    std::uint16_t GetLanguageID() const;
    std::uint16_t GetSortID() const;
    std::uint16_t GetUserMajorVersion() const;
    std::uint16_t GetUserMinorVersion() const;
    std::string GetVersionName() const;
    std::string GetDescription() const;
    bool GetEncrypted() const;
    // Empty for a table that is not scrambled.
    std::string GetPassword() const;
    // Open only.
    platform::TDateTime GetLastUpdated() const;
    std::uint16_t GetFieldCount() const { return fieldCount_; }
    std::uint16_t GetRecordSize() const { return recordSize_; }
    // 9985 for a number no descriptor has; in restructure mode looked up by field number.
    TFieldDescriptor GetFieldDesc(std::uint16_t fieldNumber) const;
    const TFieldDescriptor& GetOwnFieldDesc(std::uint16_t position) const;
    TFieldDescriptor GetTableFieldDesc(std::uint16_t fieldNumber) const;
    // FieldNumber 0 when no field has the name.
    TFieldDescriptor FindFieldDesc(std::string_view name) const;
    // Index 255 gives an all-zero descriptor.
    TIndexDescriptor GetIndexDesc(int index) const;
    int GetIndexCount() const;
    bool HasPrimaryIndex() const;
    std::int32_t GetPhysicalRecordCount() const;
    // Services for restructuring and repair.
    void SetSecondaryIndexCount(int count);
    void SetPhysicalRecordCount(std::int32_t count);
    std::int32_t TakeNextAutoIncValue();
    void ReloadTable();
    void FlushBuffers();
    void FlushOSBuffers();
    bool HasAutoIncField() const { return hasAutoIncField_; }
    bool HasValidation() const { return hasValidation_; }
    bool HasDefaults() const { return hasDefaults_; }
    bool HasCalculatedFields() const { return hasCalculatedFields_; }

    // ---- keys and key search (data_cursor_keys.cpp) ----
    // The current index's key of a record buffer (GetKeyLength() bytes).
    void BuildKey(const std::uint8_t* record, std::uint8_t* key) const;
    // Index order only (false in physical order). raw: keyOrRecord is a key of the key length.
    // fieldCount 0 means every field; partialLength the leading characters of the field after
    // the counted ones that must match (0: whole fields). out receives the current record.
    bool FindKey(bool raw, const std::uint8_t* keyOrRecord, int fieldCount, bool nearest,
                 int partialLength, std::uint8_t* out);
    int GetKeyLength() const { return keyLength_; }

    // ---- ranges and indexes (data_cursor_ranges.cpp); index order only ----
    // A missing side (nullptr) leaves that side open. Both bounds are inclusive.
    void SetRange(bool raw, const std::uint8_t* start, int startFieldCount, const std::uint8_t* end,
                  int endFieldCount);
    void CancelRange();
    bool RangeActive() const { return range_.Active(); }
    void SetIndexNumber(int index);
    // 10022 when no index has the name; the empty name is the primary index (or physical order).
    void SetIndexName(std::string_view name);
    int GetIndexNumber() const { return currentIndex_; }
    const std::string& GetIndexName() const { return indexDesc_.Name; }
    bool PhysicalOrder() const;

    // ---- navigation (data_cursor_navigation.cpp) ----
    void First();
    void Last();
    // 0, or 8706 / 8705 at the end / beginning (buffer cleared).
    int Next(std::uint8_t* buffer);
    int Prior(std::uint8_t* buffer);
    // 0, 8705, 8706 or 8709; with lock, 8708 is raised when the record changed since buffer.
    int GetCurrentRecord(std::uint8_t* buffer, bool lock);
    std::int32_t GetRecNo() const;
    void SetRecNo(std::int32_t number);
    std::int32_t GetRecordCount() const;
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    const std::vector<std::uint8_t>& RecordImage() const { return recordImage_; }
    // The physical record number of the current record (0 when none).
    std::int32_t CurrentRecordNumber() const;

    // ---- bookmarks (data_cursor_navigation.cpp) ----
    // Physical order: the 4-byte record number; index order: the current entry's key.
    int GetBookmarkSize() const;
    void GetBookmark(std::uint8_t* buffer) const;
    bool GotoBookmark(const std::uint8_t* bookmark, bool keepState, bool insideOperation);
    // -1, 0 or 1 in the current order.
    int CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const;

    // ---- record locks (data_cursor_record_locks.cpp); 0 means the current record ----
    void LockRecord(std::int32_t recordNumber);
    void UnlockRecord(std::int32_t recordNumber);

    // ---- index building (TIndexBuilder, engine/maint/index_builder.h) ----
    // Each needs an exclusive (10253) and writable (11013) cursor and leaves it on the first
    // record. The definition is completed in place: key fields cut at the first 0, key length
    // set (10026 for 0 or above 524, naming the index, "Primary" for the primary one). A unique
    // index is filled only when no two active records share a key, or when the data-lost
    // callback, told of each later record of a pair (dlKeyViolation, the index name), lets them
    // go; those records are deleted first. Otherwise 9729, with nothing changed. A fill that
    // fails removes the index again.
    void AddPrimaryIndex(TIndexDefinition& definition);
    void AddIndex(TIndexDefinition& definition);
    // Frees the index's pages. removeDescriptor: a secondary index's descriptor goes and the
    // later ones move down a slot; otherwise it stays, without a tree, for a rebuild. 10022 for a
    // name no index has (trimmed, any case; the empty name is the primary index).
    void DeleteIndex(std::string_view name, bool removeDescriptor);
    // From the last secondary index down to the primary one, descriptors removed.
    void DeleteAllIndexes();

    // ---- field access and editing (data_cursor_fields.cpp, data_cursor_editing.cpp) ----
    // value receives the stored size (4 bytes of a BLOB field, the record id of an auto-increment
    // field); without a value buffer only the null state is reported.
    void GetField(std::uint16_t fieldNumber, const std::uint8_t* record, bool& isNull,
                  std::uint8_t* value) const;
    void GetTableField(std::uint16_t fieldNumber, const std::uint8_t* record, bool& isNull,
                       std::uint8_t* value) const;
    // A null value sets the field null. Strings are cut at a character boundary, trailing blanks
    // dropped (all blanks: null) and the field's case applied; booleans become 0 or 1.
    void SetField(std::uint16_t fieldNumber, std::uint8_t* record, bool force,
                  const std::uint8_t* value);
    void SetTableField(std::uint16_t fieldNumber, std::uint8_t* record, const std::uint8_t* value);
    void ClearRecord(std::uint8_t* record) const;
    // Cleared, then every field's default applied.
    void InitRecord(std::uint8_t* record);
    static std::int32_t GetRecordID(const std::uint8_t* record);
    static void SetRecordID(std::uint8_t* record, std::int32_t id);
    std::int32_t GetBlobID(std::uint16_t fieldNumber, const std::uint8_t* record,
                           bool useTableDescriptors) const;
    void SetBlobID(std::uint16_t fieldNumber, std::uint8_t* record, bool useTableDescriptors,
                   std::int32_t id);
    // Each change runs under the table's write lock and leaves the table as it was on failure.
    // On success record holds the stored BLOB references in place of the handles.
    void InsertRecord(std::uint8_t* record, bool reposition);
    void ModifyRecord(std::uint8_t* record, bool unlock, bool reposition);
    // seen: the record as the caller read it; 8708 when the stored one differs.
    void DeleteRecord(const std::uint8_t* seen, bool reposition);
    // 0, or 8709 without a current record.
    int CopyCurrentRecord(std::uint8_t* record);

    // ---- table locks and semaphores (data_cursor_table_locks.cpp) ----
    bool RecordIsLocked();
    // Whether the cursor went back to its record because the table changed.
    bool LockTable();
    void UnlockTable();
    bool TableIsLocked();
    bool BeginRead();
    void EndRead();
    // n from 1 to 1024; any other n answers false.
    bool LockSemaphore(std::int32_t n);
    bool UnlockSemaphore(std::int32_t n);

    // ---- BLOB access (data_cursor_blobs.cpp); answers 0 or an engine code ----
    static constexpr int kMaxOpenBlobs = TOpenBlobs::kMaxOpen;
    int OpenBlob(std::uint16_t fieldNumber, std::uint8_t* record, bool freeAfterPost,
                 bool useTableDescriptors, std::int32_t openMode);
    int CloseBlob(std::uint16_t fieldNumber, std::uint8_t* record, bool useTableDescriptors);
    int ReadBlob(std::uint16_t fieldNumber, const std::uint8_t* record, bool useTableDescriptors,
                 std::int32_t& bytesRead, std::int32_t count, void* destination,
                 std::int32_t position);
    int WriteBlob(std::uint16_t fieldNumber, const std::uint8_t* record, bool useTableDescriptors,
                  std::int32_t count, const void* source, std::int32_t position);
    int TruncateBlob(std::uint16_t fieldNumber, const std::uint8_t* record,
                     bool useTableDescriptors, std::int32_t size);
    int GetBlobSize(std::uint16_t fieldNumber, const std::uint8_t* record, bool useTableDescriptors,
                    std::int32_t& size);
    // Puts each open BLOB's stored reference back in place of its handle.
    void RestoreBlobFields(std::uint8_t* record, bool useTableDescriptors);
    // All, or only those to be freed after posting; the newest first.
    void FreeBlobs(bool all);
    std::int32_t GetBlobDataBytesPerBlock() const;
    int OpenBlobCount() const { return openBlobs_.Count(); }

    // ---- image of an in-memory table (data_cursor_image.cpp); nothing on other tables ----
    void BeginSaveToStream();
    std::int64_t GetTableStreamSize() const;
    std::int64_t ReadTableStream(void* destination, std::int64_t position, std::int64_t count);
    void EndSaveToStream();
    void BeginLoadFromStream();
    // A count of 0 sets the image size to position.
    std::int64_t WriteTableStream(const void* source, std::int64_t position, std::int64_t count);
    // Installs the image (an empty one empties the table), drops the range and every filter and
    // goes to the first record.
    void EndLoadFromStream();

    // ---- filters (data_cursor_filters.cpp) ----
    // The cursor shows only the records that pass all its active filters. Each active filter is
    // resolved into the set of physical records that pass it, through index leaves where its
    // condition allows and by reading records for the rest; navigation skips the others.
    static constexpr std::size_t kMaxFilters = TCursorFilters::kMaxFilters;
    // A new, inactive filter at the end of the list, or before the first evaluate-last filter
    // when it has not that flag itself. A text or a prepared tree makes an expression filter
    // (a tree made from text is always the filter's own), otherwise the callback makes a
    // callback filter. 9482 beyond 64 filters; 10051 for a text that does not parse or check as
    // a boolean condition.
    TFilter* AddFilter(const TFilterOptions& options);
    // nullptr means every filter. 10050 for a filter that is not in the list.
    void ActivateFilter(TFilter* filter);
    void DeactivateFilter(TFilter* filter);
    void DropFilter(TFilter* filter);
    // Nothing without a tree; 10050 unless filter is an active filter of this cursor.
    void SetFilterExpression(TExpToken* preparedTree, TFilter* filter);
    // 0, 1 or 2 (TFilterOptimizeLevel) for a condition; levels receives every node's level. An
    // AND whose right operand resolves better than its left gets its operands exchanged.
    // countKeys (the SQL planner's): a node under an operator whose key range holds more than
    // 90% of the records counts as 0. The cursor's index and range are left as they are.
    std::uint8_t GetOptimizeLevel(std::uint8_t parentOperator, TExpToken* tree, bool countKeys,
                                  TNodeLevels* levels = nullptr);
    // Over every filter of the list: 2 when all are 2, 0 when all are 0 (or none), else 1.
    std::uint8_t GetFilterOptimizeLevel() const;
    int FilterCount() const;
    TFilter* FilterAt(int position) const;
    // Called after this cursor inserted or modified record recordNumber (record: its stored
    // contents) or deleted it: the record alone is tested again, the others keep their verdicts.
    // A modified record's stored contents before the change (before) spare the test of a filter
    // that reads none of the fields that changed.
    void KeepVisibleAfterWrite(std::int32_t recordNumber, const std::uint8_t* record,
                               const std::uint8_t* before = nullptr);
    void KeepVisibleAfterDelete(std::int32_t recordNumber);
    // Records read while resolving filters since the cursor was created (tests watch it).
    std::int64_t FilterRecordReads() const;

    // ---- table maintenance (data_cursor_tables.cpp; TTableOptimize and TTableCopy of
    // engine/maint) ----
    // 10253 unless the cursor is set to open its table exclusively.
    void RequireExclusive() const;
    // 11013 when the cursor is read-only.
    void RequireWritable() const;
    // Checks the definition with this cursor's table name and writes the table's files; the
    // cursor is closed again afterwards, also on failure. The last auto-increment value is 0,
    // and a field whose number is not its position is refused (10000): the table would not
    // open again. A scrambled table's password is in the session's list for the operation only.
    void CreateTable(TTableDefinitionRequest& definition);
    // Closed cursor; 11013 when the table is in use in this process.
    void DeleteTable();
    // newName: a name beside the table, or a path.
    void RenameTable(std::string_view newName);
    // The files become ".DBK", ".IBK" and ".BBK" of the same name, replacing older backups.
    void BackupTableFiles();
    // Open, exclusive and writable cursor: every record goes, the cursor is on the first one.
    void EmptyTable();
    // Open cursor: the cursor's own field list (query results, clones). Calculated fields and
    // fields beyond the table's get places after the table's record in the cursor's buffer.
    void DefineFields(std::span<const TFieldDescriptor> fields);
    // The data header, open or closed; a closed scrambled table's password must be in the
    // session's list or be given through the password callback, else 10498.
    TDataHeader ReadClosedHeader();
    // Exclusive cursor on a table without any index (a query result): the records are sorted
    // in place. Nothing on an indexed table.
    void SortRecords(const TSortRequest& request);
    // Exclusive cursor on an empty table without any index (a query result): the rows (plain
    // record images of the table's record size, in the order produced) sorted in memory by each
    // request in turn and written as the table's records at once. The rows are consumed.
    void WriteSortedRows(std::span<const TSortRequest> requests, std::vector<std::uint8_t>& rows);
    // WriteSortedRows for rows too many to hold at once: the caller hands the batches to the
    // runs started here, sorted by request, and FinishSortedRowRuns merges them, with the last
    // rows, into the table.
    std::unique_ptr<TSortedRowRuns> StartSortedRowRuns(const TSortRequest& request);
    void FinishSortedRowRuns(TSortedRowRuns& runs, std::vector<std::uint8_t>& rows);
    // Closed cursor: rewrites the table in the order of the index (empty: the primary index, or
    // physical order) without its deleted records and free BLOB blocks. Record ids and the last
    // auto-increment value stay. The new files are in place before the old ones go; the old
    // ones stay as backups unless noBackup or in memory.
    void OptimizeTable(std::string_view indexName, bool noBackup);
    // Open cursor: a new table of the definition and the active records, beside the table
    // (destName a name) or at a path, on disk or in memory. 13060 for an existing destination
    // unless overwrite.
    void CopyTable(std::string_view destName, bool copyIndexes, bool overwrite, bool toMemory);
    void DoCopyProgress(std::int32_t current, std::int32_t physicalCount);
    void DoOptimizeProgress(std::int32_t current, std::int32_t physicalCount);

    // ---- verify and repair (TTableRepair, engine/maint/table_repair.h) ----
    // Closed cursor set to open exclusively (10253), writable (11013) unless verifyOnly. Checks
    // the table's three files and, unless verifyOnly, repairs them: headers mended, the index
    // file emptied and every index rebuilt from the records, missing ids given, bad BLOB
    // references cleared, records whose keys collide deleted, the auto-increment counter put
    // right. Findings go to the repair log, progress to the repair progress callback.
    // afterUpgrade lets BLOB chains take over the ids their records now name. A verification
    // writes nothing and answers true; a repair answers false when it left a fault it could not
    // fix, which its log names. A repair raises 15878 for a table whose language is not
    // installed; one that finds a data header it cannot fix (a field of unknown type, no field)
    // reports as a verification does, changes nothing and answers false.
    bool RepairTable(bool verifyOnly, bool afterUpgrade);
    // Open, exclusive and writable cursor (a repair's own): the index file cut back to its
    // header page with every index root cleared, ready for the indexes to be filled again.
    void ResetIndexFile();
    void DoRepairProgress(std::int32_t current, std::int32_t physicalCount);

    // ---- restructure (TTableRestructure, engine/maint/table_restructure.h) ----
    // Closed cursor set to open exclusively (10253) and writable (11013). Gives the table the
    // definition: a field keeps its data when its number is that of a table field, the indexes
    // are the complete new list, primary first, and LastAutoIncValue kKeepLastAutoInc keeps the
    // table's counter. Checked as a new table is (CheckTableDefinition) before anything changes.
    // A changed field list, language, scrambling or BLOB block size rewrites every record into a
    // new table; changed indexes are rebuilt in place; anything else changes descriptors only.
    // Values that cannot be carried over are put to the data-lost callback, which may stop the
    // run: a stopped run leaves every file of the table as it was and makes no backup. The old
    // files stay as ".DBK", ".IBK", ".BBK" unless noBackup (or in memory); an index rebuild
    // keeps only ".IBK".
    void RestructureTable(TTableDefinitionRequest& definition, bool noBackup);
    // Whether a table field and a new definition of it store differently: number, type,
    // subtype, stored size and scale, required, case conversion, or (any case) default, minimum
    // and maximum. Names and descriptions do not count.
    static bool FieldDefinitionChanged(const TFieldDescriptor& oldField,
                                       const TFieldDescriptor& newField);
    // Open cursor: whether the table's index and its new definition order keys differently. The
    // key fields are compared by number, per-field direction and by the table's and the new
    // definition of each field; 9985 for a key field the new fields do not have.
    bool IndexDefinitionChanged(const TIndexDescriptor& oldIndex, const TIndexDefinition& newIndex,
                                std::span<const TFieldDescriptor> newFields) const;
    // Numbers a definition's fields 1, 2, ... in their order and the indexes' key fields with
    // them, as the files of a table must be numbered.
    static void RenumberFields(TTableDefinitionRequest& definition);
    // Open, exclusive and writable cursor: the index file written back and copied to ".IBK";
    // put back from it (unless keepBackup) and the copy deleted (deleteBackup).
    void BackupIndexFile();
    void RestoreIndexFile(bool keepBackup, bool deleteBackup);
    // Open, exclusive and writable cursor: the header options, written at once.
    void SetTableProperties(const std::string& password, const std::string& description,
                            std::uint16_t userMajorVersion, std::uint16_t userMinorVersion,
                            std::int32_t lastAutoIncValue);
    // Open, exclusive and writable cursor. The whole descriptor of an index (its tree is given
    // up: the index is to be filled again; the primary index without key fields means none), or
    // only its name and key field numbers. The cursor's index state follows when it is current.
    void SetIndexDescriptor(int index, const TIndexDefinition& definition);
    void SetIndexNameAndFields(int index, const TIndexDefinition& definition);
    void DoRestructureProgress(std::int32_t current, std::int32_t physicalCount);

    // ---- upgrade of older table formats (TCursorUpgrade, engine/maint/cursor_upgrade.h) ----
    // Closed cursor set to open exclusively (10253), writable (11013). Converts a table written
    // by an earlier engine to the current format, keeping the old data and index files as
    // ".DUP" and ".IUP", and ends with a repair that rebuilds every index. A scrambled table's
    // password must be in the session's list or be given through the password callback, else
    // 10498 before anything changes. A current table is left alone (a log line says so). The
    // upgrade callbacks are cleared at the end, also on failure.
    void UpgradeTable();
    void DoUpgradeProgress(const std::string& upgradeStep, std::int32_t percentDone);
    void DoUpgradeLog(const std::string& message);

    // TDataFileCursor
    bool CheckForChangesAndReposition() override;
    std::int32_t ExpectedVisitCount(bool forward) override;
    void ReportRepair(std::string_view text) override;

private:
    using TKey = std::array<std::uint8_t, kMaxKeyLength>;
    // A bookmark holds at most a key and its tag.
    using TBookmark = TStackBytes<kMaxKeyLength + 8>;
    // The copy of a record a change works on: the caller's, which stays as it was should the
    // change fail, or the record as stored before it.
    using TRecordImage = TStackBytes<2048>;
    static constexpr int kMaxWalkPasses = 16;
    enum class TSearchResult { Exact, Positioned, Unchanged, Empty };

    [[noreturn]] void Raise(std::uint16_t code, std::string_view extra = {}) const;
    void RequireClosed() const;
    // The cursor's state after the sort rewrote the records: on the first.
    void AfterRecordsRewritten();
    void RequireOpen() const;
    template <class Read>
    auto ReadHeaderValue(Read read) const;

    // Open and close (data_cursor_open.cpp).
    void OpenSteps();
    void CheckDataHeader();
    void CheckIndexHeaders();
    // Asks the password callback until the session holds the password: 10498 when it gives up.
    void AskForPassword(const std::string& password) const;
    void CopyTableState();
    void ReleaseCursorState();
    void SaveChangeCounters();
    bool CountersDiffer() const;
    void ReturnToCurrentRecord();
    void RebuildSysDeletedIndex();

    // ---- maintenance reaches the cursor's state through this class alone ----
    friend class TCursorMaintenance;

    // Index selection (data_cursor_ranges.cpp).
    void SelectIndex(int index);
    void ResetRange();
    void ComputeRangeRanks();
    void UpdateVisibleSetMode();
    void RecomputeVisibleState();
    void ComputeVisibleSet();
    // Fills *bound from a key or record bound; false for a missing one.
    bool MakeBound(bool raw, const std::uint8_t* keyOrRecord, int fieldCount, bool fillHigh,
                   TKey& bound) const;

    // Keys (data_cursor_keys.cpp). Index order only.
    const TIndexKey& CurrentIndexKey() const;
    int PartialBytes(bool raw, const std::uint8_t* keyOrRecord, int fieldCount,
                     int partialLength) const;
    TSearchResult SearchKey(const std::uint8_t* key, bool nearest, bool keepState);
    TWalk TrySearchKey(const std::uint8_t* key, bool nearest, TSearchResult& result);
    void ApplyKeepState(bool wasBof, bool wasEof);

    // Positions (data_cursor_navigation.cpp).
    TIndexWalker& Walker();
    bool Visible(std::int32_t recordNumber) const;
    bool AnyRecordVisible() const;
    void SetEmpty();
    void TakeEntry(const TPage& leaf, const TEntryRef& at);
    const std::uint8_t* CurrentKey() const;
    TWalk ReacquireCurrent(HeldPage& leaf, TEntryRef& at, bool& vanished);
    TWalk SkipToVisible(bool forward, HeldPage& leaf, TEntryRef& at, bool& found);
    // Whether no visible record can lie at or beyond key, walking in that direction: the key is
    // past the range or past a key range that an active filter bounds the view to.
    bool PastVisibleKeys(bool forward, const std::uint8_t* key);
    // The tightest bound a walk in that direction can start at (compared over its first
    // compared bytes); null when the walk starts at the end of the index.
    const std::uint8_t* VisibleKeysFrom(bool forward, int& compared);
    bool PositionFirstVisible();
    bool PositionLastVisible();
    TWalk TryPositionFirstVisible(bool& found);
    TWalk TryPositionLastVisible(bool& found);
    // Steps one visible record; false (flag set) at the end.
    bool MoveBy(int step);
    TWalk TryMoveBy(int step, bool& moved);
    bool PhysicalMove(int step);
    void PositionPhysicalNear(std::int32_t recordNumber, bool keepState);
    void ReadCurrentRecord(bool forward);
    // In index order, within a read bracket this operation opened: reads the records of the
    // leaf's next visible entries into the cache, a bounded batch of them.
    void ReadFollowingRecords(bool forward);
    // In index order, within a read bracket this operation opened: fetches the next few leaves
    // of the walk while the records they point to are cached.
    void FetchFollowingLeaves(bool forward);
    void CopyRecordOut(std::uint8_t* buffer) const;
    void Resync();
    // A change detected on a page read has dropped the table's caches and re-read its headers:
    // the ranks and visible records are computed again before the walk starts over. A walk that
    // never gets through means the table keeps changing under a lock that should exclude that.
    template <class Attempt>
    void Retry(Attempt attempt) {
        for (int pass = 0; pass < kMaxWalkPasses; ++pass) {
            if (attempt() != TWalk::Changed) return;
            if (!visible_.Recomputing()) RecomputeVisibleState();
        }
        Raise(errRecordChanged);
    }

    // ---- identity and settings ----
    TDataDirectory& directory_;
    TDataTable* table_ = nullptr;
    std::string tableName_;
    bool open_ = false;
    bool exclusive_ = false;
    bool shareExclusive_ = false;
    bool readOnly_ = false;
    bool filesReadOnly_ = false;
    bool inMemory_ = false;
    bool resultTable_ = false;
    bool keepIndexes_ = false;
    bool temporary_ = false;
    bool sequentialAccess_ = false;
    bool suppressAutoIncValues_ = false;
    bool repairMode_ = false;
    bool restructureMode_ = false;

    // ---- table state while open ----
    std::uint16_t languageId_ = 0;
    std::uint16_t sortId_ = 0;
    TLanguageCharMap collationBounds_{};
    std::uint16_t fieldCount_ = 0;
    std::uint16_t recordSize_ = 0;
    std::vector<TFieldDescriptor> ownFields_;
    // DefineFields gave the cursor a field list of its own: its records are not laid out as
    // the table's.
    bool fieldsDefined_ = false;
    bool hasAutoIncField_ = false;
    bool hasValidation_ = false;
    bool hasDefaults_ = false;
    bool hasCalculatedFields_ = false;
    std::vector<std::uint8_t> recordImage_;
    std::int32_t savedDataCounter_ = 0;
    std::int32_t savedIndexCounter_ = 0;
    std::int32_t savedBlobCounter_ = 0;
    int operationDepth_ = 0;
    bool readLockHeldBefore_ = false;

    // ---- current index ----
    int currentIndex_ = 0;
    // Every index's key object; the current index's is held, so that its walker's order lives
    // as long as the walker (fetched on first use: CurrentIndexKey).
    mutable TIndexKeyCache indexKeys_;
    mutable TIndexKeyCache::TKeyPtr currentKey_;
    TIndexDescriptor indexDesc_;
    int keyLength_ = 0;
    int keyFieldCount_ = 0;
    std::optional<TIndexWalker> walker_;

    // ---- position ----
    std::int32_t sequence_ = 0;
    std::int32_t physicalRecord_ = 0;
    TPage* pageCopy_ = nullptr;
    TEntryRef current_;
    bool hasEntry_ = false;
    bool bof_ = false;
    bool eof_ = false;
    // The record the cursor was on went away and the position names the one after it: the next
    // move forward arrives there instead of passing it.
    bool afterVanished_ = false;

    // ---- range and visible records (physical order; active filters join here) ----
    TCursorRange range_;
    TVisibleSet visible_;

    // ---- editing and BLOBs (data_cursor_fields.cpp, data_cursor_editing.cpp,
    // data_cursor_blobs.cpp) ----
    class RecordChange;
    class PostingKeys;
    class KeyJournal;
    class BlobPosting;
    class RecordLockHold;
    const TFieldDescriptor& FieldFor(std::uint16_t fieldNumber, bool useTableDescriptors) const;
    void ReadField(const TFieldDescriptor& field, const std::uint8_t* record, bool& isNull,
                   std::uint8_t* value) const;
    void WriteField(const TFieldDescriptor& field, std::uint8_t* record, const std::uint8_t* value);
    void ApplyDefaults(std::uint8_t* record);
    void Validate(const std::uint8_t* record) const;
    TKeyedIndexes KeyedIndexes() const;
    bool ChecksUniqueKeys() const { return !(resultTable_ && !keepIndexes_); }
    // 9729 naming the index when a record other than the one changed holds the key.
    void CheckUniqueKey(const TIndexKey& index, const std::uint8_t* key);
    void FlushAfterChange(WriteBackOptions options);
    // Where a record change of this cursor reaches the visible records, a delete through
    // AfterRecordDeleted. written is the active record's stored image when the change has it,
    // else nil: the record is read back; before: a modified record's stored contents before the
    // change.
    void AfterRecordChange(std::int32_t recordNumber, const std::uint8_t* written = nullptr,
                           const std::uint8_t* before = nullptr);
    void AfterRecordDeleted(std::int32_t recordNumber);
    bool KeepsVisibleRecords();
    // Stands on the changed record; placed: where the change left its entry in the cursor's index
    // (an insert's new entry, or the entry a change of other keys left alone).
    void RepositionOn(const std::uint8_t* stored, std::int32_t recordNumber,
                      const TEntryRef* placed = nullptr);
    bool TakePlacedEntry(const TEntryRef& placed, std::int32_t recordNumber);
    // The open BLOB of a field in a record: 10753 (not a BLOB field) or 10030 (none open).
    int LocateBlob(std::uint16_t fieldNumber, const std::uint8_t* record, bool useTableDescriptors,
                   TOpenBlobs::Blob*& found);
    void ClearRecordBlobs(std::uint8_t* record, std::vector<std::int32_t>& opened);
    // Whether a delete may free the stored record's BLOB chains straight from its references
    // (FreeStoredBlobs) rather than through open, emptied and posted BLOBs.
    bool CanFreeStoredBlobs();
    void FreeStoredBlobs(const std::uint8_t* stored);
    // The values FreeStoredBlobs checked and the blocks of their chains, kept from one delete to
    // the next so that a run of deletes allocates them once.
    struct CheckedBlob {
        std::int32_t Id = 0;
        std::size_t BlocksEnd = 0;  // in checkedBlocks_
    };
    std::vector<CheckedBlob> checkedBlobs_;
    std::vector<std::int32_t> checkedBlocks_;
    void CopyBlobValue(std::uint16_t fieldNumber, std::uint8_t* source, std::uint8_t* target);
    TOpenBlobs openBlobs_;

    // ---- filters (data_cursor_filters.cpp, cursor_filters.cpp, filter_resolver.cpp) ----
    friend class TFilterResolver;
    friend class TCursorFilters;
    TCursorFilters filters_{*this};
    // Computed with the visible set, on the current index; cleared when the index changes.
    std::vector<TFilterKeyRange> filterBounds_;
    void CombineFilters();
    // After a write or delete of this record alone: its visible bit and the count follow the
    // sets, the other records keeping theirs.
    void CombineFiltersFor(std::int32_t recordNumber);
    // The key ranges of the current index that hold every record the active filters let
    // through: the conjuncts answered through the current index itself.
    void ComputeFilterBounds();
    // The stored record decides: an active one is tested again, a deleted one leaves the sets.
    void KeepVisibleAfterChange(std::int32_t recordNumber, const std::uint8_t* before);
    void AfterFilterChange(bool recompute);
    void AbandonFilter(TFilter& filter);

    // ---- restructure ----
    // The indexes an index rebuild filled without the records it deletes once the rebuild is
    // complete: deleting those records leaves these indexes alone.
    std::vector<int> keysWithheld_;

    // ---- callbacks ----
    TCursorEvents events_;
};

// BeginOperation ... EndOperation on every path. The normal path ends the operation with End()
// (or returns through Finish), which raises when the table's read lock cannot be released. An
// operation left by an exception, or abandoned without End, is ended by the destructor, which
// never raises: the exception in flight is the one to report, and what the release could not
// give back is given back at the table's last close. Holds taken after the operation began (a
// table write scope) sit in a block of their own, so they are given back before End, in reverse
// order of taking.
class TCursorOperation {
public:
    explicit TCursorOperation(TDataCursor& cursor, bool strict = false)
        : cursor_(cursor), changed_(cursor.BeginOperation(strict)) {}
    ~TCursorOperation() {
        if (!ended_) EndQuietly();
    }
    TCursorOperation(const TCursorOperation&) = delete;
    TCursorOperation& operator=(const TCursorOperation&) = delete;

    // Whether the cursor went back to its record because the table changed.
    bool Changed() const { return changed_; }
    void End() {
        ended_ = true;
        cursor_.EndOperation();
    }
    // Ends the operation, then answers the result: return operation.Finish(result);
    template <class T>
    T Finish(T result) {
        End();
        return result;
    }

private:
    void EndQuietly() noexcept {
        ended_ = true;
        try {
            cursor_.EndOperation();
        } catch (...) {
            // See above: a destructor does not report.
        }
    }

    TDataCursor& cursor_;
    bool changed_;
    bool ended_ = false;
};

}  // namespace koralind::engine
