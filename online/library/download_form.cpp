/*
 * Builds the download dialog by hand and drives it from its buttons and its list. Loading fetches
 * the catalogue into entries_ and adds one list row per entry, so a row number is also an index
 * into entries_; the detail pages and the download both rely on this. Loading and downloading
 * start with the server version check and stop when it does not pass. Requests block in HttpGet
 * while pb shows their progress, and failures raised under Guarded end in a message with the
 * dialog still open.
 */
#include "online/library/download_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <exception>
#include <utility>

#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"
#include "collection/controls/lists/link_policy.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/controls/tabs/gs_page.h"
#include "collection/toolbox/text_words.h"
#include "online/http/http_get.h"
#include "online/library/busy_window.h"
#include "online/library/library_download.h"
#include "online/library/library_installer.h"
#include "online/library/preview_image_form.h"
#include "online/library/service_address.h"
#include "online/library/web_image.h"

namespace koralind::online {
namespace {

constexpr int kWidth = 586;
constexpr int kHeight = 413;
// The left column: wide enough for the sample data check box's caption.
constexpr int kLeftWidth = 252;
// 8 + 252 + 22 = 282; the gap of 22 holds the progress bar, 10 wide from 266 to 276.
constexpr int kPagesLeft = 8 + kLeftWidth + 22;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

collection::TGSPage* AddPage(collection::TGSPages* pages, const char* caption) {
    auto* page = new collection::TGSPage(pages);
    page->SetText(caption);
    page->SetPages(pages);
    return page;
}

}  // namespace

// version_ is built from the member settings_, not from the parameter, which has been moved from
// by then; this needs settings_ declared before version_.
TDownloadForm::TDownloadForm(TLibraryKind kind, TOnlineSettings settings, TLibraryHost host,
                             QWidget* parent)
    : QDialog(parent),
      kind_(kind),
      settings_(std::move(settings)),
      host_(std::move(host)),
      version_(settings_, kind == TLibraryKind::AddIns) {
    const TLibraryKindTexts& texts = TextsOf(kind_);
    setObjectName(texts.FormName);
    setWindowTitle(texts.Caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);

    lblList = new QLabel(texts.ListLabel, this);
    lblList->setGeometry(8, 8, kLeftWidth, 16);
    lstEntries = new QListWidget(this);
    lstEntries->setObjectName(texts.ListName);
    // The template list ends at 26 + 262 = 288 to leave room for the check box at 294; the other
    // lists end at 314, level with the bottom of that box.
    lstEntries->setGeometry(8, 26, kLeftWidth, kind_ == TLibraryKind::Templates ? 262 : 288);
    connect(lstEntries, &QListWidget::currentRowChanged, this, &TDownloadForm::ShowEntry);
    if (kind_ == TLibraryKind::Templates) {
        cbSampleData = new QCheckBox(QStringLiteral("Download Sample Data (if available)"), this);
        cbSampleData->setObjectName(QStringLiteral("cbSampleData"));
        cbSampleData->setChecked(true);
        cbSampleData->setGeometry(8, 294, kLeftWidth, 20);
    }
    btnRefresh = new QPushButton(QStringLiteral("Refresh List"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setGeometry(8, 320, kLeftWidth, 25);
    connect(btnRefresh, &QPushButton::clicked, this,
            [this] { Guarded([this] { LoadCatalogue(); }); });
    btnDownload = new QPushButton(texts.DownloadButton, this);
    btnDownload->setObjectName(QStringLiteral("SpeedButton2"));
    btnDownload->setGeometry(8, 350, kLeftWidth, 25);
    connect(btnDownload, &QPushButton::clicked, this,
            [this] { Guarded([this] { DownloadSelected(); }); });

    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setOrientation(Qt::Vertical);
    pb->setTextVisible(false);
    pb->setGeometry(8 + kLeftWidth + 6, 26, 10, 349);
    pb->hide();

    BuildPages();

    btnSuggest = new QPushButton(texts.SuggestionButton, this);
    btnSuggest->setObjectName(QStringLiteral("btnSuggest"));
    btnSuggest->setGeometry(8, 382, kLeftWidth, 25);
    connect(btnSuggest, &QPushButton::clicked, this, [this] {
        collection::OpenUrlOrSay(
            ServiceUrl(settings_, "home/contact.asp", {{"fault", TextsOf(kind_).SuggestionFault}}));
    });
    btnDone = new QPushButton(QStringLiteral("Done"), this);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    btnDone->setGeometry(kWidth - 8 - 80, 382, 80, 25);
    connect(btnDone, &QPushButton::clicked, this, &TDownloadForm::Done);
    // Enter in the list refreshes, downloads and closes nothing.
    collection::SetEnterButton(*this, nullptr);
}

TDownloadForm::~TDownloadForm() = default;

// Widgets created here without a parent get one when they are added to a layout that sits on a
// page's content widget, which then owns them.
void TDownloadForm::BuildPages() {
    Pages = new collection::TGSPages(nullptr, this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    Pages->setGeometry(kPagesLeft, 8, kWidth - 8 - kPagesLeft, 367);

    auto* preview = AddPage(Pages, "Desc / Preview");
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    WebImage = new TWebImage(nullptr);
    WebImage->setMinimumHeight(150);
    connect(WebImage, &TWebImage::clicked, this, &TDownloadForm::ShowPreview);
    auto* previewLayout = new QVBoxLayout(preview->Content());
    previewLayout->setContentsMargins(6, 6, 6, 6);
    previewLayout->addWidget(Memo1, 2);
    previewLayout->addWidget(WebImage, 3);

    auto* author = AddPage(Pages, "Author Info");
    auto* authorLayout = new QVBoxLayout(author->Content());
    authorLayout->setContentsMargins(8, 8, 8, 8);
    const auto addField = [&](const char* caption, const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setReadOnly(true);
        authorLayout->addWidget(new QLabel(caption));
        authorLayout->addWidget(edit);
        return edit;
    };
    edAuthor = addField("Report Author", "edAuthor");
    edEmail = addField("Author Email", "edEmail");
    edWeblink = addField("Author Web Link", "edWeblink");
    edNote = addField("Note From Author", "edNote");
    authorLayout->addStretch(1);

    auto* files = AddPage(Pages, "Included Files");
    lstFiles = new QListWidget;
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    auto* filesLayout = new QVBoxLayout(files->Content());
    filesLayout->setContentsMargins(6, 6, 6, 6);
    filesLayout->addWidget(lstFiles);

    Pages->SetActivePageIndex(0);
}

template <typename Action>
void TDownloadForm::Guarded(Action action) {
    try {
        action();
    } catch (const std::exception& error) {
        // A request that throws skips the hide() after it, so the bar is hidden here.
        pb->hide();
        collection::ShowMessage(error.what());
    }
}

// The bar counts in int, so sizes are capped at INT_MAX: a reply of 3,000,000,000 bytes gets the
// maximum 2,147,483,647. An unknown size (-1) gives the maximum 0, which Qt draws as a busy
// indicator without a percentage.
THttpProgress TDownloadForm::PbProgress() {
    return [this](qint64 received, qint64 total) {
        pb->setMaximum(total > 0 ? static_cast<int>(std::min<qint64>(total, INT_MAX)) : 0);
        pb->setValue(static_cast<int>(std::min<qint64>(received, INT_MAX)));
    };
}

void TDownloadForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (loadedOnce_) return;
    // Set before loading, because HttpGet runs an event loop in which another show event could
    // arrive. A failed first load is therefore not repeated by showing the form again.
    loadedOnce_ = true;
    Guarded([this] { LoadCatalogue(); });
}

bool TDownloadForm::CheckServerVersion() {
    pb->show();
    const bool passed = version_.CheckServerVersion(PbProgress());
    pb->hide();
    return passed;
}

void TDownloadForm::LoadCatalogue() {
    if (!CheckServerVersion()) return;
    const TBusyWindow busy(TextsOf(kind_).BusyText, this);
    // The old catalogue goes before the request, so a failed load leaves an empty list and no rows
    // without entries. ShowEntry(-1) empties the detail pages as well.
    lstEntries->clear();
    entries_.clear();
    ShowEntry(-1);
    // Without a CurrentTID callback the service is asked with an empty tid.
    const std::string tid = host_.CurrentTID ? host_.CurrentTID() : std::string();
    const QUrl address =
        ServiceUrl(settings_, "client/client_link.asp",
                   {{"tid", tid}, {"querytype", std::to_string(TextsOf(kind_).QueryType)}});
    pb->show();
    const QByteArray reply = HttpGet(address, settings_.TimeOut, PbProgress());
    pb->hide();
    entries_ = ParseCatalogue(
        std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())), kind_);
    // Keeps currentRowChanged from calling ShowEntry, and so from fetching a preview, while the
    // rows are added. The rows must follow the order of entries_.
    const QSignalBlocker quiet(lstEntries);
    for (const std::unique_ptr<trptrec>& entry : entries_) {
        auto* item = new QListWidgetItem(Q(entry->Title), lstEntries);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TDownloadForm::ShowEntry(int row) {
    // A row beyond entries_ is treated like -1, which covers a signal that arrives while the list
    // and entries_ are out of step.
    if (row < 0 || row >= static_cast<int>(entries_.size())) {
        Memo1->clear();
        WebImage->SetPicture({});
        lstFiles->clear();
        for (QLineEdit* edit : {edAuthor, edEmail, edWeblink, edNote}) edit->clear();
        return;
    }
    trptrec& entry = *entries_[static_cast<std::size_t>(row)];
    Memo1->setPlainText(Q(entry.Description));
    lstFiles->clear();
    for (const std::string& file : collection::toolbox::getlist(entry.Files, ","))
        lstFiles->addItem(Q(file));
    edAuthor->setText(Q(entry.Author));
    edEmail->setText(Q(entry.Email));
    edWeblink->setText(Q(entry.Weblink));
    edNote->setText(Q(entry.Note));
    // A preview that failed is asked again on the next click; one that came is kept.
    if (!entry.ImageLoaded && entry.PreviewImage.empty()) entry.ImageLoaded = true;
    if (!entry.ImageLoaded) {
        // Picture and flag are set only after download and decoding have both succeeded; an
        // exception on the way leaves ImageLoaded false and is reported by Guarded.
        Guarded([&] {
            const QUrl address(Q(entry.PreviewImage));
            pb->show();
            const QByteArray bytes = HttpGet(address, settings_.TimeOut, PbProgress());
            pb->hide();
            entry.CachedImage = DecodeDownloadedPicture(bytes, AddressWithoutQuery(address));
            entry.ImageLoaded = true;
        });
    }
    // Runs after a failed fetch too, so the picture of the entry shown before does not stay.
    WebImage->SetPicture(entry.CachedImage);
}

void TDownloadForm::ShowPreview() {
    // A click with no picture shown, for instance after ShowEntry(-1), opens nothing.
    if (WebImage->Picture().isNull()) return;
    TfrmPreviewImage preview(WebImage->Picture(), this);
    preview.exec();
}

void TDownloadForm::DownloadSelected() {
    if (!CheckServerVersion()) return;
    // Borrowed pointers: entries_ owns the records and must not be reloaded until
    // DownloadAndInstall has returned.
    std::vector<const trptrec*> ticked;
    for (int row = 0; row < lstEntries->count(); ++row) {
        if (lstEntries->item(row)->checkState() == Qt::Checked)
            ticked.push_back(entries_[static_cast<std::size_t>(row)].get());
    }
    // With nothing ticked, or without a database to install into, the click ends without a
    // message.
    if (ticked.empty() || host_.Database == nullptr) return;
    TDownloadOptions options;
    // Only the template form has the check box; for the other kinds the pointer is null and sample
    // data is not skipped.
    options.SkipSampleData = cbSampleData != nullptr && !cbSampleData->isChecked();
    options.TempFolder = host_.ProgramFolder + "/temp";
    options.TimeOut = settings_.TimeOut;
    // Without a CurrentCID callback the installer gets -1.
    TLibraryInstaller installer(*host_.Database, host_.CurrentCID ? host_.CurrentCID() : -1,
                                host_.ProgramFolder);
    DownloadAndInstall(ticked, options, installer, this);
}

// Reports are refreshed before the dialog closes, whether or not something was installed; the
// other kinds just close.
void TDownloadForm::Done() {
    if (kind_ == TLibraryKind::Reports && host_.RefreshReports) host_.RefreshReports();
    accept();
}

}  // namespace koralind::online
