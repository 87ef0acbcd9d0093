#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/db/data_link.h"
#include "platform/db/field_defs.h"
#include "platform/db/index_defs.h"
#include "sql/db_dataset.h"
#include "sql/restructure_defs.h"
#include "sql/table_events.h"

namespace koralind::platform {
class TStream;
}

namespace koralind::sql {

class TOSTRELTable;
class TMaintenanceFrame;

// The table's properties a restructure gives it beside the fields and indexes.
struct TRestructureOptions {
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::uint16_t UserMajorVersion = 1;
    std::uint16_t UserMinorVersion = 0;
    bool Encrypted = false;
    std::string Password;
    std::string Description;
    std::uint16_t BlobBlockSize = 512;
    // -1 keeps the table's counter.
    std::int32_t LastAutoIncValue = -1;
    // The old files are deleted instead of kept as backups.
    bool NoBackup = false;
};

// The link from a detail table to its master's data source: it keeps the master's fields named
// in FieldNames and tells the detail when the master record (or one of those fields) changes,
// and when the link can no longer restrict the detail.
class TOSTRELMasterDataLink : public platform::db::TDataLink {
public:
    explicit TOSTRELMasterDataLink(TOSTRELTable& detail) : detail_(detail) {}

    const std::string& FieldNames() const { return fieldNames_; }
    // Stores the names and rebuilds the list of master fields.
    void SetFieldNames(const std::string& names);
    // The master's fields, in the order of FieldNames; empty while the link is inactive.
    const std::vector<platform::db::TField*>& Fields() const { return fields_; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(platform::db::TField* field) override;

private:
    bool DetailFollows() const;

    TOSTRELTable& detail_;
    std::string fieldNames_;
    std::vector<platform::db::TField*> fields_;
};

// One table of a database as a dataset: the table named TableName in the database's folder,
// browsed in the order of one index, chosen by name (IndexName) or by its leading fields
// (IndexFieldNames).
//
// Key buffers (the dataset core's): kiLookup holds the key of GotoKey/GotoNearest, kiRangeStart
// and kiRangeEnd the range being entered, kiCurRangeStart and kiCurRangeEnd the range the cursor
// has now. A range is applied, and the lookup cursor may only be used, while neither applied
// copy is Modified. Ranges are inclusive at both ends.
//
// A detail table (MasterSource set, MasterFields naming master fields) is restricted to the
// single key of the master's values on the leading fields of its current index, matched by
// position, not by name.
class TOSTRELTable : public TOSTRELDBDataSet {
public:
    explicit TOSTRELTable(platform::TComponent* owner);
    ~TOSTRELTable() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // ---- published properties ----
    const std::string& TableName() const { return tableName_; }
    // A name with a folder also sets DatabaseName to the folder (unless InMemory). A name that
    // is not a table's file name, alone or in a folder without "." or ".." parts, raises 11010
    // and changes nothing.
    void SetTableName(const std::string& value);
    std::string IndexName() const { return indexIsFields_ ? std::string() : indexText_; }
    void SetIndexName(const std::string& value) { SetIndex(value, false); }
    std::string IndexFieldNames() const { return indexIsFields_ ? indexText_ : std::string(); }
    void SetIndexFieldNames(const std::string& value) { SetIndex(value, true); }
    platform::db::TIndexDefs& IndexDefs() { return indexDefs_; }
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool value) { storeDefs_ = value; }
    platform::db::TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    // "Circular datalinks are not allowed" when the source depends on this table.
    void SetMasterSource(platform::db::TDataSource* source);
    const std::string& MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool InMemory() const { return inMemory_; }
    // Switching it on makes DatabaseName "Memory".
    void SetInMemory(bool value);
    static std::string EngineVersion() { return "2.08"; }

    // The definitions a restructure works from; writing assigns a copy.
    TRestructureFieldDefs& RestructureFieldDefs() { return restructureFieldDefs_; }
    void SetRestructureFieldDefs(const TRestructureFieldDefs& value) {
        restructureFieldDefs_.Assign(value);
    }
    TRestructureIndexDefs& RestructureIndexDefs() { return restructureIndexDefs_; }
    void SetRestructureIndexDefs(const TRestructureIndexDefs& value) {
        restructureIndexDefs_.Assign(value);
    }

