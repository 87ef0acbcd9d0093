// Copying an open table's definition and active records into a new table, beside it or in
// another folder.

#include "engine/maint/table_copy.h"
#include "engine/cursor/cursor_maintenance.h"

#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/path_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/record_layout.h"
#include "engine/maint/record_transfer.h"
#include "engine/maint/work_directory.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/session_password_loan.h"

namespace koralind::engine {
namespace {

constexpr std::string_view kDataExtension = ".DAT";
// Names no field of a definition: an index over a left-out field is refused by the index check.
constexpr std::uint16_t kNoSuchField = 0xFFFF;

// The source table's change-check reader locks: other processes may read, none may write.
class ChangeCheckHold {
public:
    // opened_ is set only when the lock was absent before the call and present after it, so the
    // destructor ends only a hold that this object began.
    explicit ChangeCheckHold(TDataTable& table) : table_(table) {
        const bool held = table.ChangeCheckLockHeld();
        table.BeginChangeCheck();
        opened_ = !held && table.ChangeCheckLockHeld();
    }
    ~ChangeCheckHold() {
        if (!opened_) return;
        // An exception leaving a destructor would end the program, so an engine error from the
        // release stops here.
        try {
            table_.EndChangeCheck();
        } catch (const EOSTRELEngineError&) {
            // The table's last close releases what is left.
        }
    }
    ChangeCheckHold(const ChangeCheckHold&) = delete;
    ChangeCheckHold& operator=(const ChangeCheckHold&) = delete;

private:
    TDataTable& table_;
    bool opened_ = false;
};

// The separator stays with the folder, so that folder and file name joined give the path again:
// "data/a.DAT" gives "data/", and a bare "a.DAT" gives an empty string.
std::string FolderOf(const std::string& path) {
    const std::size_t mark = path.find_last_of("/\\:");
    return mark == std::string::npos ? std::string() : path.substr(0, mark + 1);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t mark = path.find_last_of("/\\:");
    return mark == std::string::npos ? path : path.substr(mark + 1);
}

// The hidden columns of a query result stay behind; the others are numbered by their new
// positions and the indexes follow them.
void LeaveOutHiddenFields(TTableDefinitionRequest& definition,
                          const std::vector<TFieldDescriptor>& ownFields,
                          std::vector<TFieldTransfer>& transfers) {
    std::vector<TFieldDescriptor> kept;
    // Indexed by the old field number, which starts at 1, so slot 0 stays unused. With fields 1, 2
    // and 3 and field 2 hidden, slots 1 and 3 hold 1 and 2 and slot 2 keeps kNoSuchField; an index
    // over fields 3 and 1 then becomes one over 2 and 1.
    std::vector<std::uint16_t> renumbered(ownFields.size() + 1, kNoSuchField);
    for (const TFieldDescriptor& field : ownFields) {
        if (field.Hidden) continue;
        TFieldDescriptor copy = field;
        copy.FieldNumber = static_cast<std::uint16_t>(kept.size() + 1);
        // The new table gets an ordinary column even where the cursor calculates it;
        // TransferRecord still skips it if the source field has no place in the record.
        copy.Calculated = false;
        if (field.FieldNumber < renumbered.size()) renumbered[field.FieldNumber] = copy.FieldNumber;
        transfers.push_back(TFieldTransfer{field.FieldNumber, copy.FieldNumber});
        kept.push_back(std::move(copy));
    }
    for (TIndexDefinition& index : definition.Indexes) {
        for (std::uint16_t& number : index.FieldNumbers)
            number = number < renumbered.size() ? renumbered[number] : kNoSuchField;
    }
    definition.Fields = std::move(kept);
}

// Walks the data file by physical record number instead of moving the cursor, so the cursor's
// current index order plays no part. Deleted records are read too, but not transferred.
void CopyActiveRecords(TDataCursor& source, TDataCursor& target,
                       const std::vector<TFieldTransfer>& transfers) {
    TDataTable& table = *source.Table();
    TDataFile& file = table.DataFile();
    const std::int32_t physicalCount = table.PhysicalRecordCount();
    std::vector<std::uint8_t> record(file.RecordSize(), 0);
    for (std::int32_t number = 1; number <= physicalCount; ++number) {
        TRecord* stored = nullptr;
        // A record that cannot be read ends the whole copy with an error; it is not skipped.
        if (!file.GetRecord(nullptr, number, stored, true, false, true) || stored == nullptr)
            RaiseEngineError(errRecordChanged, source.TableName());
        const bool active = stored->Status() == kRecordActive;
        // Status and bytes are taken before the release, since stored must not be used after it;
        // TransferRecord then works on the private copy alone.
        std::copy(stored->Buffer(), stored->Buffer() + record.size(), record.begin());
        file.ReleaseRecord(stored);
        if (active) TransferRecord(source, record.data(), target, transfers);
        // Counts inactive records as well, so that the last call reports number equal to
        // physicalCount.
        source.DoCopyProgress(number, physicalCount);
    }
}

}  // namespace

void TDataCursor::CopyTable(std::string_view destName, bool copyIndexes, bool overwrite,
                            bool toMemory) {
    TTableCopy(*this).Run(destName, copyIndexes, overwrite, toMemory);
}

TTableCopy::TTableCopy(TDataCursor& cursor) : cursor_(cursor) {}

void TTableCopy::Run(std::string_view destName, bool copyIndexes, bool overwrite, bool toMemory) {
    TCursorMaintenance(cursor_).RequireOpen();
    const std::string name(destName);
    if (!IsTableTargetName(name, toMemory)) RaiseEngineError(errInvalidPath, name);
    // Declared ahead of the other scoped objects and therefore released last: the definition and
    // the records are read under one hold.
    ChangeCheckHold hold(*cursor_.Table());
    // A bare name lands in the source table's folder; a path or an in-memory name is used as
    // given. The data extension is forced in either case.
    const std::string destination = ForceFileExt(
        IsPathName(name) || toMemory ? name : cursor_.Directory().Path() + name, kDataExtension);
    WorkDirectory work(cursor_.Session(), toMemory, FolderOf(destination));

    TTableDefinitionRequest definition = TableDefinitionOf(cursor_);
    std::vector<TFieldTransfer> transfers;
    LeaveOutHiddenFields(definition, TCursorMaintenance(cursor_).OwnFields(), transfers);
    // A single empty primary is the same form TableDefinitionOf gives a table without any index.
    if (!copyIndexes) definition.Indexes = {TIndexDefinition{}};
    definition.AllowNoPrimaryIndex = true;
    definition.Overwrite = overwrite;
    // In place before the target is created and opened, and kept until Run returns.
    SessionPasswordLoan password(cursor_.Session(), definition.Password);

    TDataCursor target(*work);
    // The work directory was made from the destination's folder, so a table on disk is named by
    // its file name alone.
    target.SetTableName(toMemory ? destination : FileNameOf(destination));
    target.SetExclusive(true);
    target.SetInMemory(toMemory);
    target.CreateTable(definition);
    target.Open();
    // TransferRecord writes the source's record ids, which a target with an auto-increment field
    // keeps only with this set before the first insert.
    target.SetSuppressAutoIncValues(true);
    target.SetIndexNumber(TDataCursor::kPhysicalOrder);
    // The target numbers in transfers are positions in definition.Fields, so the field order must
    // not change between LeaveOutHiddenFields and CreateTable.
    CopyActiveRecords(cursor_, target, transfers);
    target.Close();
}

}  // namespace koralind::engine
