#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBox>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/common/action_list.h"
#include "app/common/named_widget.h"
#include "app/shell/open_collection.h"

class QProgressBar;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace koralind::platform::db {
class TDataSource;
}
namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELQuery;
class TOSTRELTable;
}  // namespace koralind::sql
namespace koralind::script {
class TQXScripter;
}
namespace koralind::collection {
class TGSPages;
class TGSPage;
class TKoralind;
}  // namespace koralind::collection

namespace koralind::app {

class TfrmOptions;

// The main window (Form1, the global object "Koralind" of scripts): the one database and its
// tables, the collection engine, the scripter of add-ins, the views of the open collection and
// the state every command group reads and writes. The command groups are controllers of their
// own (app/<group>/); the program makes them, wires them to each other and to the window's menus
// and tool bars (app/program/command_groups.h, main_window_setup.h) and runs its start-up and
// shutdown (startup.h).
class TForm1 : public TNamedWidget<QMainWindow> {
    Q_OBJECT

public:
    // The creation handler's work: the components and the scripter's global object. Connects the
    // database on dataFolder and opens the reports table.
    TForm1(const std::string& appPath, const std::string& dataFolder);
    ~TForm1() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // True when a collection is open; otherwise tells the user how to get one and answers false.
    bool RequireOpenCollection();
    // True when online actions may go ahead: at once when the setting asks for no prompt, else
    // when the user answers the connection prompt with OK.
    bool ConfirmConnection();

    // The open collection's edit pages, built from its template into the Edit page of GSPages1
    // unless they are built already; nothing without an open collection.
    void BuildEditPages();
    collection::TGSPage* EditPage() const { return editPage_; }

    // The four side panels of Tabs.
    enum TSidePanel { spCollections = 0, spExplorer = 1, spReports = 2, spWebLinks = 3 };
    void ShowSidePanel(TSidePanel panel);
    // Keeps the side panels at least as wide as a row of buttons a command group put in one of
    // them: a panel scrolls rather than widens, and a button beyond its edge went unseen.
    void FitSidePanelsTo(const QWidget& buttonRow);
    // The record browser shows the grid (Grid View down) or the thumbnails (Thumbnail View down).
    void ShowGridView();
    void ShowThumbnailView();
    // Without a collection: the empty thumbnail list, and neither view button down or enabled.
    void ShowNoCollection();
    bool GridViewShown() const;
    // The collection caption bar above the record browser.
    void SetCollectionCaption(const std::string& caption);
    std::string CollectionCaption() const;
    // The status bar's panel 0 (the gauge's text) and 3 (the record count).
    void SetStatusText(int panel, const std::string& text);
    std::string StatusText(int panel) const;
    // The status bar's gauge, 0 .. 100.
    void SetGauge(int percent);
    int Gauge() const;
    // The glyph indicators of panels 1 and 2 (the thumbnail builder's "from the cache" and
    // "rendering"): lit or dark.
    void SetStatusLit(int panel, bool lit);
    bool StatusLit(int panel) const;

    // ---- State --------------------------------------------------------------------------------
    std::string AppPath;
    TOpenCollection Collection;
    bool Busy = false;
    bool Loading = false;
    bool InDataChange = false;
    bool ThumbsValid = false;
    bool PreviewDirty = false;

