/*
 * Connects a table component to the engine cursor that reads its table. Properties are collected
 * while the table is closed, and CreateHandle copies them to a new cursor when it opens. Field and
 * index definitions and stored table properties are read through WithTableCursor, which uses the
 * open handle or else a temporary cursor. Index definitions are cached in indexDefs_ until a
 * property change marks them outdated, and index selection, by name or by field list, is resolved
 * against that cache.
 */
#include "sql/table.h"

#include <stdexcept>

#include "engine/base/engine_error.h"
#include "engine/base/path_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_directory.h"
#include "platform/class_info_builder.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/exception_handler.h"
#include "sql/database.h"
#include "sql/session.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

constexpr const char* SNoTableName = "Missing table name.";
constexpr const char* SInMemoryNoFields =
    "You must define at least one field before you can open an in-memory table at design-time";
constexpr const char* kMemoryDatabase = "Memory";

// An empty value counts as a path too. SetTableName therefore clears the name in its path branch,
// where a separate test keeps the database name from changing.
bool IsPathName(const std::string& value) {
    return value.empty() || value.find_first_of(":\\/") != std::string::npos;
}

// Strips blanks and tabs at both ends. For "  ab " the first kept position is 2 and the last is 3,
// so the length is 3 - 2 + 1 = 2. Text of nothing but blanks returns early, since there is no
// first position to count from.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Calls EndUpdate when the scope is left, also by an exception. It does not call BeginUpdate: the
// caller does that first, then makes this object.
class TIndexDefsUpdate {
public:
    explicit TIndexDefsUpdate(TIndexDefs& defs) : defs_(defs) {}
    ~TIndexDefsUpdate() { defs_.EndUpdate(); }
    TIndexDefsUpdate(const TIndexDefsUpdate&) = delete;
    TIndexDefsUpdate& operator=(const TIndexDefsUpdate&) = delete;

private:
    TIndexDefs& defs_;
};

}  // namespace

