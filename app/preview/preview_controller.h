#pragma once

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;

namespace koralind::platform {
class TComponent;
}

namespace koralind::app {

class TForm1;
class IPreviewHost;
class TReportProducer;
class TReportViewer;
class TReportsPanel;

// The record preview: the current record rendered by the current preview report (its template in
// Memo1, its language in edRptLanguage, its name in the chooser edPreviews) into the viewer wb,
// the chooser of views, the default preview, the links of a preview page, the pictures it shows
// from the record, the full-screen view and the print preview. The reports panel
// (reports_panel.h) is a part of it.
class TPreviewController : public QObject {
    Q_OBJECT
public:
    TPreviewController(TForm1& form, IPreviewHost& host);
    ~TPreviewController() override;

    // The reports list and the chooser from the open collection's reports.
    void RefreshReports();
    void ClearReports();
    // The collection's default preview (the first report flagged so, else its first report)
    // becomes the current preview report.
    void LoadDefaultPreview();
    // The current record through the current preview report into wb; nothing with "/nopreview",
    // or without a report or a record. While the window is busy or loading nothing is rendered
    // then: the preview is marked stale and rendered once the flag is down, if its page shows.
    void RenderPreview();
    void ClearPreview();

    // The chooser's pick: the view of that name becomes the current preview report.
    void ChoosePreview(const std::string& name);
    // "Set as default preview": the chooser's report becomes the only default preview.
    void SetAsDefaultPreview();
    // A link of the preview page followed, as written in the page.
    void FollowLink(const std::string& href);
    // A picture the page asks for from the current record (picture_sources.h).
    std::optional<QByteArray> PictureFor(const std::string& source);

    void ShowPrintPreview();
    void ShowFullScreen();
    // Stops the report script that is running, if any; from any thread.
    void StopReport();

    // A report's page for the current record into a viewer of its own and its print preview.
    void RunReport(std::int32_t reportID);

    // The file the print preview offers to print into when the system has no printer.
    std::string DefaultPdfFile() const;

    // "cID=<the open collection>".
    std::string CollectionFilter() const;
    void FilterReports(const std::string& filter);

    // Started with "/nopreview": no record preview is rendered.
    bool NoPreview = false;
    // The lines of the page last rendered, empty when the preview is cleared.
    std::vector<std::string> PreviewHTML;
    // The picture the page last asked for (PictureFor), empty when the record had none.
    QByteArray ImageStream;

    TReportsPanel* Reports = nullptr;
    QAction* actPrintPreview = nullptr;
    QAction* actFullScreen = nullptr;
    QAction* actSetDefaultPreview = nullptr;

private:
    // tbl moved or a record was saved: the page shown is stale, and made again at once when the
    // Preview page shows, else when it is next shown (see TRecordsController::LeaveEditPage).
    void RecordChanged();
    // A render asked for while Busy or Loading, run from the event loop after delay.
    void RenderWhenIdle(std::chrono::milliseconds delay);
    // Before the page is shown elsewhere (full screen, print preview).
    void RenderIfStale();
    // The current preview report from the reports table's current row.
    void TakeCurrentRow();
    void ShowReport(TReportProducer& producer, const std::string& language,
                    const std::string& templateText, TReportViewer& viewer);

    TForm1& form_;
    TReportViewer* viewer_;
    // The owner of the preview's producers, whose name the scripts see it by.
    platform::TComponent* panel1_;
    std::unique_ptr<TReportProducer> previewProducer_;
    std::unique_ptr<TReportProducer> linkProducer_;
    bool renderPending_ = false;
};

}  // namespace koralind::app
