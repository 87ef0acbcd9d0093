/*
 * Lets the user search the online service, expand a match into its member records and take one
 * into the collection. Showing the form checks the server version, then loads the banner and the
 * search names. Search fills the tree with header rows, ExpandHeaderRow fetches the records below
 * one of them, and DownloadSelected passes the chosen record to DownloadRecord, with a preview
 * giving the verdict. keyField_ and columnNames_ carry what a search returned into later
 * expansions, and the number each row holds under kDataRole tells what has been fetched. Standard
 * exceptions from these actions end as a message in Guarded.
 */
#include "online/search/search_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <exception>

#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"
#include "collection/controls/lists/link_policy.h"
#include "collection/controls/tree/tree_list.h"
#include "collection/toolbox/text_words.h"
#include "online/http/http_get.h"
#include "online/library/busy_window.h"
#include "online/library/server_version.h"
#include "online/library/web_image.h"
#include "online/protocol/online_error.h"
#include "online/search/rec_preview_form.h"
#include "online/search/record_download.h"
#include "online/search/search_requests.h"
#include "platform/text_compare.h"

namespace koralind::online {
namespace {

// Holds a number per row: on a header row 0 for not fetched and 1 for fetched or being fetched, on
// a member row its record id.
constexpr int kDataRole = Qt::UserRole;
constexpr const char* kRetrieving = "Retrieving results...";

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// The search-name list asks its owner for names each time it drops down.
class TSearchNameBox : public QComboBox {
public:
    TSearchNameBox(QWidget* parent, std::function<void()> beforeDropDown)
        : QComboBox(parent), beforeDropDown_(std::move(beforeDropDown)) {}

    // The names are loaded before the base class opens the list, so it drops down already filled.
    void showPopup() override {
        beforeDropDown_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> beforeDropDown_;
};

// The whole text has to be one number: "12" gives 12, while "12a" stops at the "a" and raises, as
// does an empty text.
std::int64_t RecordIdOf(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw EOnlineError("The online service gave a record id that is no number: " + text);
    }
    return id;
}

}  // namespace

TfrmSearch::TfrmSearch(TSearchHost host, QWidget* parent)
    : QDialog(parent),
      host_(std::move(host)),
      versionCheck_(std::make_unique<TServerVersionCheck>(host_.Settings, true)) {
    setWindowTitle(QStringLiteral("Search Koralind Online"));
    resize(613, 489);
    // The default shows the preview modally and counts "Add this item to my collection" as yes.
    // DownloadSelected goes through this function, so another one can give the answer instead.
    RunPreview = [](TfrmRecPreview& preview) { return preview.exec() == QDialog::Accepted; };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlAd = new QWidget(this);
    pnlAd->setFixedHeight(70);
    pnlAd->setAutoFillBackground(true);
    pnlAd->setBackgroundRole(QPalette::Base);
    auto* adLayout = new QHBoxLayout(pnlAd);
    banner = new TWebImage(pnlAd);
    banner->setCursor(Qt::PointingHandCursor);
    adLayout->addWidget(banner, 0, Qt::AlignCenter);
    // Stays hidden until LoadBanner has read a banner.
    pnlAd->hide();
    layout->addWidget(pnlAd);

    auto* pages = new QTabWidget(this);
    auto* searchPage = new QWidget(pages);
    pages->addTab(searchPage, QStringLiteral("Search"));
    layout->addWidget(pages, 1);
    auto* pageLayout = new QVBoxLayout(searchPage);
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("Search"), searchPage));
    cbSearchName =
        new TSearchNameBox(searchPage, [this] { Guarded([this] { LoadSearchNames(); }); });
    cbSearchName->setMinimumWidth(150);
    strip->addWidget(cbSearchName);
    strip->addWidget(new QLabel(QStringLiteral("For"), searchPage));
    Edit1 = new QLineEdit(searchPage);
    strip->addWidget(Edit1, 1);
    btnSearch = new QPushButton(QStringLiteral("&Search"), searchPage);
    strip->addWidget(btnSearch);
    pageLayout->addLayout(strip);

    auto* resultPages = new QTabWidget(searchPage);
    resultPages->setTabPosition(QTabWidget::South);
    tvResults_ = new collection::TTreeList(resultPages);
    resultPages->addTab(tvResults_, QStringLiteral("Search Results"));
    pageLayout->addWidget(resultPages, 1);
    QTreeWidget& tree = tvResults_->Tree();
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvResults_->Header().SetFlat(true);
    // The one picture, index 0, is what ExpandHeaderRow gives the member rows.
    tvResults_->SetImages({style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16)});

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPreview = new QPushButton(QStringLiteral("Preview Selected"), this);
    // Nothing is selected yet; SelectionChanged enables the button on a member row.
    btnPreview->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    auto* sb = new QStatusBar(this);
    sb->setSizeGripEnabled(false);
    gauge_ = new QProgressBar(sb);
    gauge_->setFixedWidth(195);
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setEnabled(false);
    status_ = new QLabel(sb);
    sb->addWidget(gauge_);
    sb->addWidget(status_, 1);
    layout->addWidget(sb);

    connect(btnSearch, &QPushButton::clicked, this, [this] { Guarded([this] { Search(); }); });
    connect(Edit1, &QLineEdit::returnPressed, btnSearch, &QPushButton::click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnPreview, &QPushButton::clicked, this, [this] { DownloadSelected(); });
    connect(&tree, &QTreeWidget::itemDoubleClicked, this, [this] { DownloadSelected(); });
    connect(&tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* row) { Guarded([&] { ExpandHeaderRow(row); }); });
    connect(&tree, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    connect(banner, &TWebImage::clicked, this, [this] { OpenBannerLink(); });
    // Enter in the search box searches (once); elsewhere it presses nothing.
    collection::SetEnterButton(*this, nullptr);
}