TOSTRELTable::TOSTRELTable(platform::TComponent* owner)
    : TOSTRELDBDataSet(owner),
      indexDefs_(this),
      restructureFieldDefs_(this),
      restructureIndexDefs_(this),
      masterLink_(*this) {
    // The callbacks hold a bare pointer to the table. The link is a member, so it does not outlive
    // the table it points to.
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

TOSTRELTable::~TOSTRELTable() {
    Destroying();
    // The table is closed here and not left to the base destructor: by then this class's
    // DestroyHandle and members such as indexDefs_ would be gone.
    platform::RunCleanUp([this] { Close(); });
    masterLink_.SetDataSource(nullptr);
}

const platform::TClassInfo& TOSTRELTable::StaticClassInfo() {
    using D = TOSTRELTable;
    // Built once, on the first call, and shared by the tables. The EngineVersion setter discards
    // its value, so the property shows the engine's own version whatever was stored. The
    // const_casts let the read functions, which get a const table, call getters that hand out
    // changeable definitions.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TOSTRELTable", &TOSTRELDBDataSet::StaticClassInfo())
            .String("TableName", &D::TableName, &D::SetTableName)
            .String("IndexName", &D::IndexName, &D::SetIndexName)
            .String("IndexFieldNames", &D::IndexFieldNames, &D::SetIndexFieldNames)
            .Object<TIndexDefs>(
                "IndexDefs", "TIndexDefs",
                [](const D& d) -> platform::TObject* { return &const_cast<D&>(d).IndexDefs(); })
            .Object<TFieldDefs>(
                "FieldDefs", "TFieldDefs",
                [](const D& d) -> platform::TObject* { return &const_cast<D&>(d).FieldDefs(); })
            .Object<TDataSource>(
                "MasterSource", "TDataSource",
                [](const D& d) -> platform::TObject* { return d.MasterSource(); },
                [](D& d, TDataSource* source) { d.SetMasterSource(source); })
            .String("MasterFields", &D::MasterFields, &D::SetMasterFields)
            .Boolean("StoreDefs", &D::StoreDefs, &D::SetStoreDefs)
            .Boolean("Exclusive", &D::Exclusive, &D::SetExclusive)
            .Boolean("ReadOnly", &D::ReadOnly, &D::SetReadOnly)
            .Boolean("InMemory", &D::InMemory, &D::SetInMemory)
            .String(
                "EngineVersion", [](const D&) { return EngineVersion(); },
                [](D&, const std::string&) {})
            .Object<TRestructureFieldDefs>(
                "RestructureFieldDefs", "TRestructureFieldDefs",
                [](const D& d) -> platform::TObject* {
                    return &const_cast<D&>(d).RestructureFieldDefs();
                },
                [](D& d, TRestructureFieldDefs* defs) {
                    // A null object leaves the present definitions as they are.
                    if (defs != nullptr) d.SetRestructureFieldDefs(*defs);
                })
            .Object<TRestructureIndexDefs>(
                "RestructureIndexDefs", "TRestructureIndexDefs",
                [](const D& d) -> platform::TObject* {
                    return &const_cast<D&>(d).RestructureIndexDefs();
                },
                [](D& d, TRestructureIndexDefs* defs) {
                    if (defs != nullptr) d.SetRestructureIndexDefs(*defs);
                })
            .Event("OnIndexProgress", "TProgressEvent", &D::OnIndexProgress)
            .Event("OnCopyProgress", "TProgressEvent", &D::OnCopyProgress)
            .Event("OnOptimizeProgress", "TProgressEvent", &D::OnOptimizeProgress)
            .Event("OnRestructureProgress", "TProgressEvent", &D::OnRestructureProgress)
            .Event("OnRepairProgress", "TProgressEvent", &D::OnRepairProgress)
            .Event("OnRepairLog", "TLogEvent", &D::OnRepairLog)
            .Event("OnUpgradeProgress", "TUpgradeProgressEvent", &D::OnUpgradeProgress)
            .Event("OnUpgradeLog", "TLogEvent", &D::OnUpgradeLog)
            .Event("OnDataLost", "TDataLostEvent", &D::OnDataLost)
            .Build();
    return info;
}

// ---- name, folder and opening flags ----

void TOSTRELTable::SetTableName(const std::string& value) {
    if (value == tableName_) return;
    CheckInactive();
    // Checked before anything is changed, so a refused value leaves both the table name and the
    // database name alone.
    if (!value.empty() && !engine::IsTableNameOrPath(value))
        engine::RaiseEngineError(engine::errInvalidPath, value);
    if (IsPathName(value)) {
        // Splits after the last separator: in "C:\data\orders" it is at position 7, so the name
        // starts at 8, the database becomes "C:\data\" and the table "orders".
        const auto slash = value.find_last_of(":\\/");
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        // An in-memory table keeps its database, and the folder part of the value is dropped.
        if (!inMemory_ && !value.empty()) SetDatabaseName(value.substr(0, nameStart));
        tableName_ = value.substr(nameStart);
    } else {
        tableName_ = value;
    }
    DataEvent(dePropertyChange);
}

void TOSTRELTable::SetExclusive(bool value) {
    // Setting the value it already has returns before CheckInactive, so it raises no error on an
    // open table.
    if (value == exclusive_) return;
    CheckInactive();
    exclusive_ = value;
}

void TOSTRELTable::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    CheckInactive();
    readOnly_ = value;
}

void TOSTRELTable::SetInMemory(bool value) {
    if (value == inMemory_) return;
    CheckInactive();
    inMemory_ = value;
    // Switching on moves the table to the memory database; switching off leaves the database name
    // as it is.
    if (value) SetDatabaseName(kMemoryDatabase);
}

bool TOSTRELTable::GetCanModify() const {
    // readOnly_ holds more than the caller's wish: CreateHandle overwrites it with what the engine
    // granted.
    return TOSTRELDBDataSet::GetCanModify() && !readOnly_;
}

void TOSTRELTable::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    if (event == dePropertyChange) {
        // The definitions are marked outdated before the event is passed on, so a receiver that
        // asks for them during the event causes a fresh read.
        indexDefs_.SetUpdated(false);
        restructureFieldDefs_.SetUpdated(false);
        restructureIndexDefs_.SetUpdated(false);
    }
    TOSTRELDBDataSet::DataEvent(event, info);
}

