/*
 * Builds the main window and links its data, its views and the program's commands. The constructor
 * makes the data components first, then the widgets, then gives the window to the scripter. Events
 * of the record table become Qt signals; changes to records are gathered and announced once
 * through the event loop. The remaining methods switch the browser view, drive the status bar and
 * answer whether a command may go on. The first showing and the closing each run a hook once.
 */
#include "app/shell/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/common/modal_dialogs.h"
#include "app/common/window_layout.h"
#include "app/common/wrapping_bar_layout.h"
#include "app/settings/connection_required_form.h"
#include "app/settings/options_form.h"
#include "app/shell/report_viewer.h"
#include "collection/common/prompts.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/controls/tabs/gs_page.h"
#include "collection/pages/koralind.h"
#include "platform/class_info_builder.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "script/scripter/scripter.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Works for a type that can be built from its owner alone and has SetName. The concrete type is
// returned, so callers need no cast.
template <class Component>
Component* NewComponent(platform::TComponent* owner, const char* name) {
    auto* component = new Component(owner);
    component->SetName(name);
    return component;
}

// The database name must match the one MakeDataComponents gives the database. A null tableName
// leaves the table without a file, as for tbl and ftbl; no table is opened here.
sql::TOSTRELTable* NewTable(platform::TComponent* owner, const char* name, const char* tableName) {
    auto* table = NewComponent<sql::TOSTRELTable>(owner, name);
    table->SetDatabaseName("Koralind");
    if (tableName != nullptr) table->SetTableName(tableName);
    return table;
}

// A side panel: its row of tool buttons (filled by the command groups) above its content.
struct TButtonedPanel {
    // Once built, Panel owns the other two through Qt's parent links, so only Panel has to be
    // placed somewhere.
    QWidget* Panel;
    QVBoxLayout* Layout;
    QWidget* Buttons;
};

// The panel comes back without a parent. The caller adds the content to Layout, which puts it
// below the button row, and then hands Panel to the tool box.
TButtonedPanel NewSidePanelWithButtonRow() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(2, 2, 2, 2);
    buttonsLayout->setSpacing(2);
    layout->addWidget(buttons);
    return {panel, layout, buttons};
}

// Several sources may share one data set: DataSource1, DataSource2 and dsgrid all stand on tbl and
// so on the same current record.
platform::db::TDataSource* NewDataSource(platform::TComponent* owner, const char* name,
                                         platform::db::TDataSet* dataSet) {
    auto* source = NewComponent<platform::db::TDataSource>(owner, name);
    source->SetDataSet(dataSet);
    return source;
}

// Checkable but not exclusive: ShowGridView and ShowThumbnailView set both view buttons themselves
// to keep exactly one pressed.
QToolButton* ToggleButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

}  // namespace

// Built on first use and then shared. Nothing is registered between the builder and Build, so the
// window adds no entries of its own to those of TControl.
const platform::TClassInfo& TForm1::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TForm1>("TForm1", &TControl::StaticClassInfo()).Build();
    return info;
}

// AppPath is set before the body runs, because MakeDataComponents passes it on to Vesk.
TForm1::TForm1(const std::string& appPath, const std::string& dataFolder)
    : TNamedWidget<QMainWindow>(nullptr, "Form1"), AppPath(appPath) {
    setWindowTitle(QStringLiteral("Koralind"));
    setWindowIcon(QIcon(QStringLiteral(":/koralind/app/koralind.png")));
    MakeDataComponents(dataFolder);
    MakeViews();

    // -1 stands for no open collection; RequireOpenCollection and BuildEditPages test for it.
    Vesk->SetCollection(-1);
    // Has to follow MakeDataComponents, which creates the scripter.
    scripter->AddObjectToScript(this, "Koralind", true);
}

TForm1::~TForm1() = default;

// A new record is posted twice before its command ends, and a command may change many: the
// listeners hear of them once, after the command, when the window's guards are down again.
void TForm1::AnnounceRecordsChanged() {
    // While one announcement is queued, further changes add nothing: three posts in one command
    // lead to a single signal.
    if (recordsChangedPending_) return;
    recordsChangedPending_ = true;
    // With the window as context object, Qt drops the queued call if the window is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal goes out, so a listener that changes records itself queues
            // a new announcement instead of losing it.
            recordsChangedPending_ = false;
            // Takes the flag and resets it in one step; the next batch starts without it even when
            // no signal is sent below.
            const bool groupsChanging = std::exchange(groupsChanging_, false);
            // Tested on delivery, not when the record changed: the collection may have been closed
            // in the meantime.
            if (Collection.CID != -1 && tbl->Active()) Q_EMIT RecordsChanged(groupsChanging);
        },
        Qt::QueuedConnection);
}