    // ---- published events of table maintenance ----
    TProgressEvent OnIndexProgress;
    TProgressEvent OnCopyProgress;
    TProgressEvent OnOptimizeProgress;
    TProgressEvent OnRestructureProgress;
    TProgressEvent OnRepairProgress;
    TLogEvent OnRepairLog;
    TUpgradeProgressEvent OnUpgradeProgress;
    TLogEvent OnUpgradeLog;
    TDataLostEvent OnDataLost;

    // ---- public properties ----
    bool Exists();
    std::string FullTableName() const;
    std::int32_t IndexFieldCount() const { return TOSTRELDataSet::IndexFieldCount(); }
    // The field of the current index at position (from 0).
    platform::db::TField& IndexFields(int position) const;
    void SetIndexFields(int position, const platform::db::TField& value);
    std::int32_t KeyFieldCount() const;
    void SetKeyFieldCount(std::int32_t count);

    // Read from the table's header, also while the table is closed.
    std::string VersionNum();
    std::uint16_t UserMajorVersion();
    std::uint16_t UserMinorVersion();
    std::uint16_t LanguageID();
    std::uint16_t SortID();
    std::uint16_t BlobBlockSize();
    std::int32_t LastAutoIncValue();
    bool Encrypted();
    std::string Password();
    std::string Description();
    // The dataset must be open.
    platform::TDateTime LastUpdated() const;
    std::int32_t PhysicalRecordCount() const;

    // ---- table maintenance (table_maintenance.cpp) ----
    // Each holds the database for its duration and releases it and any cursor it made, also
    // when it fails. Those that need the table to themselves open it exclusively and refuse an
    // open dataset ("Cannot perform this operation on an open dataset").
    //
    // From FieldDefs (filled from the persistent data fields when empty) and IndexDefs, whose
    // first primary definition moves to the front. Language 0, sort 0, user version 1.0, BLOB
    // block size 512; an existing table is not replaced (13060).
    void CreateTable();
    void DeleteTable();
    // Open or closed.
    void EmptyTable();
    // TableName follows the table to its new name (and folder, when the new name has one).
    void RenameTable(const std::string& newName);
    // Open or closed; the copy, with every index, replaces a table of that name.
    void CopyTable(const std::string& newName);
    // Rewrites the table in the order of the index (empty: physical order).
    void OptimizeTable(const std::string& indexName, bool noBackup);
    // Always a repair, never a verification only. False when the repair left a fault it could
    // not fix (its log names it).
    bool RepairTable();
    void UpgradeTable();
    // Open or closed. "Field '%s' not found" for a field FieldDefs lacks.
    void AddIndex(const std::string& name, const std::string& fields,
                  platform::db::TIndexOptions options);
    void DeleteIndex(const std::string& name);
    void DeleteAllIndexes();
    // From RestructureFieldDefs and RestructureIndexDefs as they stand (the caller brings them
    // up to date and edits them first); the first primary index definition moves to the front.
    // Afterwards every definition list of the table is out of date.
    void RestructureTable(const TRestructureOptions& options);

    // The restructure definition lists' Update: the table's fields and indexes.
    void FillRestructureFieldDefs(TRestructureFieldDefs& defs);
    void FillRestructureIndexDefs(TRestructureIndexDefs& defs);

    // ---- in-memory table images (table_image.cpp) ----
    // The table's image (nothing for a table on disk); the dataset must be open.
    void SaveToStream(platform::TStream& destination);
    // Replaces an in-memory table's contents by the image source holds from its start, and
    // leaves the dataset unfiltered on its first record. A source that fails, an image whose
    // parts do not fit or that belongs to a table of another structure leaves the contents as
    // they were. A table on disk accepts no image ("Stream write error").
    void LoadFromStream(platform::TStream& source);

    // ---- indexes ----
    void GetIndexNames(std::vector<std::string>& names);
    void UpdateIndexDefs() override;
    void InitFieldDefs() override;

