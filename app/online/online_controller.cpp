/*
 * Connects the main form to the online library. The actions and the public methods gather what the
 * form holds and hand it over, mostly as host structures whose callbacks reach back into the form
 * or to the other command groups. Online settings are read from the settings file again whenever a
 * command needs them, so a change counts from the next command on. The checks for a usable
 * service, an open collection and the user's consent to connect come before a dialog is shown, as
 * far as the command makes them here.
 */
#include "app/online/online_controller.h"

#include <QLineEdit>

#include "app/common/modal_dialogs.h"
#include "app/online/online_host.h"
#include "app/online/record_preview_pages.h"
#include "app/settings/options_form.h"
#include "app/settings/settings_table.h"
#include "app/shell/main_window.h"
#include "collection/common/ini_file.h"
#include "collection/common/prompts.h"
#include "collection/pages/koralind.h"
#include "online/library/download_form.h"
#include "online/library/library_host.h"
#include "online/library/online_hub.h"
#include "online/online_settings.h"
#include "online/publish/publish_command.h"
#include "online/submission/publish_target.h"
#include "online/sample/sample_data.h"
#include "online/search/online_search_command.h"
#include "online/search/search_form.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Describes the collection by database, item table and its two ids. It does not check that one is
// open; a caller that depends on this has to ask RequireOpenCollection first.
online::TPublishTarget OpenCollectionOf(const TForm1& form) {
    return {form.Koralind, form.Collection.ItemTable, form.Collection.CID, form.Collection.TID};
}

// Takes the account from the edit fields of the options form, not from the settings file, so it is
// whatever those fields hold at the time of the call.
online::TOnlineAccount AccountOf(const TForm1& form) {
    return {form.frmOptions->edUserid->text().toStdString(),
            form.frmOptions->edPassword->text().toStdString()};
}

class TWindowSampleDataHost : public online::ISampleDataHost {
public:
    TWindowSampleDataHost(TForm1& form, IOnlineHost& groups) : form_(form), groups_(groups) {}
    std::optional<online::TPublishTarget> RequireOpenCollection() override {
        if (!form_.RequireOpenCollection()) return std::nullopt;
        return OpenCollectionOf(form_);
    }
    platform::db::TDataSet& RecordTable() override { return *form_.tbl; }
    std::string ProgramFolder() const override { return form_.AppPath; }
    void SetLoading(bool loading) override { form_.Loading = loading; }
    void RefreshRecords() override {
        form_.tbl->Refresh();
        groups_.RebuildExplorerTree();
    }

private:
    TForm1& form_;
    IOnlineHost& groups_;
};

}  // namespace

