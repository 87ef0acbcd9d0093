// Optimising a table: the table is written anew in the order of one of its indexes into a
// temporary table of the work directory, which then takes the table's place (table_swap.h).

#include "engine/maint/table_optimize.h"
#include "engine/cursor/cursor_maintenance.h"

#include <algorithm>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maint/record_transfer.h"
#include "engine/maint/table_swap.h"
#include "engine/maint/work_directory.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/session_password_loan.h"

namespace koralind::engine {
namespace {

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

}  // namespace

void TDataCursor::OptimizeTable(std::string_view indexName, bool noBackup) {
    TTableOptimize(*this).Run(indexName, noBackup);
}

TTableOptimize::TTableOptimize(TDataCursor& cursor) : cursor_(cursor) {}

void TTableOptimize::Run(std::string_view indexName, bool noBackup) {
    TCursorMaintenance(cursor_).RequireClosed();
    cursor_.RequireExclusive();
    cursor_.RequireWritable();
    cursor_.Open();
    ClosedAtEnd closing(cursor_);
    cursor_.SetIndexName(indexName);
    WorkDirectory work(cursor_.Session(), cursor_.InMemory(), cursor_.Session().GetPrivateDir());
    const std::string newName = work->GetTempTableName(cursor_.InMemory());
    NewTableFiles created(cursor_.InMemory() ? newName : work->Path() + newName, cursor_.InMemory());
    TTableDefinitionRequest definition = TableDefinitionOf(cursor_);
    SessionPasswordLoan password(cursor_.Session(), definition.Password);
    {
        TDataCursor target(*work);
        target.SetTableName(newName);
        target.SetExclusive(true);
        target.SetInMemory(cursor_.InMemory());
        target.CreateTable(definition);
        created.Arm();
        WriteOptimizedRecords(cursor_, target);
        target.Close();
    }
    cursor_.Close();
    SwapInNewTable(cursor_, *work, created.Base(), !noBackup && !cursor_.InMemory());
    created.Disarm();
}

}  // namespace koralind::engine
