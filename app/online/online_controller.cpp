#include "app/online/online_controller.h"

#include "app/browser/browser_controller.h"
#include "app/common/modal_dialogs.h"
#include "app/preview/preview_controller.h"
#include "app/settings/options_form.h"
#include "app/settings/settings_table.h"
#include "collection/common/ini_file.h"
#include "collection/pages/koralind.h"
#include "online/online_settings.h"
#include "online/search/online_search_command.h"
#include "online/search/search_form.h"
#include "app/shell/main_window.h"
#include "online/publish/publish_target.h"
#include "online/sample/sample_data.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

class TWindowSampleDataHost : public online::ISampleDataHost {
public:
    explicit TWindowSampleDataHost(TForm1& form) : form_(form) {}
    std::optional<online::TPublishTarget> RequireOpenCollection() override {
        if (!form_.RequireOpenCollection()) return std::nullopt;
        return online::TPublishTarget{form_.Koralind, form_.DataTableName, form_.CurrentCID,
                                      form_.CurrentTID};
    }
    platform::db::TDataSet& RecordTable() override { return *form_.tbl; }
    std::string ProgramFolder() const override { return form_.AppPath; }
    void SetLoading(bool loading) override { form_.Loading = loading; }
    void RefreshRecords() override {
        form_.tbl->Refresh();
        form_.Browser->RebuildExplorerTree();
    }

private:
    TForm1& form_;
};

}  // namespace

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
    sampleHost_ = std::make_unique<TWindowSampleDataHost>(form);
    sampleData_ = std::make_unique<online::TSampleDataCommands>(*sampleHost_);
}

TOnlineController::~TOnlineController() = default;

void TOnlineController::ShareOnline() {}        // the online library fills this
void TOnlineController::LoadSampleData() { sampleData_->LoadSampleData(); }
void TOnlineController::SearchOnline() {
    TForm1& form = form_;
    online::TOnlineSearchCommandHost command;
    command.OnlineEnabled = [&form] { return form.OnlineEnabled; };
    command.RequireOpenCollection = [&form] { return form.RequireOpenCollection(); };
    command.ConfirmConnection = [&form] { return form.ConfirmConnection(); };
    command.ShowPreviewPage = [&form] { form.GSPages1->SetActivePageIndex(0); };
    command.CloseEditPages = [&form] { form.Vesk->CloseCollection(); };

    online::TSearchHost search;
    search.Collection = {form.Koralind, form.DataTableName, form.CurrentCID, form.CurrentTID};
    search.Settings = online::ReadOnlineSettings(collection::TIniFile(kSettingsFileName));
    search.Account = {form.frmOptions->edUserid->text().toStdString(),
                      form.frmOptions->edPassword->text().toStdString()};
    search.CloseEditPages = [&form] { form.Vesk->CloseCollection(); };
    search.RecordAdded = [&form] {
        form.Loading = true;
        form.tbl->Refresh();
        form.Loading = false;
        form.Preview->RenderPreview();
    };
    online::RunOnlineSearch(command, search, &form, [](online::TfrmSearch& dialog) { ExecModal(dialog); });
}
void TOnlineController::ExportSample() { sampleData_->ExportSampleData(); }
void TOnlineController::DownloadTemplates() {}  // the online library fills this
void TOnlineController::DownloadAddIns(QWidget*) {}  // the online group fills this

}  // namespace koralind::app