// The database gets its name and folder and is opened before any table is made. The sources follow
// their tables, and Vesk follows the database and the source it is given.
void TForm1::MakeDataComponents(const std::string& dataFolder) {
    Koralind = NewComponent<sql::TOSTRELDatabase>(this, "Koralind");
    Koralind->SetDatabaseName("Koralind");
    Koralind->SetSessionName("Default");
    Koralind->SetDirectory(dataFolder);
    Koralind->Open();

    tbl = NewTable(this, "tbl", nullptr);
    tbl->AfterScroll = [this](platform::db::TDataSet*) { Q_EMIT CurrentRecordChanged(); };
    // One post sends two signals at different times: CurrentRecordPosted at once for each post,
    // RecordsChanged later and once for the whole batch.
    tbl->AfterPost = [this](platform::db::TDataSet*) {
        Q_EMIT CurrentRecordPosted();
        AnnounceRecordsChanged();
    };
    tbl->AfterDelete = [this](platform::db::TDataSet*) { AnnounceRecordsChanged(); };
    // A second table beside tbl, with sources of its own. It gets no handlers here, so scrolling
    // or posting through it emits none of the window's signals.
    ftbl = NewTable(this, "ftbl", nullptr);
    ftbl->SetFilterOptions(platform::db::TFilterOptions{platform::db::foCaseInsensitive});
    collections = NewTable(this, "collections", "Collections.DAT");
    rpts = NewTable(this, "rpts", "Reports.DAT");
    rpts->SetFiltered(true);
    tblWebLinks = NewTable(this, "tblWebLinks", "weblinks.dat");
    tblWebLinks->SetIndexName("Group");
    qrytree = NewComponent<sql::TOSTRELQuery>(this, "qrytree");
    qrytree->SetDatabaseName("Koralind");

    DataSource1 = NewDataSource(this, "DataSource1", tbl);
    DataSource2 = NewDataSource(this, "DataSource2", tbl);
    dsgrid = NewDataSource(this, "dsgrid", tbl);
    DataSource4 = NewDataSource(this, "DataSource4", ftbl);
    dsImg = NewDataSource(this, "dsImg", ftbl);

    Vesk = NewComponent<collection::TKoralind>(this, "Vesk");
    Vesk->SetConnection(Koralind);
    Vesk->SetDataSource(DataSource1);
    Vesk->SetUseDatabase(true);
    Vesk->ProgramFolder = AppPath;
    Vesk->DialogParent = this;
    scripter = NewComponent<script::TQXScripter>(this, "scripter");
    ActionList1 = NewComponent<TActionList>(this, "ActionList1");

    // The one table this method opens itself; tbl, ftbl, collections and tblWebLinks are only
    // prepared.
    rpts->Open();
}

// Puts together the menu bar, the splitter with side panels and record area, and the status bar.
// The final side split is left to showEvent, when the real width is known.
void TForm1::MakeViews() {
    MainMenu1 = new TNamedWidget<QMenuBar>(this, "MainMenu1", this);
    setMenuBar(MainMenu1);

    sideSplitter_ = new QSplitter(Qt::Horizontal, this);
    sideSplitter_->addWidget(MakeSidePanels());
    sideSplitter_->addWidget(MakeRecordArea());
    // Gives extra width to the record area when the window grows, while the side panels keep
    // theirs.
    sideSplitter_->setStretchFactor(1, 1);
    // Stops the user from dragging either side down to nothing.
    sideSplitter_->setChildrenCollapsible(false);
    setCentralWidget(sideSplitter_);

    sb = new TNamedWidget<QStatusBar>(this, "sb", this);
    // Serves as status panel 0 and as the progress gauge: its format string is the panel's text,
    // and an empty one shows none.
    gauge_ = new QProgressBar(sb);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setTextVisible(true);
    gauge_->setFormat(QString());
    // Wide enough for the longest text the program shows in it: a narrower bar wraps the text
    // over its edges ("Processed 100000 records in 0.389 seconds.").
    gauge_->setMaximumWidth(gauge_->fontMetrics().horizontalAdvance(QStringLiteral(
                                "Creating thumbnails for 0000000 records (ESC to cancel)")) +
                            24);
    sb->addWidget(gauge_, 1);
    // The index is the panel number used by SetStatusText; 0 is left out because the gauge takes
    // that place.
    for (int panel = 1; panel <= 3; ++panel) {
        statusPanels_[panel] = new QLabel(sb);
        // Panel 3 holds the record count: wide enough for a million records' text.
        const int countWidth = statusPanels_[panel]->fontMetrics().horizontalAdvance(
                                   QStringLiteral("0000000 records in current filter")) +
                               8;
        statusPanels_[panel]->setMinimumWidth(panel == 3 ? countWidth : 20);
        sb->addPermanentWidget(statusPanels_[panel]);
    }
    setStatusBar(sb);

    // Qt returns null when there is no screen; the size is then worked out as for 1280 by 800.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize first =
        FirstMainWindowSize(screen != nullptr ? screen->availableSize() : QSize(1280, 800));
    resize(first);
}

