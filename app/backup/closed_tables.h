#pragma once

#include "app/backup/backup_host.h"

namespace koralind::app::backup {

// The main window's tables closed for the lifetime of this object: the constructor closes them,
// the destructor clears the status panel and the gauge and reopens `collections`, `rpts` and
// `tblWebLinks`, however the command ends. A failure to reopen is shown, never raised.
class TClosedTables {
public:
    explicit TClosedTables(IBackupHost& host);
    ~TClosedTables();
    TClosedTables(const TClosedTables&) = delete;
    TClosedTables& operator=(const TClosedTables&) = delete;

private:
    IBackupHost& host_;
};

}  // namespace koralind::app::backup