    // ---- keys and ranges ----
    void SetKey() { EnterKeyState(kiLookup, true); }
    void EditKey() { EnterKeyState(kiLookup, false); }
    bool GotoKey();
    void GotoNearest();
    bool FindKey(std::span<const platform::Variant> values);
    void FindNearest(std::span<const platform::Variant> values);
    void SetRangeStart() { EnterKeyState(kiRangeStart, true); }
    void SetRangeEnd() { EnterKeyState(kiRangeEnd, true); }
    void EditRangeStart() { EnterKeyState(kiRangeStart, false); }
    void EditRangeEnd() { EnterKeyState(kiRangeEnd, false); }
    void ApplyRange();
    void CancelRange();
    void SetRange(std::span<const platform::Variant> startValues,
                  std::span<const platform::Variant> endValues);

    // Positions this table on the other's active record; both must be on the same table.
    void GotoCurrent(TOSTRELTable& other);

    // ---- locks ----
    void LockTable();
    void UnlockTable();
    bool TableIsLocked();
    bool RecordIsLocked();
    bool LockSemaphore(std::int32_t slot);
    bool UnlockSemaphore(std::int32_t slot);

    // ---- dataset overrides ----
    void DataEvent(platform::db::TDataEvent event,
                   const platform::db::TDataEventInfo& info = {}) override;
    void DefChanged(platform::TObject*) override { storeDefs_ = true; }
    platform::db::TDataSource* DataSource() const override { return MasterSource(); }

    engine::TDataCursor* CreateHandle() override;
    void DestroyHandle() override;
    void DestroyLookupCursor() override;
    engine::TDataCursor* GetLookupCursor(std::string_view keyFields, bool caseInsensitive) override;
    void PrepareCursor() override;

protected:
    void DoOnNewRecord() override;
    bool GetCanModify() const override;

private:
    friend class TOSTRELMasterDataLink;
    friend class TMaintenanceFrame;

    std::unique_ptr<engine::TDataCursor> MakeTableCursor(bool open, bool exclusive);
    // Runs read on the dataset's cursor, or on a temporary cursor (opened when open is set)
    // held under the database flag.
    template <class Read>
    auto WithTableCursor(int flag, bool open, Read read);
    void CheckTableName() const;
    void DesignTimeInMemoryRule(bool opening);
    // The operations without the closed-dataset check, for the design-time rule.
    void CreateTableFiles();
    void DeleteTableFiles();
    void HookProgress(engine::TDataCursor& cursor, TProgressEvent TOSTRELTable::*event,
                      void (engine::TDataCursor::*setter)(engine::TProgressEvent));
    // The index an open dataset browses by, as far as its buffers' layout depends on it.
    struct TBrowsedIndex {
        std::string Name;
        bool Physical = false;
        int BookmarkSize = 0;
    };
    TBrowsedIndex BrowsedIndex() const;
    // After an index operation on the open dataset's own cursor.
    void AfterIndexChange(const TBrowsedIndex& browsed);
    std::vector<std::uint8_t> SaveImage();
    void InstallImage(const std::vector<std::uint8_t>& image);

    std::string ResolveIndexName(const std::string& text, bool fieldNames);
    void SetIndex(const std::string& text, bool fieldNames);
    std::string FieldDefNameOf(std::int32_t fieldNo);

    void AssignKeyValues(TKeyIndex index, std::span<const platform::Variant> values);
    std::vector<std::uint8_t> BuildKeyOf(const TKeyBuffer& buffer) const;
    bool ApplyKeyRange();
    bool ClearKeyRange();

    void MasterChanged();
    void MasterDisabled();
    void AssignMasterRange();
    void ApplyMasterRange();
    bool MasterLinked() const;

    std::string tableName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool inMemory_ = false;
    bool storeDefs_ = false;
    std::string indexText_;
    bool indexIsFields_ = false;
    platform::db::TIndexDefs indexDefs_;
    TRestructureFieldDefs restructureFieldDefs_;
    TRestructureIndexDefs restructureIndexDefs_;
    TOSTRELMasterDataLink masterLink_;

    std::unique_ptr<engine::TDataCursor> lookupCursor_;
    // The key fields of the last lookup cursor request; none once forgotten.
    std::optional<std::string> lookupKeyFields_;
    bool lookupCaseInsensitive_ = false;
};

}  // namespace koralind::sql