    // ---- Components scripts reach by name -----------------------------------------------------
    sql::TOSTRELDatabase* Koralind = nullptr;
    collection::TKoralind* Vesk = nullptr;
    sql::TOSTRELTable* tbl = nullptr;
    sql::TOSTRELTable* ftbl = nullptr;
    sql::TOSTRELTable* collections = nullptr;
    sql::TOSTRELTable* rpts = nullptr;
    sql::TOSTRELTable* tblWebLinks = nullptr;
    sql::TOSTRELQuery* qrytree = nullptr;
    script::TQXScripter* scripter = nullptr;
    platform::db::TDataSource* DataSource1 = nullptr;
    platform::db::TDataSource* DataSource2 = nullptr;
    platform::db::TDataSource* dsgrid = nullptr;
    platform::db::TDataSource* DataSource4 = nullptr;
    platform::db::TDataSource* dsImg = nullptr;
    TNamedWidget<QTextBrowser>* wb = nullptr;
    TNamedWidget<QTableView>* grdreport = nullptr;
    TNamedWidget<QListWidget>* lvstamps = nullptr;
    TNamedWidget<QTreeWidget>* tvGroup = nullptr;
    TNamedWidget<QListWidget>* lvcollections = nullptr;
    TNamedWidget<QListWidget>* lvReports = nullptr;
    collection::TGSPages* GSPages1 = nullptr;
    TNamedWidget<QPlainTextEdit>* Memo1 = nullptr;
    TNamedWidget<QFrame>* pnlsize = nullptr;
    TNamedWidget<QLabel>* Image1 = nullptr;
    TNamedWidget<QLabel>* Image2 = nullptr;
    TNamedWidget<QLineEdit>* edRptLanguage = nullptr;
    TNamedWidget<QComboBox>* edPreviews = nullptr;
    TNamedWidget<QComboBox>* cbostampsize = nullptr;
    TNamedWidget<QComboBox>* cbSrchField = nullptr;
    TNamedWidget<QComboBox>* edsearch = nullptr;
    TNamedWidget<QStatusBar>* sb = nullptr;
    TNamedWidget<QToolBox>* Tabs = nullptr;
    TActionList* ActionList1 = nullptr;
    TNamedWidget<QMenuBar>* MainMenu1 = nullptr;

    // Parts of the window the command groups fill or switch.
    QWidget* SearchBar = nullptr;
    QToolButton* btnGridView = nullptr;
    QToolButton* btnThumbnailView = nullptr;
    QToolButton* btnSlideshow = nullptr;
    QToolButton* btnCompactWindow = nullptr;
    QWidget* CollectionButtons = nullptr;  // the tool buttons of the Collections panel
    QWidget* ExplorerButtons = nullptr;    // the tool buttons of the Collection Explorer panel
    QWidget* WebLinksSlot = nullptr;       // the Web Links panel's place
    QWidget* ReportButtons = nullptr;      // the tool buttons of the Reports panel
    QWidget* BrowserBar = nullptr;         // the tool bar above the record browser
    QWidget* GroupPanelSlot = nullptr;     // above the grid: the grid's group panel

    // The settings form, made after the window; the program sets it.
    TfrmOptions* frmOptions = nullptr;

    // The program's start-up steps, run by the event loop once the window is first shown, and its
    // shutdown when the window closes.
    std::function<void()> OnFirstShow;
    std::function<void()> OnClosing;

    // A record of tbl is about to be deleted, inserted, or posted with other grouped values: the
    // next RecordsChanged says the groups may have changed.
    void NoteGroupsChanging() { groupsChanging_ = true; }

Q_SIGNALS:
    // The Collections group's opening of a collection has wired every table and view to it.
    void CollectionOpened();
    // The Collections group has closed the open collection.
    void CollectionClosed();
    // tbl moved to another record (its AfterScroll).
    void CurrentRecordChanged();
    // A record of tbl was saved (its AfterPost).
    void CurrentRecordPosted();
    // Records of the open collection were posted or deleted through tbl: announced once, when
    // the command that changed them has returned to the event loop. groupsMayHaveChanged is false
    // when every change was an edit that kept the values of the collection's grouped fields.
    void RecordsChanged(bool groupsMayHaveChanged);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void MakeDataComponents(const std::string& dataFolder);
    void AnnounceRecordsChanged();
    void MakeViews();
    QWidget* MakeSidePanels();
    QWidget* MakeRecordArea();

    collection::TGSPage* editPage_ = nullptr;
    QLabel* captionBar_ = nullptr;
    QStackedWidget* browserStack_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QLabel* statusPanels_[4] = {};
    QSplitter* sideSplitter_ = nullptr;
    QSplitter* recordSplitter_ = nullptr;
    bool recordsChangedPending_ = false;
    bool groupsChanging_ = false;
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace koralind::app
