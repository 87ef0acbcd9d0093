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

namespace koralind::sql {

class TOSTRELTable;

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
    // A name with a folder also sets DatabaseName to the folder (unless InMemory).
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
    platform::db::TFieldDefs& RestructureFieldDefs() { return restructureFieldDefs_; }
    void SetRestructureFieldDefs(const platform::db::TFieldDefs& value) {
        restructureFieldDefs_.Assign(value);
    }
    platform::db::TIndexDefs& RestructureIndexDefs() { return restructureIndexDefs_; }
    void SetRestructureIndexDefs(const platform::db::TIndexDefs& value) {
        restructureIndexDefs_.Assign(value);
    }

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

    std::unique_ptr<engine::TDataCursor> MakeTableCursor(bool open, bool exclusive);
    // Runs read on the dataset's cursor, or on a temporary cursor (opened when open is set)
    // held under the database flag.
    template <class Read>
    auto WithTableCursor(int flag, bool open, Read read);
    void CheckTableName() const;
    void DesignTimeInMemoryRule(bool opening);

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
    platform::db::TFieldDefs restructureFieldDefs_;
    platform::db::TIndexDefs restructureIndexDefs_;
    TOSTRELMasterDataLink masterLink_;

    std::unique_ptr<engine::TDataCursor> lookupCursor_;
    // The key fields of the last lookup cursor request; none once forgotten.
    std::optional<std::string> lookupKeyFields_;
    bool lookupCaseInsensitive_ = false;
};

}  // namespace koralind::sql