// ---- cursors ----

void TOSTRELTable::CheckTableName() const {
    if (tableName_.empty()) DatabaseError(SNoTableName, this);
}

// Makes a cursor for short reads beside the component's own. With open false, the cursor gets its
// name and flags but is not opened, which is how the stored property getters use it. Unlike
// CreateHandle, it sets sequential access and selects no index.
std::unique_ptr<engine::TDataCursor> TOSTRELTable::MakeTableCursor(bool open, bool exclusive) {
    auto cursor = std::make_unique<engine::TDataCursor>(*DBHandle());
    cursor->SetTableName(tableName_);
    cursor->SetExclusive(exclusive);
    cursor->SetReadOnly(readOnly_);
    cursor->SetInMemory(inMemory_);
    cursor->SetSequentialAccess(true);
    TOSTRELSession* session = &DBSession();
    // The session is captured as a plain pointer, so it must stay alive as long as the cursor can
    // ask for a password.
    cursor->SetPasswordEvent([session] { return session->GetPassword(); });
    if (open) cursor->Open();
    return cursor;
}

template <class Read>
auto TOSTRELTable::WithTableCursor(int flag, bool open, Read read) {
    // When the table is open, read runs on its own handle and neither the flag nor a temporary
    // cursor is used. Otherwise the flag is set around a non-exclusive temporary cursor and
    // cleared on success and on failure. The result is kept in a variable so that the cursor can
    // be closed before returning; read must therefore return a value.
    if (Handle() != nullptr) return read(*Handle());
    SetDBFlag(flag, true);
    try {
        std::unique_ptr<engine::TDataCursor> cursor = MakeTableCursor(open, false);
        auto result = read(*cursor);
        cursor->Close();
        SetDBFlag(flag, false);
        return result;
    } catch (...) {
        SetDBFlag(flag, false);
        throw;
    }
}

// A designer works on an in-memory table that exists only while the component is open: it is
// made from the field definitions on open and thrown away on close. Neither step may keep the
// designer from opening or closing the component, so their failures are ignored. A table without
// field definitions is the designer's mistake, not the database's: it raises a plain exception,
// which the database error handlers (the step's own among them) leave alone.
void TOSTRELTable::DesignTimeInMemoryRule(bool opening) {
    if (!inMemory_) return;
    if (!ComponentState().Contains(platform::TComponentStateFlag::csDesigning)) return;
    if (opening && FieldDefs().Count() == 0) throw std::runtime_error(SInMemoryNoFields);
    try {
        // Opening creates the table just when it is missing, and closing deletes it just when it
        // is there, so a table that already exists is opened as it is.
        const bool exists = DBHandle()->TableExists(tableName_, inMemory_);
        if (opening && !exists) CreateTableFiles();
        if (!opening && exists) DeleteTableFiles();
    } catch (const EDatabaseError&) {
        // The open or close goes on; the table simply is not there, or stays.
    }
}

engine::TDataCursor* TOSTRELTable::CreateHandle() {
    CheckTableName();
    // Must come before the index is resolved: that may read definitions from the table, which at
    // design time may not exist until this call has made it.
    DesignTimeInMemoryRule(true);
    // Drops definitions cached earlier, so that a chosen index is looked up in the table as it is
    // now.
    indexDefs_.SetUpdated(false);
    // Resolved before the main cursor is made. Any temporary cursor this needs is closed again by
    // the time the main one opens, which matters when exclusive_ is set.
    const std::string indexName = ResolveIndexName(indexText_, indexIsFields_);
    auto cursor = std::make_unique<engine::TDataCursor>(*DBHandle());
    cursor->SetTableName(tableName_);
    cursor->SetExclusive(exclusive_);
    cursor->SetReadOnly(readOnly_);
    cursor->SetInMemory(inMemory_);
    TOSTRELSession* session = &DBSession();
    cursor->SetPasswordEvent([session] { return session->GetPassword(); });
    cursor->Open();
    // A table the engine could only open read-only stays read-only for this component.
    readOnly_ = cursor->ReadOnly();
    cursor->SetIndexName(indexName);
    // Ownership passes to the caller here. Until then the unique_ptr frees the cursor if Open or
    // SetIndexName throws.
    return cursor.release();
}