TfrmSearch::~TfrmSearch() = default;

// A missing row answers 0, the same as a header row that has not been fetched.
std::int64_t TfrmSearch::RowData(const QTreeWidgetItem* row) {
    return row == nullptr ? 0 : row->data(0, kDataRole).toLongLong();
}

QString TfrmSearch::StatusText() const {
    return status_->text();
}

void TfrmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when the window is
    // restored; they must not load everything again.
    if (!event->spontaneous()) Guarded([this] { PrepareForm(); });
}

// Wraps the work done in Qt handlers, because an exception must not travel through Qt's event
// loop. Exceptions not derived from std::exception still pass.
void TfrmSearch::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        collection::ShowMessage(error.what());
    }
}

bool TfrmSearch::CheckServerVersion() {
    return versionCheck_->CheckServerVersion();
}

// Fetches a URL with the gauge and the status line showing progress. Both are reset on leaving, so
// a caller sets its own status text after this returns; set earlier, it would be wiped.
QByteArray TfrmSearch::Get(const QUrl& url, const char* statusText) {
    status_->setText(QString::fromLatin1(statusText));
    gauge_->setEnabled(true);
    gauge_->setValue(0);
    // A destructor does the reset, so it also happens when HttpGet throws.
    struct TIdle {
        TfrmSearch& form;
        ~TIdle() {
            form.gauge_->setEnabled(false);
            form.status_->clear();
        }
    } idle{*this};
    return HttpGet(url, host_.Settings.TimeOut, [this](qint64 received, qint64 total) {
        // When the total size is not known the gauge stays at 0. With it, 512 of 2048 bytes show
        // as 25.
        if (total > 0) {
            gauge_->setValue(static_cast<int>(
                std::lround(100.0 * static_cast<double>(received) / static_cast<double>(total))));
        }
    });
}

void TfrmSearch::PrepareForm() {
    // The busy window lasts as long as this variable, through all the requests below.
    const TBusyWindow busy(
        QString::fromStdString("Downloading Search Settings for " + host_.Collection.TemplateId +
                               ".."),
        this, 400);
    if (!CheckServerVersion()) return;
    LoadBanner();
    LoadSearchNames();
}

void TfrmSearch::LoadSearchNames() {
    const std::string& tid = host_.Collection.TemplateId;
    // The names are kept per template. An empty list does not count as loaded, so the next
    // drop-down asks again.
    if (searchNamesTid_ == tid && cbSearchName->count() > 0) return;
    const QByteArray reply = HttpGet(SearchNamesUrl(host_.Settings, tid), host_.Settings.TimeOut);
    // Set after the request, so one that throws leaves the old names and is tried again at the
    // next drop-down.
    searchNamesTid_ = tid;
    cbSearchName->clear();
    for (const std::string& name : collection::toolbox::getlist(reply.toStdString(), ",")) {
        cbSearchName->addItem(ToQt(name));
    }
}

