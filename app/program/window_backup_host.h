#pragma once

#include <string>

#include "app/backup/backup_host.h"

namespace koralind::app {

class TForm1;
class TCollectionsController;

// The main window as the backup commands see it: its tables, its collections list and its
// status bar.
class TWindowBackupHost : public backup::IBackupHost {
public:
    TWindowBackupHost(TForm1& form, TCollectionsController& collections)
        : form_(form), collections_(collections) {}

    void CloseTables() override;
    void ReopenSystemTables() override;
    std::string ItemTableName() const override;
    void RefreshCollections() override;
    void ShowStatus(const std::string& text) override;
    void SetGauge(int percent) override;

private:
    TForm1& form_;
    TCollectionsController& collections_;
};

}  // namespace koralind::app
