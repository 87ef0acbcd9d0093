#pragma once

#include <QDialog>

#include "online/library/library_host.h"
#include "online/library/server_version.h"

class QPushButton;

namespace koralind::online {

// "Koralind Online": the online commands in one window, grouped under "Publish", "Account",
// "Downloads" and "Other". Web pages open through the desktop's URL handler
// (collection::OpenUrl); the commands of the main window through the host.
class TfrmOnlineOptions : public QDialog {
    Q_OBJECT

public:
    TfrmOnlineOptions(TOnlineSettings settings, TLibraryHost host, QWidget* parent);

    bool CheckServerVersion();

    QPushButton* btnPublish = nullptr;
    QPushButton* btnAccount = nullptr;
    QPushButton* btnManageCollections = nullptr;
    QPushButton* btnDLTemplates = nullptr;
    QPushButton* btnDLReports = nullptr;
    QPushButton* btnDLAddIns = nullptr;
    QPushButton* btnSupport = nullptr;
    QPushButton* btnAgreement = nullptr;

private:
    void OpenPage(const std::string& path, const std::string& launch = {});
    void Publish();
    void DownloadTemplates();

    TOnlineSettings settings_;
    TLibraryHost host_;
    TServerVersionCheck version_;
};

}  // namespace koralind::online
