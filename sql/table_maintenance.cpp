// Table maintenance through the table component: the component's definitions become the
// engine's, a cursor suited to the operation does the work, and the engine's progress, log and
// data-lost callbacks reach the component's events with the table as sender.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_directory.h"
#include "engine/table/table_definition_check.h"
#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "sql/field_type_map.h"
#include "sql/maintenance_frame.h"
#include "sql/session.h"
#include "sql/table.h"
#include "sql/table_descriptors.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

// A new table's header.
constexpr std::uint16_t kNewTableUserMajorVersion = 1;
constexpr std::int32_t kNewTableBlobBlockSize = 512;
// The engine's limits, checked before any descriptor is built.
constexpr std::size_t kMaxFields = engine::TDataCursor::kMaxFields;
// One slot for the primary index and 32 for the others, matching how SlotCount reserves the first
// slot.
constexpr std::size_t kMaxIndexSlots = 1 + 32;

// Negative percentages become 0 before the unsigned conversion, which would otherwise turn -1 into
// 65535. There is no upper clamp.
std::uint16_t Percent(std::int32_t percentDone) {
    return static_cast<std::uint16_t>(percentDone < 0 ? 0 : percentDone);
}

// The position of the first primary definition after the first, or 0 when none needs to move.
template <typename Defs>
std::size_t PrimaryToMove(const Defs& defs) {
    // Starts at 1 because a primary definition at 0 is already in place, which is also what frees
    // 0 to mean that nothing moves.
    for (std::size_t i = 1; i < defs.Count(); ++i) {
        if (defs[i].Options().Contains(ixPrimary)) return i;
    }
    return 0;
}

// The first slot belongs to the primary index even when there is none. Three secondary definitions
// therefore take four slots, while a primary and two secondary ones take three. Only position 0 is
// examined, so a primary definition has to be moved there beforehand.
template <typename Defs>
std::size_t SlotCount(const Defs& defs) {
    const bool primaryFirst = defs.Count() > 0 && defs[0].Options().Contains(ixPrimary);
    return defs.Count() + (primaryFirst ? 0 : 1);
}

void CheckLimits(std::size_t fieldCount, std::size_t slotCount, const std::string& table) {
    if (fieldCount > kMaxFields) engine::RaiseEngineError(engine::errFieldLimits, table);
    // The limit itself is allowed: 33 slots pass and 34 raise the error.
    if (slotCount > kMaxIndexSlots) engine::RaiseEngineError(engine::errIndexLimits, table);
}

// IndexDefs rebuilt with the definition at position first, the others in their order.
void MovePrimaryFirst(TIndexDefs& defs, std::size_t position) {
    // A separate list is filled because the old one is still being read. With A, B and primary P
    // at position 2, the result is P, A, B.
    TIndexDefs ordered(nullptr);
    ordered.AddIndexDef().Assign(defs[position]);
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        if (i != position) ordered.AddIndexDef().Assign(defs[i]);
    }
    defs.Assign(ordered);
}

// Translates an engine descriptor into the values of a restructure definition. The caller supplies
// the component type, having already rejected fields without one.
TRestructureFieldValues ValuesOf(const engine::TFieldDescriptor& field, TFieldType type) {
    TRestructureFieldValues values;
    values.Name = field.FieldName;
    values.DataType = type;
    switch (field.FieldType) {
        case engine::fldString:
        case engine::fldBytes:
        case engine::fldRawDeclared:
            values.Size = field.Size;
            break;
        case engine::fldBCD:
            // For BCD the size of the definition carries the number of decimals, not a length in
            // bytes. Types that reach the default case keep the initial size.
            values.Size = field.Decimals;
            break;
        default:
            break;
    }
    values.Required = field.Required;
    values.DefaultValue = field.DefaultValue;
    values.MinValue = field.MinValue;
    values.MaxValue = field.MaxValue;
    values.Description = field.Description;
    // A plain numeric cast, so both enumerations have to keep the same numbering.
    values.CharCase = static_cast<TFieldCharCase>(field.CaseConversion);
    values.FieldNo = field.FieldNumber;
    return values;
}

}  // namespace

// ---- events ----