void TfrmSearch::LoadBanner() {
    const QByteArray reply =
        HttpGet(BannerUrl(host_.Settings, host_.Collection.TemplateId), host_.Settings.TimeOut);
    TBanner read;
    // A reply that cannot be read as a banner leaves the panel and the link as they were.
    if (!ReadBanner(reply.toStdString(), read)) return;
    bannerLink_ = read.Link;
    // A picture or link of another kind (a file, a program) is never fetched nor opened.
    if (IsWebAddress(read.Picture)) {
        const QUrl picture(ToQt(read.Picture));
        banner->SetPicture(
            DecodeDownloadedPicture(HttpGet(picture, host_.Settings.TimeOut), picture.toString()));
        // Each side is limited on its own: a picture of 800 by 60 gets a widget of 600 by 60. The
        // height limit of 66 keeps it within the panel's 70.
        banner->setFixedSize(banner->Picture().size().boundedTo(QSize(600, 66)));
    }
    pnlAd->show();
}

void TfrmSearch::OpenBannerLink() {
    if (IsWebAddress(bannerLink_)) collection::OpenUrlOrSay(QUrl(ToQt(bannerLink_)));
}

// Runs a new search and rebuilds the tree from the reply. The columns follow the fields of the
// first result, with "Username" added at the end for the member records.
void TfrmSearch::Search() {
    if (!CheckServerVersion()) return;
    LoadBanner();
    const QByteArray replyText =
        Get(SearchUrl(host_.Settings, host_.Account, host_.Collection.TemplateId,
                      cbSearchName->currentText().toStdString(), Edit1->text().toStdString()),
            "Fetching Search Results...");
    const TSearchReply reply = ReadSearchReply(replyText);
    // Checked before the tree is cleared, so a refused search leaves the earlier results on
    // screen.
    if (!reply.Succeeded()) {
        collection::ShowMessage(reply.ResultText);
        return;
    }
    status_->setText(ToQt(reply.ResultText.empty() ? reply.RecordCount + " Distinct Header Matches"
                                                   : reply.ResultText));
    // Kept for ExpandHeaderRow, which sends it along with its request; a reply that names no key
    // field leaves the last one in force.
    if (!reply.KeyField.empty()) keyField_ = reply.KeyField;

    QTreeWidget& tree = tvResults_->Tree();
    tree.clear();
    tvResults_->ClearColumns();
    columnNames_.clear();
    const int treeWidth = tvResults_->width();
    for (std::size_t r = 0; r < reply.Results.size(); ++r) {
        const auto& fields = reply.Results[r];
        // A row holds all its cells in one text, each value followed by the separator; GetCell and
        // SetCell address the parts by column.
        std::string text;
        for (const auto& [name, value] : fields) {
            text += value + tvResults_->Separator();
            if (r == 0) {
                // One share is left over for "Username": three fields in a width of 600 get 150
                // each, and "Username" then gets 600 / (3 + 2) = 120.
                tvResults_->AddColumn(ToQt(name), treeWidth / static_cast<int>(fields.size() + 1));
                columnNames_.push_back(name);
            }
        }
        auto* row = new QTreeWidgetItem(QStringList{ToQt(text)});
        row->setData(0, kDataRole, 0);
        // The empty child gives the row its expand mark; without a child it could not be opened
        // and the records would not be requested.
        row->addChild(new QTreeWidgetItem(QStringList{QString()}));
        tree.addTopLevelItem(row);
    }
    // Added even when there are no results, so the list has a first column for the picture set
    // below.
    tvResults_->AddColumn(QStringLiteral("Username"),
                          treeWidth / static_cast<int>(tvResults_->Columns().size() + 2));
    columnNames_.push_back("Username");
    // The member rows' picture marks them as records one can preview.
    std::vector<collection::TColumnItem> columns = tvResults_->Columns();
    columns.front().Image = true;
    tvResults_->SetColumns(std::move(columns));
}