void TOSTRELTable::PrepareCursor() {
    // The returned name is not needed, as CreateHandle has already set it on the cursor. The call
    // is made for its effect: with an index chosen, it brings indexDefs_ up to date before the
    // master range is applied.
    ResolveIndexName(indexText_, indexIsFields_);
    ApplyMasterRange();
}

// The order matters: the lookup cursor and the main handle go first, and then a design-time
// in-memory table is deleted, when this component no longer has it open.
void TOSTRELTable::DestroyHandle() {
    DestroyLookupCursor();
    TOSTRELDBDataSet::DestroyHandle();
    DesignTimeInMemoryRule(false);
}

// ---- definitions ----

void TOSTRELTable::InitFieldDefs() {
    CheckTableName();
    WithTableCursor(dbfFieldList, true, [this](engine::TDataCursor& cursor) {
        BuildFieldDefs(cursor);
        // The value means nothing; WithTableCursor needs a result to hand back.
        return true;
    });
}

// Searches by field number and not by position, as the two may differ. Returns an empty string
// when no definition has the number, which UpdateIndexDefs takes as a sign to skip the field.
std::string TOSTRELTable::FieldDefNameOf(std::int32_t fieldNo) {
    TFieldDefs& defs = FieldDefs();
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        if (defs[i].FieldNo() == fieldNo) return defs[i].Name();
    }
    return {};
}

void TOSTRELTable::UpdateIndexDefs() {
    if (indexDefs_.Updated()) return;
    SetDBFlag(dbfIndexList, true);
    try {
        // The field definitions must be current first, because FieldDefNameOf turns the field
        // numbers of an index into names by looking in them.
        FieldDefs().Update();
        WithTableCursor(dbfIndexList, true, [this](engine::TDataCursor& cursor) {
            // Definitions read from the table are not edits: they must not set StoreDefs.
            indexDefs_.BeginUpdate();
            TIndexDefsUpdate done(indexDefs_);
            indexDefs_.Clear();
            // Number 0 stands for the primary index and the others start at 1. With a count of 2
            // the loop visits 0, 1, 2 when there is a primary index, and 1, 2 when there is none.
            for (int number = cursor.HasPrimaryIndex() ? 0 : 1; number <= cursor.GetIndexCount();
                 ++number) {
                const engine::TIndexDescriptor index = cursor.GetIndexDesc(number);
                std::string fields;
                for (int i = 0; i < index.FieldCount; ++i) {
                    const std::string name = FieldDefNameOf(index.FieldNumbers[i]);
                    if (name.empty()) continue;
                    // The separator goes in front of a name once the list has one, so a skipped
                    // field leaves no stray semicolon: "City" and "Name" give "City;Name", and
                    // "City" alone stays "City".
                    if (!fields.empty()) fields += ';';
                    fields += name;
                }
                TIndexOptions options;
                if (number == 0) options.Include(ixPrimary);
                if (index.Descending) options.Include(ixDescending);
                if (index.CaseInsensitive) options.Include(ixCaseInsensitive);
                if (index.Unique) options.Include(ixUnique);
                indexDefs_.Add(index.Name, fields, options);
            }
            return true;
        });
    } catch (...) {
        SetDBFlag(dbfIndexList, false);
        throw;
    }
    // Set after the whole list has been read. If reading throws, the definitions stay marked
    // outdated and the next call reads them again.
    indexDefs_.SetUpdated(true);
    SetDBFlag(dbfIndexList, false);
}

void TOSTRELTable::GetIndexNames(std::vector<std::string>& names) {
    UpdateIndexDefs();
    // Cleared after the update, so a failed read leaves the caller's list as it was. Indexes
    // without a name are then left out.
    names.clear();
    for (std::size_t i = 0; i < indexDefs_.Count(); ++i) {
        if (!indexDefs_[i].Name().empty()) names.push_back(indexDefs_[i].Name());
    }
}

