#pragma once

#include <string>

#include "app/backup/backup_host.h"

namespace koralind::app {

class TForm1;

// The main window as the backup commands see it: its tables, its collections list and its
// status bar.
class TWindowBackupHost : public backup::IBackupHost {
public:
    explicit TWindowBackupHost(TForm1& form) : form_(form) {}

    void CloseTables() override;
    void ReopenSystemTables() override;
    std::string ItemTableName() const override;
    void RefreshCollections() override;
    void ShowStatus(const std::string& text) override;
    void SetGauge(int percent) override;

private:
    TForm1& form_;
};

}  // namespace koralind::app
