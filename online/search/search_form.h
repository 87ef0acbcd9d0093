#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/online_settings.h"
#include "online/submission/publish_target.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;
class QUrl;

namespace koralind::collection {
class TTreeList;
}

namespace koralind::online {

class TServerVersionCheck;
class TWebImage;
class TfrmRecPreview;

// What the search form needs of the main window.
struct TSearchHost {
    // The open collection: the database, its item table, its id and template id.
    TPublishTarget Collection;
    TOnlineSettings Settings;
    TOnlineAccount Account;
    // Builds the collection's edit pages into the preview, on the item row itemId; may be empty.
    std::function<void(QWidget* pages, std::int32_t itemId)> BuildEditPages;
    // Closes the pages BuildEditPages built.
    std::function<void()> CloseEditPages;
    // A downloaded record was added: refresh the record table (under Loading) and the preview.
    std::function<void()> RecordAdded;
};

// "Search Koralind Online": named searches of the open collection's template on the online
// service, their header rows in a tree list, member rows fetched when a header row is expanded,
// and a member record downloaded into the collection after a preview. Every request blocks the
// form until its reply is there.
class TfrmSearch : public QDialog {
    Q_OBJECT

public:
    TfrmSearch(TSearchHost host, QWidget* parent);
    ~TfrmSearch() override;

    // Shows the preview modally; true when the user added the record. Tests answer it.
    std::function<bool(TfrmRecPreview& preview)> RunPreview;

    // What showing the form does: the version check, the banner and the search names.
    void PrepareForm();
    // The template's search names, asked of the service once per template.
    void LoadSearchNames();
    void LoadBanner();
    void Search();
    // Fetches the member rows of a header row the first time it is expanded.
    void ExpandHeaderRow(QTreeWidgetItem* row);
    // The download and preview of the selected member row.
    void DownloadSelected();
    void OpenBannerLink();

    collection::TTreeList& Results() const { return *tvResults_; }
    const std::string& KeyField() const { return keyField_; }
    const std::vector<std::string>& ColumnNames() const { return columnNames_; }
    const std::string& BannerLink() const { return bannerLink_; }
    QString StatusText() const;

    // A member row's record id; a header row's expanded flag.
    static std::int64_t RowData(const QTreeWidgetItem* row);

    QComboBox* cbSearchName = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnClose = nullptr;
    QWidget* pnlAd = nullptr;
    TWebImage* banner = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One request with text in the status panel and the gauge running; both cleared after.
    QByteArray Get(const QUrl& url, const char* statusText);
    // Runs action and shows what it raises in the message box.
    void Guarded(const std::function<void()>& action);
    bool CheckServerVersion();
    void SelectionChanged();

    TSearchHost host_;
    std::unique_ptr<TServerVersionCheck> versionCheck_;
    collection::TTreeList* tvResults_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QLabel* status_ = nullptr;
    std::string keyField_;
    std::vector<std::string> columnNames_;
    std::string searchNamesTid_;
    std::string bannerLink_;
};

}  // namespace koralind::online