void TOSTRELTable::HookProgress(engine::TDataCursor& cursor, TProgressEvent TOSTRELTable::*event,
                                void (engine::TDataCursor::*setter)(engine::TProgressEvent)) {
    (cursor.*setter)([this, event](std::int32_t current, std::int32_t percentDone) {
        // The event is read through the member pointer at each call, so a handler assigned or
        // removed after hooking is respected, and an empty one is skipped.
        if (this->*event) (this->*event)(this, current, Percent(percentDone));
    });
}

// ---- create, delete, empty, rename, copy ----

void TOSTRELTable::CreateTable() {
    CheckInactive();
    CreateTableFiles();
}

// Does not check that the table is closed; CreateTable does that before calling.
void TOSTRELTable::CreateTableFiles() {
    CheckTableName();
    TFieldDefs& fieldDefs = FieldDefs();
    // With no definitions given, they are derived from the dataset's field objects. Only fkData
    // fields are taken, since the other kinds have no column in the table. The derived definitions
    // stay in FieldDefs afterwards.
    if (fieldDefs.Count() == 0) {
        for (std::size_t i = 0; i < Fields().Count(); ++i) {
            const TField& field = *Fields()[i];
            if (field.FieldKind() == fkData)
                fieldDefs.Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
        }
    }
    // Has to precede both the limit check and IndexSlots, because SlotCount recognises a primary
    // definition only at position 0.
    if (const std::size_t primary = PrimaryToMove(indexDefs_))
        MovePrimaryFirst(indexDefs_, primary);
    CheckLimits(fieldDefs.Count(), SlotCount(indexDefs_), tableName_);

    engine::TTableDefinitionRequest definition;
    definition.UserMajorVersion = kNewTableUserMajorVersion;
    definition.UserMinorVersion = 0;
    definition.BlobBlockSize = kNewTableBlobBlockSize;
    for (std::size_t i = 0; i < fieldDefs.Count(); ++i)
        definition.Fields.push_back(EncodeFieldDesc(fieldDefs[i], i));
    // Index definitions name their fields, so each is encoded against the same field definitions
    // that were encoded above.
    definition.Indexes = IndexSlots(
        indexDefs_, [&fieldDefs](const TIndexDef& def) { return EncodeIndexDesc(def, fieldDefs); });
    definition.AllowNoPrimaryIndex = true;
    definition.Overwrite = false;

    // Opened only after the definition is complete, so a bad name, limit or field fails before any
    // cursor exists.
    TMaintenanceFrame frame(*this, dbfTable);
    engine::TDataCursor& cursor = frame.NewCursor();
    cursor.SetTableName(tableName_);
    cursor.SetInMemory(inMemory_);
    cursor.SetReadOnly(false);
    cursor.SetExclusive(true);
    cursor.CreateTable(definition);
    // Reached only when the engine call returned normally. An exception skips it and leaves the
    // frame to its destructor, and the other operations here follow the same pattern.
    frame.Finish();
}

void TOSTRELTable::DeleteTable() {
    CheckInactive();
    DeleteTableFiles();
}

// Leaves the check for a closed table to DeleteTable, as the creation pair does.
void TOSTRELTable::DeleteTableFiles() {
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfTable);
    frame.TableCursor(false, true).DeleteTable();
    frame.Finish();
}

// An open table is emptied through its own cursor and stays open; a closed one goes through a
// cursor from the maintenance frame.
void TOSTRELTable::EmptyTable() {
    CheckTableName();
    if (Active()) {
        // Settles any edit in progress before the records go, since the edited record would no
        // longer exist.
        CheckBrowseMode();
        Handle()->EmptyTable();
        // With no record left, a resynchronisation drops the buffers and tells the links.
        CursorPosChanged();
        Resync({});
        return;
    }
    TMaintenanceFrame frame(*this, dbfTable);
    frame.TableCursor(true, true).EmptyTable();
    frame.Finish();
}

void TOSTRELTable::RenameTable(const std::string& newName) {
    CheckInactive();
    CheckTableName();
    {
        // The inner block ends the frame, and its hold on the table under the old name, before the
        // component is renamed.
        TMaintenanceFrame frame(*this, dbfTable);
        frame.TableCursor(false, true).RenameTable(newName);
        frame.Finish();
    }
    // The component takes the new name only after the engine has succeeded; if the rename throws,
    // it still names the existing table.
    SetTableName(newName);
}

