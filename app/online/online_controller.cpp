#include "app/online/online_controller.h"

#include "app/shell/main_window.h"

namespace koralind::app {

TOnlineController::TOnlineController(TForm1& form) : QObject(&form), form_(form) {
    TActionList& actions = *form.ActionList1;
    actShareOnline = NewAction(*this, actions, "actShareOnline",
                               "Share Collection on Koralind Online");
    actShareOnline->setIconText(QStringLiteral("Online Collection Sharing"));
    actLoadSampleData = NewAction(*this, actions, "actLoadSampleData", "Load Sample Data");
    actSearchOnline = NewAction(*this, actions, "actSearchOnline", "Koralind Online");
    actSearchOnline->setIconText(QStringLiteral("Search Koralind Online"));
    actExportSample = NewAction(*this, actions, "actExportSample", "Export Sample Data",
                                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    connect(actShareOnline, &QAction::triggered, this, [this] { ShareOnline(); });
    connect(actLoadSampleData, &QAction::triggered, this, [this] { LoadSampleData(); });
    connect(actSearchOnline, &QAction::triggered, this, [this] { SearchOnline(); });
    connect(actExportSample, &QAction::triggered, this, [this] { ExportSample(); });
}

void TOnlineController::ShareOnline() {}        // the online library fills this
void TOnlineController::LoadSampleData() {}     // the online library fills this
void TOnlineController::SearchOnline() {}       // the online library fills this
void TOnlineController::ExportSample() {}       // the online library fills this
void TOnlineController::DownloadTemplates() {}  // the online library fills this

}  // namespace koralind::app
