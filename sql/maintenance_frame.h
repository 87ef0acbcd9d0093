#pragma once

#include <memory>

#include "engine/cursor/data_cursor.h"
#include "sql/table.h"

namespace koralind::sql {

// What one operation of a table component on its table holds: the database, through one of the
// component's database flags, and the cursor it works with, the component's own or one of its
// own making. Finish gives both back and reports a failure of the cursor's close; leaving the
// frame any other way (an operation that failed) gives them back quietly, so that the
// operation's own failure is the one reported.
class TMaintenanceFrame {
public:
    TMaintenanceFrame(TOSTRELTable& table, int flag);
    ~TMaintenanceFrame();
    TMaintenanceFrame(const TMaintenanceFrame&) = delete;
    TMaintenanceFrame& operator=(const TMaintenanceFrame&) = delete;

    // A cursor of the frame's own on the table, set up as the component opens its table
    // (opened when open is set).
    engine::TDataCursor& TableCursor(bool open, bool exclusive);
    // The open dataset's own cursor, else TableCursor(open, exclusive).
    engine::TDataCursor& OwnOrTableCursor(bool open, bool exclusive);
    // A bare cursor on the held database's folder, for the operations that make it up
    // themselves.
    engine::TDataCursor& NewCursor();

    void Finish();

private:
    TOSTRELTable& table_;
    int flag_;
    std::unique_ptr<engine::TDataCursor> cursor_;
    bool finished_ = false;
};

}  // namespace koralind::sql