// ---- index selection ----

std::string TOSTRELTable::ResolveIndexName(const std::string& text, bool fieldNames) {
    // Empty text gives an empty name without touching the table. An index name is returned as
    // given, not checked against the definitions; a field list is exchanged for the name of the
    // index found for it.
    if (text.empty()) return {};
    UpdateIndexDefs();
    if (!fieldNames) return text;
    return indexDefs_.FindIndexForFields(text).Name();
}

void TOSTRELTable::SetIndex(const std::string& text, bool fieldNames) {
    if (Active()) CheckBrowseMode();
    // The same text can be an index name or a field list, so both the text and its kind must match
    // before the call is skipped.
    if (text == indexText_ && fieldNames == indexIsFields_) return;
    if (Active()) {
        // Resolved before the range is cleared, so an error here leaves the open table with its
        // old index and range.
        const std::string name = ResolveIndexName(text, fieldNames);
        // The applied range's keys belong to the old index.
        ClearKeyRange();
        ChangeIndex(name);
    }
    // Stored after ChangeIndex has worked, so a failed change keeps the old selection. On a closed
    // table this is the whole effect, and CreateHandle resolves the text at the next open.
    indexText_ = text;
    indexIsFields_ = fieldNames;
    if (Active()) {
        // The master range is built anew for the new index, and then Resync fetches the records
        // again.
        ApplyMasterRange();
        Resync({});
    }
}

// ---- stored properties ----

bool TOSTRELTable::Exists() {
    // An open table needs no look at the database, and an empty name answers false without one.
    if (Active()) return true;
    if (tableName_.empty()) return false;
    SetDBFlag(dbfTable, true);
    bool exists = false;
    try {
        exists = DBHandle()->TableExists(tableName_, inMemory_);
    } catch (...) {
        SetDBFlag(dbfTable, false);
        throw;
    }
    SetDBFlag(dbfTable, false);
    return exists;
}

std::string TOSTRELTable::FullTableName() const {
    CheckActive();
    std::string folder = Trimmed(Database()->Directory());
    // Adds a slash unless the folder already ends in a separator: "data" with table "orders" gives
    // "data/orders". An empty folder gives the bare table name and not a path from the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + tableName_;
}

std::string TOSTRELTable::VersionNum() {
    // Like the getters below that use WithTableCursor, this works on a closed table too: the
    // temporary cursor is given the table's name but is not opened. On an open table the
    // component's own handle answers.
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetVersionName(); });
}

std::uint16_t TOSTRELTable::UserMajorVersion() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetUserMajorVersion(); });
}

std::uint16_t TOSTRELTable::UserMinorVersion() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetUserMinorVersion(); });
}

std::uint16_t TOSTRELTable::LanguageID() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetLanguageID(); });
}

std::uint16_t TOSTRELTable::SortID() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetSortID(); });
}

std::uint16_t TOSTRELTable::BlobBlockSize() {
    return WithTableCursor(
        dbfTable, false, [](auto& c) { return static_cast<std::uint16_t>(c.GetBlobBlockSize()); });
}

std::int32_t TOSTRELTable::LastAutoIncValue() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetLastAutoIncValue(); });
}

bool TOSTRELTable::Encrypted() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetEncrypted(); });
}

std::string TOSTRELTable::Password() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetPassword(); });
}

std::string TOSTRELTable::Description() {
    return WithTableCursor(dbfTable, false, [](auto& c) { return c.GetDescription(); });
}

platform::TDateTime TOSTRELTable::LastUpdated() const {
    // Unlike the getters above, this and PhysicalRecordCount make no temporary cursor. CheckActive
    // raises on a closed table, before Handle() is dereferenced.
    CheckActive();
    return Handle()->GetLastUpdated();
}

std::int32_t TOSTRELTable::PhysicalRecordCount() const {
    CheckActive();
    return Handle()->GetPhysicalRecordCount();
}

}  // namespace koralind::sql
