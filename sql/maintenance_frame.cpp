/*
 * Holds a database flag of a table component, and at most one cursor, for the length of one
 * operation. The constructor sets the flag, the cursor methods hand out references, and Finish or
 * the destructor releases the cursor first and the flag after it.
 */
#include "sql/maintenance_frame.h"

#include "platform/db/database_error.h"

namespace koralind::sql {

TMaintenanceFrame::TMaintenanceFrame(TOSTRELTable& table, int flag) : table_(table), flag_(flag) {
    table_.SetDBFlag(flag_, true);
}

TMaintenanceFrame::~TMaintenanceFrame() {
    if (finished_) return;
    try {
        cursor_.reset();
        table_.SetDBFlag(flag_, false);
    } catch (const platform::db::EDatabaseError&) {
        // The failure that ended the operation is the one to report.
    }
}

engine::TDataCursor& TMaintenanceFrame::TableCursor(bool open, bool exclusive) {
    // Replaces the cursor made before, so a reference from an earlier call is no longer valid.
    cursor_ = table_.MakeTableCursor(open, exclusive);
    return *cursor_;
}

engine::TDataCursor& TMaintenanceFrame::OwnOrTableCursor(bool open, bool exclusive) {
    // The component's own cursor is not kept in cursor_, so neither Finish nor the destructor
    // closes it.
    if (table_.Handle() != nullptr) return *table_.Handle();
    return TableCursor(open, exclusive);
}

engine::TDataCursor& TMaintenanceFrame::NewCursor() {
    cursor_ = std::make_unique<engine::TDataCursor>(*table_.DBHandle());
    return *cursor_;
}

void TMaintenanceFrame::Finish() {
    // Set first, so that the destructor does nothing more even when Close throws.
    finished_ = true;
    std::unique_ptr<engine::TDataCursor> cursor = std::move(cursor_);
    try {
        if (cursor) cursor->Close();
    } catch (...) {
        // The flag must be given back here, since the destructor no longer does it.
        table_.SetDBFlag(flag_, false);
        throw;
    }
    cursor.reset();
    table_.SetDBFlag(flag_, false);
}

}  // namespace koralind::sql
