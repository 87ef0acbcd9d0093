/*
 * Keeps the preview page in step with the current record and the current report. Signals from the
 * form mark the page stale through PreviewDirty; RenderPreview then runs the template held in
 * Memo1 through a producer and hands the page to the viewer, or puts the work off while the form
 * is Busy or Loading. The reports table is shared state: choosing a report means filtering it and
 * then calling TakeCurrentRow, which copies the row into the form's editors, where rendering reads
 * it. Links and pictures come back from the viewer through callbacks set in the constructor.
 */
#include "app/preview/preview_controller.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/common/action_list.h"
#include "app/common/modal_dialogs.h"
#include "app/shell/record_filter.h"
#include "app/common/wrapping_bar_layout.h"
#include "app/preview/full_screen_view.h"
#include "app/preview/picture_sources.h"
#include "app/preview/preview_links.h"
#include "app/preview/report_printing.h"
#include "app/preview/report_production.h"
#include "app/shell/report_viewer.h"
#include "app/preview/reports_panel.h"
#include "app/shell/main_window.h"
#include "collection/common/sql_text.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// The gap between two looks at the Busy and Loading flags while a delayed render waits for them.
constexpr std::chrono::milliseconds kRenderRetry{100};

// Splits at line feeds and drops one carriage return before each: "a\r\n\r\nb\n" gives "a", "" and
// "b". Blank lines inside the text are kept, but a final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TPreviewController::TPreviewController(TForm1& form, IPreviewHost& host)
    : QObject(&form),
      form_(form),
      viewer_(static_cast<TReportViewer*>(form.wb)),
      panel1_(new platform::TComponent(&form)) {
    panel1_->SetName("Panel1");
    connect(&form, &TForm1::CollectionOpened, this, [this] {
        LoadDefaultPreview();
        // The grid's first page is what the collector waits for; the preview of the first record
        // follows as soon as the window has shown it.
        form_.PreviewDirty = true;
        // A delay of zero still goes through the event loop, so the slot returns before any report
        // script runs.
        RenderWhenIdle(std::chrono::milliseconds(0));
    });
    connect(&form, &TForm1::CurrentRecordChanged, this, [this] { RecordChanged(); });
    connect(&form, &TForm1::CurrentRecordPosted, this, [this] { RecordChanged(); });
    previewProducer_ = std::make_unique<TReportProducer>(form, *panel1_);
    linkProducer_ = std::make_unique<TReportProducer>(form, form);
    viewer_->PictureSource = [this](const std::string& source) { return PictureFor(source); };
    viewer_->OnLink = [this](const std::string& href) { FollowLink(href); };

    // The chooser shows the current preview report's name, which need not be a view's.
    form.edPreviews->setEditable(true);
    form.edPreviews->lineEdit()->setReadOnly(true);
    // textActivated comes only from the user's own pick, so the setEditText calls in this class
    // don't lead back into ChoosePreview.
    connect(form.edPreviews, &QComboBox::textActivated, this,
            [this](const QString& name) { ChoosePreview(name.toStdString()); });

    actPrintPreview = NewAction(*this, *form.ActionList1, "actPrintPreview", "Print Preview");
    actFullScreen = NewAction(*this, *form.ActionList1, "actFullScreen", "Full Screen");
    actSetDefaultPreview =
        NewAction(*this, *form.ActionList1, "actSetDefaultPreview", "Set as default preview");
    connect(actPrintPreview, &QAction::triggered, this, [this] { ShowPrintPreview(); });
    connect(actFullScreen, &QAction::triggered, this, [this] { ShowFullScreen(); });
    connect(actSetDefaultPreview, &QAction::triggered, this, [this] { SetAsDefaultPreview(); });

    auto* pageTools = new QToolBar(viewer_->parentWidget());
    pageTools->setObjectName(QStringLiteral("tbPreview"));
    pageTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pageTools->addActions({actPrintPreview, actFullScreen});
    if (auto* page = qobject_cast<QBoxLayout*>(viewer_->parentWidget()->layout()))
        page->insertWidget(0, pageTools);
    // Kept hidden from the bar; it shows the page full screen, like its neighbour.
    auto* saveReport = new QToolButton(pageTools);
    saveReport->setObjectName(QStringLiteral("btnSaveReport"));
    saveReport->setText(QStringLiteral("Save Report to file"));
    saveReport->hide();
    connect(saveReport, &QToolButton::clicked, this, [this] { ShowFullScreen(); });
    auto* bar = static_cast<TWrappingBarLayout*>(form.BrowserBar->layout());
    auto* setDefault = new QToolButton(form.BrowserBar);
    setDefault->setDefaultAction(actSetDefaultPreview);
    setDefault->setAutoRaise(true);
    bar->insertWidget(bar->indexOf(form.edPreviews->parentWidget()) + 1, setDefault);

    Reports = new TReportsPanel(form, *this, host);
}

// Defined here and not in the header because unique_ptr needs the full TReportProducer to delete
// it, and the header only declares that class.
TPreviewController::~TPreviewController() = default;

