// Optimising a table: the table is written anew in the order of one of its indexes into a
// temporary table of the work directory, which then takes the table's place.
//
// The swap keeps one whole table under some name at every step, so that a failure anywhere
// leaves the old table or the new one intact:
//   1. the new files move beside the old ones under a temporary name (a copy and a delete when
//      the work directory lies on another file system);
//   2. the old files become the backups, or move to a second temporary name;
//   3. the new files take the table's name; should that fail, the old files come back;
//   4. without backups the old files go.
// Each group move is all or nothing (table_file_moves.h).

#include <algorithm>
#include <vector>

#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/engine_error.h"
#include "engine/record_transfer.h"
#include "engine/session_password_loan.h"
#include "engine/table_file_moves.h"
#include "engine/work_directory.h"

namespace koralind::engine {
namespace {

// Closes the cursor when the operation that opened it ends early.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(TDataCursor& cursor) : cursor_(cursor) {}
    ~ClosedAtEnd() {
        try {
            cursor_.Close();
        } catch (const EOSTRELEngineError&) {
            // The operation's own failure is the one to report.
        }
    }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    TDataCursor& cursor_;
};

// The new table's files, deleted unless the operation gets through.
class NewTableFiles {
public:
    NewTableFiles(std::string base, bool inMemory) : base_(std::move(base)), inMemory_(inMemory) {}
    ~NewTableFiles() {
        if (armed_) DeleteTableFilesQuietly(base_, kTableFileExtensions, inMemory_);
    }
    NewTableFiles(const NewTableFiles&) = delete;
    NewTableFiles& operator=(const NewTableFiles&) = delete;

    const std::string& Base() const { return base_; }
    void Arm() { armed_ = true; }
    void Disarm() { armed_ = false; }

private:
    std::string base_;
    bool inMemory_;
    bool armed_ = false;
};

std::vector<TFieldTransfer> SameFields(std::size_t count) {
    std::vector<TFieldTransfer> fields(count);
    for (std::size_t i = 0; i < count; ++i) {
        fields[i].SourceNumber = static_cast<std::uint16_t>(i + 1);
        fields[i].TargetNumber = static_cast<std::uint16_t>(i + 1);
    }
    return fields;
}

// Records in the order of the cursor's index; the ids they have and the table's counter stay,
// so that an id handed out once is never handed out again.
void WriteOptimizedRecords(TDataCursor& source, TDataCursor& target) {
    TDataTable& table = *source.Table();
    target.Open();
    target.SetSuppressAutoIncValues(true);
    target.SetIndexNumber(TDataCursor::kPhysicalOrder);
    const std::vector<TFieldTransfer> fields = SameFields(table.FieldCount());
    const std::int32_t physicalCount = table.PhysicalRecordCount();
    const std::int32_t lastAutoInc = table.LastAutoInc();
    std::vector<std::uint8_t> record(source.RecordImage().size(), 0);
    std::int32_t copied = 0;
    source.First();
    while (source.Next(record.data()) == 0) {
        TransferRecord(source, record.data(), target, fields);
        source.DoOptimizeProgress(++copied, physicalCount);
    }
    target.Table()->DataFile().SetLastAutoInc(lastAutoInc);
}

void PutNewFilesInPlace(TDataCursor& cursor, TDataDirectory& work, const std::string& staging,
                        const std::string& oldBase, bool keepBackup) {
    const bool inMemory = cursor.InMemory();
    TDataDirectory& directory = cursor.Directory();
    const std::string& table = cursor.TableName();
    std::string aside = oldBase;
    const TTableExtensions& asideExtensions =
        keepBackup ? kBackupFileExtensions : kTableFileExtensions;
    if (keepBackup) {
        DeleteTableFiles(oldBase, kBackupFileExtensions, inMemory, table);
    } else {
        TDataDirectory& names = inMemory ? work : directory;
        aside = names.Path() + names.GetTempTableName(inMemory);
    }
    MoveTableFiles(oldBase, kTableFileExtensions, aside, asideExtensions, inMemory, table);
    try {
        MoveTableFiles(staging, kTableFileExtensions, oldBase, kTableFileExtensions, inMemory,
                       table);
    } catch (...) {
        try {
            MoveTableFiles(aside, asideExtensions, oldBase, kTableFileExtensions, inMemory, table);
        } catch (const EOSTRELEngineError&) {
            // The old table stays whole under its backup or temporary name.
        }
        throw;
    }
    if (!keepBackup) DeleteTableFilesQuietly(aside, kTableFileExtensions, inMemory);
}

void SwapInOptimizedTable(TDataCursor& cursor, TDataDirectory& work, const std::string& newBase,
                          bool keepBackup) {
    const bool inMemory = cursor.InMemory();
    TDataDirectory& directory = cursor.Directory();
    const std::string& table = cursor.TableName();
    const std::string oldBase = inMemory ? table : directory.Path() + table;
    std::string staging = newBase;
    if (!inMemory && &work != &directory) {
        staging = directory.Path() + directory.GetTempTableName(false);
        MoveTableFiles(newBase, kTableFileExtensions, staging, kTableFileExtensions, false, table);
    }
    try {
        PutNewFilesInPlace(cursor, work, staging, oldBase, keepBackup);
    } catch (...) {
        DeleteTableFilesQuietly(staging, kTableFileExtensions, inMemory);
        throw;
    }
}

}  // namespace

void TDataCursor::OptimizeTable(std::string_view indexName, bool noBackup) {
    RequireClosed();
    RequireExclusive();
    RequireWritable();
    Open();
    ClosedAtEnd closing(*this);
    SetIndexName(indexName);
    WorkDirectory work(Session(), inMemory_, Session().GetPrivateDir());
    const std::string newName = work->GetTempTableName(inMemory_);
    NewTableFiles created(inMemory_ ? newName : work->Path() + newName, inMemory_);
    TTableDefinitionRequest definition = TableDefinitionOf(*this);
    SessionPasswordLoan password(Session(), definition.Password);
    {
        TDataCursor target(*work);
        target.SetTableName(newName);
        target.SetExclusive(true);
        target.SetInMemory(inMemory_);
        target.CreateTable(definition);
        created.Arm();
        WriteOptimizedRecords(*this, target);
        target.Close();
    }
    Close();
    SwapInOptimizedTable(*this, *work, created.Base(), !noBackup && !inMemory_);
    created.Disarm();
}

}  // namespace koralind::engine