// The order of the addItem calls fixes the page numbers: 0 collections, 1 explorer, 2 reports, 3
// web links. ShowSidePanel uses a TSidePanel as that number, so the enum and this order must
// change together.
QWidget* TForm1::MakeSidePanels() {
    Tabs = new TNamedWidget<QToolBox>(this, "Tabs");
    Tabs->setMinimumWidth(180);

    // This local hides the member table of the same name until the end of the method.
    const TButtonedPanel collections = NewSidePanelWithButtonRow();
    CollectionButtons = collections.Buttons;
    lvcollections = new TNamedWidget<QListWidget>(this, "lvcollections");
    lvcollections->setViewMode(QListView::IconMode);
    lvcollections->setIconSize(QSize(32, 32));
    lvcollections->setGridSize(QSize(96, 72));
    lvcollections->setResizeMode(QListView::Adjust);
    // Static items cannot be dragged about by the user.
    lvcollections->setMovement(QListView::Static);
    lvcollections->setWordWrap(true);
    lvcollections->setSelectionMode(QAbstractItemView::SingleSelection);
    collections.Layout->addWidget(lvcollections);
    Tabs->addItem(collections.Panel, QStringLiteral("Collections"));

    const TButtonedPanel explorer = NewSidePanelWithButtonRow();
    ExplorerButtons = explorer.Buttons;
    tvGroup = new TNamedWidget<QTreeWidget>(this, "tvGroup");
    tvGroup->setHeaderHidden(true);
    explorer.Layout->addWidget(tvGroup);
    Tabs->addItem(explorer.Panel, QStringLiteral("Collection Explorer"));
    auto* reportsPanel = new QWidget;
    auto* reportsLayout = new QVBoxLayout(reportsPanel);
    reportsLayout->setContentsMargins(0, 0, 0, 0);
    // Unlike the button rows of the first two panels, this one stacks its contents vertically.
    ReportButtons = new QWidget;
    (new QVBoxLayout(ReportButtons))->setContentsMargins(2, 2, 2, 2);
    reportsLayout->addWidget(ReportButtons);
    lvReports = new TNamedWidget<QListWidget>(this, "lvReports");
    reportsLayout->addWidget(lvReports, 1);
    Tabs->addItem(reportsPanel, QStringLiteral("Reports"));
    // Only a holder with an empty layout free of margins; its content is added from outside this
    // method.
    WebLinksSlot = new QWidget;
    (new QVBoxLayout(WebLinksSlot))->setContentsMargins(0, 0, 0, 0);
    Tabs->addItem(WebLinksSlot, QStringLiteral("Web Links"));
    return Tabs;
}

