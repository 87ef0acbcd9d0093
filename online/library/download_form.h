#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "online/library/library_entry.h"
#include "online/library/library_host.h"
#include "online/library/server_version.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace koralind::collection {
class TGSPages;
}

namespace koralind::online {

class TWebImage;

// The download form of one kind of the online library ("Download Templates", "Download Reports",
// "Download AddIns"): the catalogue for the open collection's template as a check list, the
// ticked entries' files downloaded into temp and installed by their extension
// (library_download.h). A fixed dialog of 586 by 413; the catalogue loads when it is first shown
// and on "Refresh List"; a failure is shown in a message and the form stays open.
class TDownloadForm : public QDialog {
    Q_OBJECT

public:
    TDownloadForm(TLibraryKind kind, TOnlineSettings settings, TLibraryHost host, QWidget* parent);
    ~TDownloadForm() override;

    bool CheckServerVersion();
    void LoadCatalogue();
    // Shows the entry of a list line (-1: none) with its preview, fetched once per catalogue load.
    void ShowEntry(int row);
    // "Download Selected ...".
    void DownloadSelected();

    const std::vector<std::unique_ptr<trptrec>>& Entries() const { return entries_; }

    QLabel* lblList = nullptr;
    QListWidget* lstEntries = nullptr;  // lstTemplates, lstReports or lstAddIns
    QCheckBox* cbSampleData = nullptr;  // the template form only
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnDownload = nullptr;
    QProgressBar* pb = nullptr;
    collection::TGSPages* Pages = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TWebImage* WebImage = nullptr;
    QLineEdit* edAuthor = nullptr;
    QLineEdit* edEmail = nullptr;
    QLineEdit* edWeblink = nullptr;
    QLineEdit* edNote = nullptr;
    QListWidget* lstFiles = nullptr;
    QPushButton* btnSuggest = nullptr;
    QPushButton* btnDone = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildPages();
    void Done();
    void ShowPreview();
    // Runs action; a failure is shown in the message box and the form stays as it is.
    template <typename Action>
    void Guarded(Action action);
    THttpProgress PbProgress();

    TLibraryKind kind_;
    TOnlineSettings settings_;
    TLibraryHost host_;
    TServerVersionCheck version_;
    std::vector<std::unique_ptr<trptrec>> entries_;
    bool loadedOnce_ = false;
};

}  // namespace koralind::online