TOnlineController::TOnlineController(TForm1& form, IOnlineHost& host)
    : QObject(&form), form_(form), host_(host) {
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
    // The commands are given a reference to this host. It is declared before them in the class, so
    // it is also destroyed after them.
    sampleHost_ = std::make_unique<TWindowSampleDataHost>(form, host);
    sampleData_ = std::make_unique<online::TSampleDataCommands>(*sampleHost_);
    previewPages_ = std::make_unique<TRecordPreviewPages>(form);
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs the complete types.
TOnlineController::~TOnlineController() = default;

online::TOnlineSettings TOnlineController::Settings() const {
    return online::ReadOnlineSettings(collection::TIniFile(kSettingsFileName));
}

// The flag keeps the last opened collection's value after it closed.
bool TOnlineController::OpenCollectionIsOnlineEnabled() const {
    return form_.Vesk->Collection() != -1 && form_.Collection.OnlineEnabled;
}

QWidget* TOnlineController::ParentOr(QWidget* parent) const {
    return parent != nullptr ? parent : &form_;
}

// The callbacks refer to the form and to this controller, so the returned host must not outlive
// either. The collection's ids are looked up at each call, while the database and the program
// folder are set once here.
online::TLibraryHost TOnlineController::LibraryHost() {
    TForm1& form = form_;
    online::TLibraryHost host;
    host.Database = form.Koralind;
    host.ProgramFolder = form.AppPath;
    host.CurrentCID = [&form] { return form.Collection.CID; };
    host.CurrentTID = [&form] { return form.Collection.TID; };
    host.RefreshReports = [this] { host_.RefreshReports(); };
    host.ConfirmConnection = [&form] { return form.ConfirmConnection(); };
    host.PublishCurrentCollection = [this](QWidget* parent) { Publish(parent); };
    host.DownloadReports = [this](QWidget* parent) { DownloadReports(parent); };
    host.ManageAddIns = [this](QWidget*) { host_.ManageAddIns(); };
    host.RunModal = [](QDialog& dialog) { return ExecModal(dialog); };
    return host;
}

// The connection prompt comes last, so that the user is not asked to connect for a collection that
// cannot be shared. One reading of the settings serves the check, the message and the hub.
void TOnlineController::ShareOnline() {
    const online::TOnlineSettings settings = Settings();
    if (!online::RequireOnlineService(settings)) return;
    if (!OpenCollectionIsOnlineEnabled()) {
        collection::ShowMessage(online::NotOnlineEnabledMessage(settings));
        return;
    }
    if (!form_.ConfirmConnection()) return;
    online::TfrmOnlineOptions hub(settings, LibraryHost(), &form_);
    ExecModal(hub);
}

bool TOnlineController::Publishing() const {
    return publisher_ != nullptr && publisher_->Publishing();
}

void TOnlineController::Publish(QWidget* parent) {
    // Another start during a run would replace publisher_ below and destroy the controller that is
    // still working.
    if (Publishing()) return;
    TForm1& form = form_;
    // Made for each run, so that it sends with the settings as they are now.
    online::TPublishHost host;
    host.RequireOpenCollection = [&form] { return form.RequireOpenCollection(); };
    host.OpenCollection = [&form] { return OpenCollectionOf(form); };
    // Lets the run put a half-finished edit into the table; in any other state there is nothing to
    // post.
    host.SaveCurrentRecord = [&form] {
        if (form.tbl->State() == platform::db::dsEdit || form.tbl->State() == platform::db::dsInsert)
            form.tbl->Post();
    };
    host.Account = [&form] { return AccountOf(form); };
    publisher_ = std::make_unique<online::TPublishController>(Settings(), std::move(host));
    publisher_->Publish(ParentOr(parent));
    // The run cleared the marks in the table; the window's copy of the record follows.
    if (form.tbl->Active()) {
        form.Loading = true;
        form.tbl->Refresh();
        form.Loading = false;
    }
}

void TOnlineController::LoadSampleData() { sampleData_->LoadSampleData(); }
// Fills two hosts for RunOnlineSearch: command has the checks and the steps on the main window,
// search has what the search dialog works with.
void TOnlineController::SearchOnline() {
    TForm1& form = form_;
    online::TOnlineSearchCommandHost command;
    command.OnlineEnabled = [this] { return OpenCollectionIsOnlineEnabled(); };
    command.RequireOpenCollection = [&form] { return form.RequireOpenCollection(); };
    command.ConfirmConnection = [&form] { return form.ConfirmConnection(); };
    command.ShowPreviewPage = [&form] { form.GSPages1->SetActivePageIndex(0); };
    // Closes the main window's own edit pages, unlike the callback of the same name in search,
    // which closes the pages built in the preview window.
    command.CloseEditPages = [&form] { form.Vesk->CloseCollection(); };

    online::TSearchHost search;
    // Collection, settings and account are set once for the whole search, whereas the callbacks
    // look at the form when they are called.
    search.Collection = OpenCollectionOf(form);
    search.Settings = Settings();
    search.Account = AccountOf(form);
    // Build closes the pages of the record before, which posts an edit still open there, so going
    // from record to record needs no separate close.
    search.BuildEditPages = [this](QWidget* pages, std::int32_t itemId) {
        previewPages_->Build(*pages, itemId);
    };
    search.CloseEditPages = [this] { previewPages_->Close(); };
    // The form's table is reread first, so that the preview is rendered after the new record has
    // come in.
    search.RecordAdded = [this, &form] {
        form.Loading = true;
        form.tbl->Refresh();
        form.Loading = false;
        host_.RenderPreview();
    };
    online::RunOnlineSearch(command, search, &form, [](online::TfrmSearch& dialog) { ExecModal(dialog); });
}
void TOnlineController::ExportSample() { sampleData_->ExportSampleData(); }
// Only the service is checked here: unlike DownloadReports, this asks for neither an open
// collection nor the connection prompt.
void TOnlineController::DownloadTemplates(QWidget* parent) {
    if (!online::RequireOnlineService(Settings())) return;
    online::TDownloadForm dialog(online::TLibraryKind::Templates, Settings(), LibraryHost(),
                                 ParentOr(parent));
    ExecModal(dialog);
}

void TOnlineController::DownloadAddIns(QWidget* parent) {
    if (!online::RequireOnlineService(Settings())) return;
    online::TDownloadForm dialog(online::TLibraryKind::AddIns, Settings(), LibraryHost(),
                                 ParentOr(parent));
    ExecModal(dialog);
}

// The conditions are tested from left to right and stop at the first failure, so the connection
// prompt appears only with a usable service and an open collection.
void TOnlineController::DownloadReports(QWidget* parent) {
    if (!online::RequireOnlineService(Settings()) || !form_.RequireOpenCollection() ||
        !form_.ConfirmConnection())
        return;
    online::TDownloadForm dialog(online::TLibraryKind::Reports, Settings(), LibraryHost(),
                                 ParentOr(parent));
    // Read after the open-collection check, so the caption names the template id of a collection
    // that is open.
    dialog.setWindowTitle(QString::fromStdString("Download Reports for " + form_.Collection.TID));
    ExecModal(dialog);
}

}  // namespace koralind::app