void TOSTRELTable::CopyTable(const std::string& newName) {
    CheckTableName();
    // An open table may be copied, but pending changes have to be settled first for the copy to
    // include them.
    if (Active()) CheckBrowseMode();
    TMaintenanceFrame frame(*this, dbfTable);
    engine::TDataCursor& cursor = frame.OwnOrTableCursor(true, false);
    HookProgress(cursor, &TOSTRELTable::OnCopyProgress, &engine::TDataCursor::SetCopyProgressEvent);
    cursor.CopyTable(newName, true, true, cursor.InMemory());
    frame.Finish();
}

// ---- optimise, repair, upgrade ----

void TOSTRELTable::OptimizeTable(const std::string& indexName, bool noBackup) {
    CheckInactive();
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfTable);
    engine::TDataCursor& cursor = frame.TableCursor(false, true);
    HookProgress(cursor, &TOSTRELTable::OnOptimizeProgress,
                 &engine::TDataCursor::SetOptimizeProgressEvent);
    cursor.OptimizeTable(indexName, noBackup);
    frame.Finish();
}

bool TOSTRELTable::RepairTable() {
    CheckInactive();
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfTable);
    engine::TDataCursor& cursor = frame.TableCursor(false, true);
    HookProgress(cursor, &TOSTRELTable::OnRepairProgress,
                 &engine::TDataCursor::SetRepairProgressEvent);
    cursor.SetRepairLogEvent([this](const std::string& message) {
        if (OnRepairLog) OnRepairLog(this, message);
    });
    // The result is kept until the frame has finished and is then returned as the engine gave it.
    const bool fixed = cursor.RepairTable(false, false);
    frame.Finish();
    return fixed;
}

void TOSTRELTable::UpgradeTable() {
    CheckInactive();
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfTable);
    engine::TDataCursor& cursor = frame.TableCursor(false, true);
    // Hooked by hand because this callback reports a step text where the others report a count,
    // which HookProgress cannot pass on.
    cursor.SetUpgradeProgressEvent([this](const std::string& step, std::int32_t percentDone) {
        if (OnUpgradeProgress) OnUpgradeProgress(this, step, Percent(percentDone));
    });
    cursor.SetUpgradeLogEvent([this](const std::string& message) {
        if (OnUpgradeLog) OnUpgradeLog(this, message);
    });
    cursor.UpgradeTable();
    frame.Finish();
}

// ---- indexes ----

TOSTRELTable::TBrowsedIndex TOSTRELTable::BrowsedIndex() const {
    // Needs an open dataset, because it dereferences the cursor. Callers take it before changing
    // the indexes, as the engine moves the cursor afterwards.
    const engine::TDataCursor& cursor = *Handle();
    return {cursor.GetIndexName(), cursor.PhysicalOrder(), cursor.GetBookmarkSize()};
}

// The engine leaves the cursor on the first record, perhaps on another index. Back on the index
// the dataset browses by, the buffers keep their layout and are read again from the first
// record; when that index is gone, the dataset opens again in primary order.
void TOSTRELTable::AfterIndexChange(const TBrowsedIndex& browsed) {
    engine::TDataCursor& cursor = *Handle();
    bool kept = true;
    try {
        // An index that no longer exists makes this raise an engine error, which is caught and
        // treated as not kept rather than passed to the caller.
        cursor.SetIndexName(browsed.Name);
        // Finding the name again is not enough. The record buffers were laid out for the earlier
        // order and bookmark size, so a change in either means they cannot be reused.
        kept = cursor.PhysicalOrder() == browsed.Physical &&
               cursor.GetBookmarkSize() == browsed.BookmarkSize;
    } catch (const engine::EOSTRELEngineError&) {
        kept = false;
    }
    if (kept) {
        First();
        return;
    }
    // Forgets the chosen index first; otherwise Open would ask for the one that could not be
    // restored.
    indexText_.clear();
    indexIsFields_ = false;
    Close();
    Open();
}