void TfrmSearch::ExpandHeaderRow(QTreeWidgetItem* row) {
    // Member rows and rows already fetched, or being fetched, are left alone.
    if (row == nullptr || row->parent() != nullptr || RowData(row) == 1) return;
    QTreeWidget& tree = tvResults_->Tree();
    // Marked before the request, so expanding the row again while it runs does not send a second
    // one.
    row->setData(0, kDataRole, 1);
    QTreeWidgetItem* placeholder = row->childCount() > 0 ? row->child(0) : nullptr;
    if (placeholder != nullptr) placeholder->setText(0, QString::fromLatin1(kRetrieving));
    // Painted at once, since the request follows directly and "Retrieving results..." might
    // otherwise not be seen in time.
    tree.viewport()->repaint();

    // A request that fails in any way leaves the row as it was, to be expanded and asked again.
    const auto leaveExpandable = [&] {
        row->setData(0, kDataRole, 0);
        if (placeholder != nullptr) placeholder->setText(0, QString());
        // Collapsed again because the request is tied to the expanding; an open row would first
        // have to be closed by hand.
        tree.collapseItem(row);
    };
    try {
        std::vector<std::pair<std::string, std::string>> criteria;
        const auto& columns = tvResults_->Columns();
        // Stops before the last column, "Username", which is empty on a header row. With three
        // fields and "Username" the criteria come from the columns 0 to 2.
        for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
            criteria.emplace_back(columns[i].Header.toStdString(), tvResults_->GetCell(row, i));
        }
        const TSearchReply reply = ReadSearchReply(
            Get(MemberRecordsUrl(host_.Settings, host_.Account, host_.Collection.TemplateId,
                                 keyField_, RowCriteria(criteria)),
                "Fetching Detailed Search Results..."));
        if (!reply.KeyField.empty()) keyField_ = reply.KeyField;
        // A refusal from the service is not an exception, so the row is reset here before the
        // message appears.
        if (!reply.Succeeded()) {
            leaveExpandable();
            collection::ShowMessage(reply.ResultText);
            return;
        }
        status_->setText(ToQt(reply.ResultText.empty()
                                  ? reply.RecordCount + " Matching Member Records"
                                  : reply.ResultText));
        std::vector<QTreeWidgetItem*> members;
        for (const auto& fields : reply.Results) {
            std::string text;
            // One separator per column makes a row of empty cells, which SetCell then fills in
            // whatever order the fields arrive.
            for (std::size_t i = 0; i < columns.size(); ++i) text += tvResults_->Separator();
            auto* member = new QTreeWidgetItem(QStringList{ToQt(text)});
            collection::TTreeList::SetImageIndex(*member, 0);
            std::int64_t recordId = 0;
            for (const auto& [name, value] : fields) {
                // The record id is not shown as a cell; it goes into the row's data, where
                // DownloadSelected reads it.
                if (platform::SameText(name, "recordid")) {
                    recordId = RecordIdOf(value);
                    continue;
                }
                // Matched by name, because the fields need not come in column order; a field
                // without a column of that name is dropped.
                for (std::size_t c = 0; c < columnNames_.size(); ++c) {
                    if (platform::SameText(columnNames_[c], name)) {
                        tvResults_->SetCell(member, c, value);
                        break;
                    }
                }
            }
            member->setData(0, kDataRole, QVariant::fromValue<qlonglong>(recordId));
            members.push_back(member);
        }
        // Attached after the whole reply has been read, so a bad record id in the middle leaves no
        // partial list under the row.
        for (QTreeWidgetItem* member : members) row->addChild(member);
        // Deleting an item also takes it out of its parent row; a null pointer does no harm here.
        delete placeholder;
    } catch (...) {
        leaveExpandable();
        // Passed on to Guarded, which shows the message.
        throw;
    }
}

void TfrmSearch::SelectionChanged() {
    const QTreeWidgetItem* current = tvResults_->Tree().currentItem();
    // Rows with a parent are member records; header rows stand for a group and cannot be
    // previewed.
    btnPreview->setEnabled(current != nullptr && current->parent() != nullptr);
}

void TfrmSearch::DownloadSelected() {
    const QTreeWidgetItem* current = tvResults_->Tree().currentItem();
    // Checked again here, because a double click arrives for header rows too, whatever the state
    // of the button.
    if (current == nullptr || current->parent() == nullptr) return;
    // Asked before the request, so a user without an id or password gets the hint without going
    // online.
    if (host_.Account.UserId.empty() || host_.Account.Password.empty()) {
        collection::ShowMessage(kNoUserIdMessage);
        return;
    }
    Guarded([&] {
        const QByteArray document =
            Get(RecordUrl(host_.Settings, host_.Account, host_.Collection.TemplateId,
                          std::to_string(RowData(current))),
                "Downloading Record...");
        const bool added = DownloadRecord(
            host_.Collection,
            std::string_view(document.constData(), static_cast<std::size_t>(document.size())),
            [this](std::int32_t itemId) {
                // Runs inside DownloadRecord while the rows are temporary. The edit pages are
                // built in the preview's own area and closed before the preview is destroyed at
                // the end of this function.
                TfrmRecPreview preview(this);
                if (host_.BuildEditPages) host_.BuildEditPages(preview.Pages(), itemId);
                const bool accepted = RunPreview(preview);
                if (host_.CloseEditPages) host_.CloseEditPages();
                return accepted;
            });
        // Called once the rows are permanent and the clean-up is done, so the host does not meet
        // temporary rows of this download.
        if (added && host_.RecordAdded) host_.RecordAdded();
    });
}

}  // namespace koralind::online