std::string TPreviewController::CollectionFilter() const {
    return "cID=" + std::to_string(form_.Collection.CID);
}

// The filter stays on the table after the call and the row moves to the first match, so a caller
// that still needs the old row's values must read them beforehand.
void TPreviewController::FilterReports(const std::string& filter) {
    form_.rpts->SetFilter(filter);
    form_.rpts->SetFiltered(true);
    form_.rpts->First();
}

void TPreviewController::RefreshReports() {
    Reports->Refresh();
}

void TPreviewController::ClearReports() {
    Reports->Clear();
    form_.edPreviews->clear();
}

// With no row both editors are emptied, so the text of an earlier report can't be taken for the
// current one.
void TPreviewController::TakeCurrentRow() {
    sql::TOSTRELTable& reports = *form_.rpts;
    const bool found = !reports.IsEmpty();
    form_.Memo1->setPlainText(
        found ? QString::fromStdString(reports.FieldByName("Report").AsString()) : QString());
    form_.edRptLanguage->setText(
        found ? QString::fromStdString(reports.FieldByName("ScriptLanguage").AsString())
              : QString());
}

// Only makes the report current; rendering is left to the caller. The filter takes in the whole
// collection again, which also undoes the narrowing to one name that ChoosePreview leaves behind.
void TPreviewController::LoadDefaultPreview() {
    sql::TOSTRELTable& reports = *form_.rpts;
    FilterReports("CID=" + std::to_string(form_.Collection.CID));
    if (!reports.Locate("DefaultPreview", platform::Variant(true), {})) reports.First();
    form_.edPreviews->setEditText(
        reports.IsEmpty() ? QString()
                          : QString::fromStdString(reports.FieldByName("Name").AsString()));
    TakeCurrentRow();
}

void TPreviewController::ShowReport(TReportProducer& producer, const std::string& language,
                                    const std::string& templateText, TReportViewer& viewer) {
    const TReportPage page = producer.Produce(language, templateText);
    // Takes the producer's own HTML even when there is an error; the error page goes to the viewer
    // alone.
    PreviewHTML = Lines(page.Html);
    viewer.ShowPage(page.Error.empty() ? page.Html : ErrorPage(page.Error));
}

// Moves of tbl made while a script is being run are ignored; otherwise each step of a report that
// walks the table would ask for another render in the middle of the first.
void TPreviewController::RecordChanged() {
    // A report walking tbl puts it back where it was (report_production.h).
    if (previewProducer_->Producing() || linkProducer_->Producing()) return;
    // Set before the page is checked, so a change made while another page shows is remembered and
    // rendered later.
    form_.PreviewDirty = true;
    if (PreviewPageActive(form_)) RenderPreview();
}

void TPreviewController::RenderPreview() {
    if (NoPreview) return;
    if (form_.Busy || form_.Loading) {
        // Whoever holds the flag is still moving or filtering tbl; the page of the record it
        // leaves current is made once it is done, not dropped.
        form_.PreviewDirty = true;
        RenderWhenIdle(std::chrono::milliseconds(0));
        return;
    }
    // Cleared before the checks below, so a missing report or record counts as rendered too: the
    // viewer stays blank and no delayed render keeps coming back for it.
    form_.PreviewDirty = false;
    viewer_->ClearPage();
    sql::TOSTRELTable& records = *form_.tbl;
    if (!form_.rpts->Active() || form_.rpts->IsEmpty() || !records.Active() || records.IsEmpty())
        return;
    // Reads the editors and not the reports table, so what is rendered is the text that stands in
    // Memo1 now.
    ShowReport(*previewProducer_, form_.edRptLanguage->text().toStdString(),
               form_.Memo1->toPlainText().toStdString(), *viewer_);
    ShowRecordCount(form_);
}

// At most one timer waits at a time, and further requests, whatever their delay, are covered by
// it. For example, ten record changes during one load lead to a single render. When the flags are
// still up as the timer fires, it starts itself again with kRenderRetry.
void TPreviewController::RenderWhenIdle(std::chrono::milliseconds delay) {
    if (renderPending_) return;
    renderPending_ = true;
    // Passing this as the context drops the pending call if the controller is destroyed first.
    QTimer::singleShot(delay, this, [this] {
        // Lowered first, because both the retry below and RenderPreview may call RenderWhenIdle,
        // which would return at once if the flag were still set.
        renderPending_ = false;
        // The wait ends here if the page was rendered in the meantime or is no longer showing. In
        // the second case PreviewDirty stays set, so the render is still owed.
        if (!form_.PreviewDirty || !PreviewPageActive(form_)) return;
        // A flag held across an event loop (a build that lets events through) is asked again
        // a little later, not at every pass of the loop.
        if (form_.Busy || form_.Loading) {
            RenderWhenIdle(kRenderRetry);
            return;
        }
        RenderPreview();
    });
}

void TPreviewController::RenderIfStale() {
    if (form_.PreviewDirty) RenderPreview();
}

void TPreviewController::ClearPreview() {
    viewer_->ClearPage();
    PreviewHTML.clear();
}