void TOSTRELTable::AddIndex(const std::string& name, const std::string& fields,
                            TIndexOptions options) {
    CheckTableName();
    // The index is encoded against the field definitions, so they have to be current even when the
    // table was never opened.
    FieldDefs().Update();
    // The new definition is built in a list of its own. indexDefs_ is not edited; it is marked out
    // of date once the engine has added the index, and is read again later.
    TIndexDefs wanted(nullptr);
    TIndexDef& def = wanted.Add(name, fields, options);
    engine::TIndexDefinition definition = EncodeIndexDesc(def, FieldDefs());

    TMaintenanceFrame frame(*this, dbfIndexList);
    const bool open = Active();
    if (open) {
        CheckBrowseMode();
        CursorPosChanged();
    }
    // Taken before the index is added. For a closed table an empty value is stored and never used.
    const TBrowsedIndex browsed = open ? BrowsedIndex() : TBrowsedIndex{};
    engine::TDataCursor& cursor = frame.OwnOrTableCursor(true, true);
    HookProgress(cursor, &TOSTRELTable::OnIndexProgress,
                 &engine::TDataCursor::SetIndexProgressEvent);
    // The engine has a separate call for the primary index, so the option decides which one is
    // made.
    if (options.Contains(ixPrimary)) {
        cursor.AddPrimaryIndex(definition);
    } else {
        cursor.AddIndex(definition);
    }
    // Set before AfterIndexChange, which may close and reopen the dataset and should not do so
    // with the old list marked as current.
    indexDefs_.SetUpdated(false);
    if (open) AfterIndexChange(browsed);
    frame.Finish();
}

void TOSTRELTable::DeleteIndex(const std::string& name) {
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfIndexList);
    const bool open = Active();
    if (open) CheckBrowseMode();
    // If the index being deleted is the one browsed by, this name cannot be selected afterwards
    // and AfterIndexChange reopens the dataset.
    const TBrowsedIndex browsed = open ? BrowsedIndex() : TBrowsedIndex{};
    frame.OwnOrTableCursor(true, true).DeleteIndex(name, true);
    indexDefs_.SetUpdated(false);
    if (open) AfterIndexChange(browsed);
    frame.Finish();
}

void TOSTRELTable::DeleteAllIndexes() {
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfIndexList);
    const bool open = Active();
    if (open) CheckBrowseMode();
    const TBrowsedIndex browsed = open ? BrowsedIndex() : TBrowsedIndex{};
    frame.OwnOrTableCursor(true, true).DeleteAllIndexes();
    // Reached only if the deletion succeeded, so a failure leaves the list marked as it was.
    indexDefs_.SetUpdated(false);
    if (open) AfterIndexChange(browsed);
    frame.Finish();
}

// ---- restructure ----

void TOSTRELTable::RestructureTable(const TRestructureOptions& options) {
    CheckInactive();
    CheckTableName();
    // The restructure list is reordered in place for the same reason as in CreateTableFiles: the
    // slot count and the slots expect the primary definition at the front.
    if (const std::size_t primary = PrimaryToMove(restructureIndexDefs_))
        restructureIndexDefs_.MoveToFront(primary);
    CheckLimits(restructureFieldDefs_.Count(), SlotCount(restructureIndexDefs_), tableName_);

    engine::TTableDefinitionRequest definition;
    definition.LanguageID = options.LanguageID;
    definition.SortID = options.SortID;
    definition.UserMajorVersion = options.UserMajorVersion;
    definition.UserMinorVersion = options.UserMinorVersion;
    definition.Encrypted = options.Encrypted;
    definition.Password = options.Password;
    definition.Description = options.Description;
    definition.BlobBlockSize = options.BlobBlockSize;
    definition.LastAutoIncValue = options.LastAutoIncValue;
    for (std::size_t i = 0; i < restructureFieldDefs_.Count(); ++i)
        definition.Fields.push_back(EncodeRestructureFieldDesc(restructureFieldDefs_[i]));
    // Resolved against the restructure field definitions, not the table's present ones, so an
    // index can refer to fields that the restructure adds or renames.
    definition.Indexes = IndexSlots(restructureIndexDefs_, [this](const TRestructureIndexDef& def) {
        return EncodeRestructureIndexDesc(def, restructureFieldDefs_);
    });
    definition.AllowNoPrimaryIndex = true;

    TMaintenanceFrame frame(*this, dbfTable);
    // The settings below come from the component rather than from an open cursor, because the
    // table is required to be closed.
    engine::TDataCursor& cursor = frame.NewCursor();
    cursor.SetTableName(tableName_);
    cursor.SetExclusive(true);
    cursor.SetInMemory(inMemory_);
    cursor.SetSequentialAccess(true);
    HookProgress(cursor, &TOSTRELTable::OnRestructureProgress,
                 &engine::TDataCursor::SetRestructureProgressEvent);
    // Without a handler, both reference flags keep the values the engine passed in, so the
    // engine's own defaults decide.
    cursor.SetDataLostEvent([this](engine::TDataLossCause cause, const std::string& context,
                                   bool& continueRestructure, bool& stopAsking) {
        if (OnDataLost) OnDataLost(this, cause, context, continueRestructure, stopAsking);
    });
    // Looked up once, before the engine runs, and captured by value for the password callback.
    TOSTRELSession* session = &DBSession();
    cursor.SetPasswordEvent([session] { return session->GetPassword(); });
    cursor.RestructureTable(definition, options.NoBackup);
    frame.Finish();
    // The table's structure is new: every list read from it is out of date.
    FieldDefs().SetUpdated(false);
    indexDefs_.SetUpdated(false);
    restructureFieldDefs_.SetUpdated(false);
    restructureIndexDefs_.SetUpdated(false);
}