// Stacks, from the top, the caption band, the browser bar, the hidden search bar and a splitter
// with the record browser above the pages. It returns the area without a parent, and MakeViews
// puts it into the side splitter.
QWidget* TForm1::MakeRecordArea() {
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The collection caption bar with its button that sets the window to 800 by 600.
    auto* captionPanel = new QFrame;
    captionPanel->setObjectName(QStringLiteral("pnlCollectionCaption"));
    // A plain frame does not paint its palette's window colour unless this is on.
    captionPanel->setAutoFillBackground(true);
    QPalette captionColours = captionPanel->palette();
    captionColours.setColor(QPalette::Window, QColor(0x2b, 0x57, 0x97));
    captionColours.setColor(QPalette::WindowText, Qt::white);
    captionPanel->setPalette(captionColours);
    auto* captionLayout = new QHBoxLayout(captionPanel);
    captionLayout->setContentsMargins(6, 3, 3, 3);
    captionBar_ = new QLabel;
    QFont captionFont = captionBar_->font();
    captionFont.setBold(true);
    // A quarter larger than the default: 10 points become 12.5.
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.25);
    captionBar_->setFont(captionFont);
    captionLayout->addWidget(captionBar_, 1);
    btnCompactWindow = new QToolButton;
    btnCompactWindow->setObjectName(QStringLiteral("btnCompactWindow"));
    btnCompactWindow->setAutoRaise(true);
    btnCompactWindow->setText(QStringLiteral("800x600"));
    btnCompactWindow->setToolTip(QStringLiteral("Set the window to 800 by 600"));
    connect(btnCompactWindow, &QToolButton::clicked, this, [this] {
        // Leaves the maximized state first, so that the new size applies to a normal window.
        showNormal();
        resize(kCompactWindowSize);
    });
    captionLayout->addWidget(btnCompactWindow);
    // Without a collection the band is empty: no lone button in it.
    btnCompactWindow->hide();
    layout->addWidget(captionPanel);

    // The tool bar of the record browser.
    BrowserBar = new QWidget;
    auto* barLayout = new TWrappingBarLayout(BrowserBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    btnGridView = ToggleButton(QStringLiteral("Grid View"), BrowserBar);
    btnThumbnailView = ToggleButton(QStringLiteral("Thumbnail View"), BrowserBar);
    btnSlideshow = new QToolButton(BrowserBar);
    btnSlideshow->setText(QStringLiteral("Slideshow"));
    btnSlideshow->setAutoRaise(true);
    barLayout->addWidget(btnGridView);
    barLayout->addWidget(btnThumbnailView);
    barLayout->addWidget(btnSlideshow);
    cbostampsize = new TNamedWidget<QComboBox>(this, "cbostampsize", BrowserBar);
    cbostampsize->setEditable(true);
    // A size typed by the user is accepted as text but does not join the list.
    cbostampsize->setInsertPolicy(QComboBox::NoInsert);
    for (const char* size :
         {"32 * 32", "64 * 64", "128 * 128", "160 * 100", "256 * 256", "512 * 512"}) {
        cbostampsize->addItem(QString::fromLatin1(size));
    }
    barLayout->addWidget(cbostampsize);
    barLayout->addStretch();
    // The label and its box go onto a second line together.
    auto* viewBox = new QWidget(BrowserBar);
    auto* viewLayout = new QHBoxLayout(viewBox);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addWidget(new QLabel(QStringLiteral("View:"), viewBox));
    edPreviews = new TNamedWidget<QComboBox>(this, "edPreviews", viewBox);
    edPreviews->setMinimumWidth(180);
    viewLayout->addWidget(edPreviews);
    barLayout->addWidget(viewBox);
    layout->addWidget(BrowserBar);

    // The search bar, shown from the Search menu.
    SearchBar = new QWidget;
    auto* searchLayout = new QHBoxLayout(SearchBar);
    searchLayout->setContentsMargins(4, 2, 4, 2);
    searchLayout->addWidget(new QLabel(QStringLiteral("Search"), SearchBar));
    cbSrchField = new TNamedWidget<QComboBox>(this, "cbSrchField", SearchBar);
    cbSrchField->setMinimumWidth(140);
    searchLayout->addWidget(cbSrchField);
    edsearch = new TNamedWidget<QComboBox>(this, "edsearch", SearchBar);
    edsearch->setEditable(true);
    searchLayout->addWidget(edsearch, 1);
    SearchBar->hide();
    layout->addWidget(SearchBar);

    recordSplitter_ = new QSplitter(Qt::Vertical);
    browserStack_ = new QStackedWidget;
    // ShowGridView and GridViewShown reach this page as the parent of grdreport, so the grid must
    // stay its direct child. Wrapped in another widget, it would no longer lead to a page of the
    // stack.
    auto* gridPage = new QWidget;
    auto* gridLayout = new QVBoxLayout(gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    GroupPanelSlot = new QWidget(gridPage);
    (new QVBoxLayout(GroupPanelSlot))->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(GroupPanelSlot);
    grdreport = new TNamedWidget<QTableView>(this, "grdreport", gridPage);
    grdreport->setAlternatingRowColors(true);
    grdreport->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdreport->horizontalHeader()->setStretchLastSection(true);
    grdreport->verticalHeader()->hide();
    gridLayout->addWidget(grdreport, 1);
    browserStack_->addWidget(gridPage);
    lvstamps = new TNamedWidget<QListWidget>(this, "lvstamps");
    lvstamps->setViewMode(QListView::IconMode);
    lvstamps->setResizeMode(QListView::Adjust);
    // Every thumbnail takes one cell of the grid; a collection's 100,000 items are laid out a
    // batch at a time between the window's events instead of in one pass that holds the window.
    lvstamps->setUniformItemSizes(true);
    lvstamps->setLayoutMode(QListView::Batched);
    lvstamps->setBatchSize(2000);
    browserStack_->addWidget(lvstamps);
    recordSplitter_->addWidget(browserStack_);

    GSPages1 = new collection::TGSPages(this);
    GSPages1->SetName("GSPages1");
    // Makes a scrolling page, joins it to GSPages1 and gives its content a layout without margins.
    // Pages take their index from the order of these calls.
    const auto addPage = [this](const char* name, const char* caption) {
        auto* page = new collection::TGSPage(this);
        page->SetName(name);
        page->SetText(caption);
        page->SetPages(GSPages1);
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        auto* pageLayout = new QVBoxLayout(page->Content());
        pageLayout->setContentsMargins(0, 0, 0, 0);
        return page;
    };
    collection::TGSPage* preview = addPage("tsPreview", "Preview");
    wb = new TReportViewer(this, "wb");
    preview->Content()->layout()->addWidget(wb);
    editPage_ = addPage("tsEdit", "Edit");
    collection::TGSPage* helpers = addPage("tsHelpers", "");
    // A page without a tab: the widgets below exist under their names but are not offered to the
    // user.
    helpers->SetTabVisible(false);
    Memo1 = new TNamedWidget<QPlainTextEdit>(this, "Memo1", helpers->Content());
    pnlsize = new TNamedWidget<QFrame>(this, "pnlsize", helpers->Content());
    Image1 = new TNamedWidget<QLabel>(this, "Image1", helpers->Content());
    Image2 = new TNamedWidget<QLabel>(this, "Image2", helpers->Content());
    edRptLanguage = new TNamedWidget<QLineEdit>(this, "edRptLanguage", helpers->Content());
    edRptLanguage->hide();
    // Index 0 is the preview, the first page added.
    GSPages1->SetActivePageIndex(0);
    recordSplitter_->addWidget(GSPages1);
    recordSplitter_->setChildrenCollapsible(false);
    const auto [browserHeight, pagesHeight] = BrowserAndPagesHeights(600);
    // Only the proportion counts: the splitter has no real height yet, and Qt shares out the
    // actual space by the ratio of these sizes.
    recordSplitter_->setSizes({browserHeight, pagesHeight});
    layout->addWidget(recordSplitter_, 1);
    // Must come last, since it uses the view buttons, the stack and the thumbnail list made above.
    ShowNoCollection();
    return area;
}

// For commands that need a collection: on false the user has already been told why, so the caller
// just returns. An empty collection list gets the advice to create one first.
bool TForm1::RequireOpenCollection() {
    if (Vesk->Collection() != -1) return true;
    if (lvcollections->count() == 0) {
        collection::ShowMessage(
            "You must first create and open a collection. You can create a collection by clicking "
            "the blue \"+\" in the collections tab on the left");
    } else {
        collection::ShowMessage("You must first open a collection");
    }
    return false;
}

// Returns true when the online action may go on. With the warning switched off it does not ask;
// cancelling the prompt returns false and leaves the setting as it was.
bool TForm1::ConfirmConnection() {
    if (!frmOptions->cbConnRequired->isChecked()) return true;
    TfrmConnectionRequired prompt(this);
    if (ExecModal(prompt) != QDialog::Accepted) return false;
    // Changes only the control; the settings file gets the new value at the options form's next
    // save.
    frmOptions->cbConnRequired->setChecked(!prompt.cbDontShow->isChecked());
    return true;
}

// May be called repeatedly: once Vesk has a page control, or while no collection is open, it does
// nothing.
void TForm1::BuildEditPages() {
    if (Vesk->Collection() == -1 || Vesk->PageControl() != nullptr) return;
    Vesk->BuildPages(*editPage_->Content());
}

void TForm1::ShowSidePanel(TSidePanel panel) {
    Tabs->setCurrentIndex(panel);
}

// Sets both buttons outright, because a click has already toggled the clicked one: pressing the
// active view's button again would otherwise leave it unchecked.
void TForm1::ShowGridView() {
    btnGridView->setChecked(true);
    btnThumbnailView->setChecked(false);
    browserStack_->setCurrentWidget(grdreport->parentWidget());
}

void TForm1::ShowThumbnailView() {
    btnGridView->setChecked(false);
    btnThumbnailView->setChecked(true);
    browserStack_->setCurrentWidget(lvstamps);
}

// Shows the thumbnail list but releases both view buttons, so neither looks chosen.
// ShowThumbnailView checks its button, hence the loop after it. The two Show methods do not enable
// the buttons again; whoever opens a collection must.
void TForm1::ShowNoCollection() {
    ShowThumbnailView();
    for (QToolButton* button : {btnGridView, btnThumbnailView, btnSlideshow}) {
        button->setChecked(false);
        button->setEnabled(false);
    }
}

// Asks the stack, not the buttons, which ShowNoCollection leaves unchecked.
bool TForm1::GridViewShown() const {
    return browserStack_->currentWidget() == grdreport->parentWidget();
}

// The caption also decides about the 800x600 button: an empty text hides it.
void TForm1::SetCollectionCaption(const std::string& caption) {
    captionBar_->setText(QString::fromStdString(caption));
    btnCompactWindow->setVisible(!caption.empty());
}

std::string TForm1::CollectionCaption() const {
    return captionBar_->text().toStdString();
}

// Panel 0 goes through QProgressBar's format, which fills in %p, %v and %m: with the gauge at 40,
// "Loading %p%" shows as "Loading 40%". StatusText gives back the text as it was set. Panel
// numbers outside 0 to 3 are ignored here and read as empty there.
void TForm1::SetStatusText(int panel, const std::string& text) {
    if (panel == 0) {
        gauge_->setFormat(QString::fromStdString(text));
    } else if (panel >= 1 && panel <= 3) {
        statusPanels_[panel]->setText(QString::fromStdString(text));
    }
}

std::string TForm1::StatusText(int panel) const {
    if (panel == 0) return gauge_->format().toStdString();
    return panel >= 1 && panel <= 3 ? statusPanels_[panel]->text().toStdString() : std::string();
}

// The bar runs from 0 to 100, and Qt ignores a value outside that range: after 40, a call with 120
// leaves 40.
void TForm1::SetGauge(int percent) {
    gauge_->setValue(percent);
}

int TForm1::Gauge() const {
    return gauge_->value();
}

// Shows or clears the round light in panel 1 or 2. A QLabel holds either text or a pixmap, so
// lighting a panel replaces its text, and a later SetStatusText puts the light out.
void TForm1::SetStatusLit(int panel, bool lit) {
    if ((panel != 1 && panel != 2) || StatusLit(panel) == lit) return;
    QLabel& label = *statusPanels_[panel];
    if (!lit) {
        label.setPixmap(QPixmap());
        return;
    }
    QPixmap glyph(12, 12);
    // A new pixmap has undefined content; without this fill the corners around the dot could show
    // anything.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panel == 1 ? QColor(0x2e, 0xa0, 0x43) : QColor(0xe0, 0x8a, 0x1e));
    // Ten pixels inside twelve leave a margin of one on each side for the smoothed edge.
    painter.drawEllipse(1, 1, 10, 10);
    label.setPixmap(glyph);
}

bool TForm1::StatusLit(int panel) const {
    // The label's pixmap is itself the state, so there is no separate flag to keep in step.
    return (panel == 1 || panel == 2) && !statusPanels_[panel]->pixmap().isNull();
}

// Only ever widens: rows of 150 and then 220 pixels take the minimum from 180 to 220, and a
// narrower row later changes nothing.
void TForm1::FitSidePanelsTo(const QWidget& buttonRow) {
    Tabs->setMinimumWidth(std::max(Tabs->minimumWidth(), buttonRow.sizeHint().width()));
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Qt sends this event again whenever a hidden window is shown, and the split chosen by the
    // user must not be reset then.
    if (shown_) return;
    shown_ = true;
    // The split is set once the splitter has its real width: before that, Qt squeezes the sizes
    // into the unshown splitter's width and the side bar ends at its minimum, too narrow for the
    // collection buttons.
    const int side = SidePanelWidth(width());
    sideSplitter_->setSizes({side, sideSplitter_->width() - side});
    // Once the window is on the screen: the start-up may ask questions in front of it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The hook is looked up when the queued call runs, so it may still be set after the
            // window is shown.
            if (OnFirstShow) OnFirstShow();
        },
        Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        // Set before the hook runs, so that a close triggered from inside OnClosing does not run
        // it a second time.
        closed_ = true;
        if (OnClosing) OnClosing();
    }
    // The close is accepted in every case; OnClosing can tidy up but cannot keep the window open.
    event->accept();
}

}  // namespace koralind::app