// Leaves rpts narrowed to the picked name, so the test for an empty rpts in RenderPreview asks
// about this very report.
void TPreviewController::ChoosePreview(const std::string& name) {
    if (form_.Loading) return;
    FilterReports("cid=" + std::to_string(form_.Collection.CID) +
                  " and name=" + collection::QuotedSqlString(name));
    TakeCurrentRow();
    RenderPreview();
}

void TPreviewController::SetAsDefaultPreview() {
    if (form_.Collection.CID == -1) return;
    // The old flags go before the new one is set; the other way round the new one would be cleared
    // with them.
    Reports->ClearDefaultFlags();
    sql::TOSTRELTable& reports = *form_.rpts;
    FilterReports("cid=" + std::to_string(form_.Collection.CID) + " and name=" +
                  collection::QuotedSqlString(form_.edPreviews->currentText().toStdString()));
    if (!reports.IsEmpty()) {
        reports.Edit();
        reports.FieldByName("DefaultPreview").SetAsBoolean(true);
        reports.Post();
    }
    // Widens the filter from the one name back to the collection and finds the report again by the
    // flag just posted.
    LoadDefaultPreview();
    RenderPreview();
}

void TPreviewController::FollowLink(const std::string& href) {
    if (form_.Loading) return;
    const TPreviewLink link = ParsePreviewLink(href);
    if (link.OpenView) {
        viewer_->ClearPage();
        sql::TOSTRELTable& reports = *form_.rpts;
        FilterReports(CollectionFilter());
        reports.Locate("Name", platform::Variant(*link.OpenView),
                       platform::db::TLocateOptions{platform::db::loCaseInsensitive});
        if (!reports.IsEmpty()) {
            // While the flag is up, ChoosePreview, FollowLink and RunReport return at once, so
            // filling the chooser and the editors can't start another change of report. It comes
            // down before the script runs.
            form_.Loading = true;
            form_.edPreviews->setEditText(
                QString::fromStdString(reports.FieldByName("Name").AsString()));
            TakeCurrentRow();
            form_.Loading = false;
            // The view runs in its own language and stays the current preview report.
            ShowReport(*linkProducer_, form_.edRptLanguage->text().toStdString(),
                       form_.Memo1->toPlainText().toStdString(), *viewer_);
        }
    }
    // The three requests are tested separately, so one link can switch the view, open an address
    // and run a program, in that order.
    if (link.WebLink) OpenWebLink(*link.WebLink);
    if (link.Exec) RunExecLink(*link.Exec);
}

// ImageStream is empty both for no picture and for an empty BLOB; only the returned optional tells
// the two apart.
std::optional<QByteArray> TPreviewController::PictureFor(const std::string& source) {
    std::optional<QByteArray> picture = RecordPicture(*form_.tbl, source);
    ImageStream = picture.value_or(QByteArray());
    return picture;
}

void TPreviewController::ShowPrintPreview() {
    if (!form_.RequireOpenCollection()) return;
    RenderIfStale();
    // The app:: is needed: inside the class the plain name finds this method, which hides the free
    // function.
    app::ShowPrintPreview(*viewer_, &form_, DefaultPdfFile());
}

void TPreviewController::ShowFullScreen() {
    if (!form_.RequireOpenCollection()) return;
    RenderIfStale();
    // The view lives on the stack, so its destructor gives the viewer back to the preview page
    // before this method returns.
    TFullScreenView view(*viewer_, &form_);
    ExecModal(view);
}

void TPreviewController::StopReport() {
    // Either producer may be the one at work, as followed views run in linkProducer_ and
    // everything else in previewProducer_, so both are told.
    previewProducer_->Stop();
    linkProducer_->Stop();
}

void TPreviewController::RunReport(std::int32_t reportID) {
    if (form_.Loading) return;
    sql::TOSTRELTable& reports = *form_.rpts;
    FilterReports("reportid=" + std::to_string(reportID));
    if (reports.IsEmpty() || !form_.tbl->Active() || form_.tbl->IsEmpty()) {
        FilterReports(CollectionFilter());
        return;
    }
    // Both texts are copied out before the filter is widened, since FilterReports moves the table
    // to another row. The chooser, Memo1 and edRptLanguage are left alone, so the current preview
    // report stays as it was.
    const std::string language = reports.FieldByName("ScriptLanguage").AsString();
    const std::string templateText = reports.FieldByName("Report").AsString();
    FilterReports(CollectionFilter());
    TReportViewer viewer(nullptr, "RunReportViewer");
    viewer.setPalette(form_.palette());
    // Gives the temporary viewer the same way to the record's pictures; OnLink is not set, so
    // links in this page don't reach FollowLink.
    viewer.PictureSource = viewer_->PictureSource;
    ShowReport(*previewProducer_, language, templateText, viewer);
    app::ShowPrintPreview(viewer, &form_, DefaultPdfFile());
}

std::string TPreviewController::DefaultPdfFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt answers an empty path when it can't determine the location; the file name would then land
    // in the root folder.
    if (folder.isEmpty()) folder = QDir::homePath();
    return (folder + QStringLiteral("/Koralind report.pdf")).toStdString();
}

}  // namespace koralind::app