// ---- the restructure lists ----

void TOSTRELTable::FillRestructureFieldDefs(TRestructureFieldDefs& defs) {
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfFieldList);
    engine::TDataCursor& cursor = frame.OwnOrTableCursor(true, false);
    // Cleared only once a cursor has been obtained, so a table that cannot be opened leaves the
    // earlier list intact.
    defs.Clear();
    // Field positions count from 1, so the last one equals the field count.
    for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position) {
        const engine::TFieldDescriptor& field = cursor.GetOwnFieldDesc(position);
        const TFieldType type = FieldTypeOfEngineType(field.FieldType, field.SubType);
        // Hidden fields and those without a component type are left out, so the list can be
        // shorter than the table's own.
        if (field.Hidden || type == ftUnknown) continue;
        defs.Adopt(std::make_unique<TRestructureFieldDef>(ValuesOf(field, type)), false, 0);
    }
    frame.Finish();
}

void TOSTRELTable::FillRestructureIndexDefs(TRestructureIndexDefs& defs) {
    CheckTableName();
    TMaintenanceFrame frame(*this, dbfIndexList);
    engine::TDataCursor& cursor = frame.OwnOrTableCursor(true, false);
    defs.Clear();
    // Number 0 is the primary index and the others start at 1. With a primary and a count of 2 the
    // loop visits 0, 1 and 2; without one it visits 1 and 2.
    for (int number = cursor.HasPrimaryIndex() ? 0 : 1; number <= cursor.GetIndexCount();
         ++number) {
        const engine::TIndexDescriptor index = cursor.GetIndexDesc(number);
        std::string fields;
        for (int i = 0; i < index.FieldCount; ++i) {
            const std::uint16_t fieldNumber = index.FieldNumbers[i];
            // Named as the restructure definitions name the field, so that a renamed field
            // stays in its indexes; a field beyond them keeps the table's name.
            const std::string name =
                fieldNumber >= 1 && fieldNumber <= restructureFieldDefs_.Count()
                    ? restructureFieldDefs_[fieldNumber - 1u].Name()
                    : cursor.GetFieldDesc(fieldNumber).FieldName;
            // Joins the names in index order with semicolons and none at the ends, as in "A;B",
            // the form the definitions take for several fields.
            if (!fields.empty()) fields += ';';
            fields += name;
        }
        TIndexOptions options;
        // Being primary follows from the number, not from the descriptor.
        if (number == 0) options.Include(ixPrimary);
        if (index.Descending) options.Include(ixDescending);
        if (index.CaseInsensitive) options.Include(ixCaseInsensitive);
        if (index.Unique) options.Include(ixUnique);
        defs.Add(index.Name, fields, options, index.Compression);
    }
    frame.Finish();
}

}  // namespace koralind::sql
