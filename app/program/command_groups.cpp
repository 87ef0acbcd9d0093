/*
 * Builds the main window's controllers, joins them through signals and dialog callbacks, and then
 * forwards host calls from one to another. The constructor makes each controller or action before
 * the lines that connect to it or pass it on. The forwarding methods use the controller pointers
 * without a null check, so they depend on the constructor having made the target. The last methods
 * answer from the window's own state, and SetGroupedFields also writes to the collections table.
 */
#include "app/program/command_groups.h"

#include <QAction>

#include "app/about/about_box.h"
#include "app/about/about_controller.h"
#include "app/about/tip_window.h"
#include "app/about/tips_dialog.h"
#include "app/addins/addins_controller.h"
#include "app/backup/backup_controller.h"
#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/common/command_line.h"
#include "app/common/modal_dialogs.h"
#include "app/explorer/explorer_tree.h"
#include "app/explorer/grouping_controller.h"
#include "app/explorer/grouping_dialog.h"
#include "app/links/links_controller.h"
#include "app/lists/lists_controller.h"
#include "app/lists/manage_lists_dialog.h"
#include "app/online/online_controller.h"
#include "app/preview/preview_controller.h"
#include "app/program/window_backup_host.h"
#include "app/records/records_controller.h"
#include "app/search/search_bar.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {

TCommandGroups::TCommandGroups(TForm1& form, const TCommandLine& commandLine) : form_(form) {
    TActionList& actions = *form.ActionList1;
    Tips = new about::TTipWindow(&form);
    Tips->SetName("tips");
    // Tips, Grouping, Lists and About are handed the way to run their dialogs as a callback, so
    // showing a dialog modally is decided here.
    Tips->RunDialog = [](about::TTips& dialog) { ExecModal(dialog); };

    // Each controller gets this object as its host while later members are still null. A
    // controller's constructor must therefore not call a host method that leads to a group made
    // further down.
    Collections = new TCollectionsController(form, *this);
    Browser = new TBrowserController(form, *this);
    actCustomizeExplorer =
        NewAction(*Browser, actions, "actCustomizeExplorer", "Customize Collection Explorer");
    actSearchBar = NewAction(*Browser, actions, "actSearchBar", "Display Search Bar");
    actSearchBar->setCheckable(true);
    Grouping = new explorer::TGroupingController(*this, &form);
    // Turns the dialog's result into a bool: true for Accepted, false for a cancelled or closed
    // dialog.
    Grouping->RunDialog = [](explorer::TfrmCollection& dialog) {
        return ExecModal(dialog) == QDialog::Accepted;
    };
    // The action is created on Browser but carried out by Grouping. With Grouping as the context
    // object, Qt drops the connection when Grouping is destroyed.
    QObject::connect(actCustomizeExplorer, &QAction::triggered, Grouping,
                     [this] { Grouping->CustomizeExplorer(); });
    Explorer = new explorer::TExplorerTree(form, *this);
    // Needs Browser and its grid to exist already. Whenever the grid's model is reset, the
    // explorer tree is told through GridReset.
    QObject::connect(&Browser->Grid->Model(), &QAbstractItemModel::modelReset, Explorer,
                     [this] { Explorer->GridReset(); });
    // The search bar takes a reference to actSearchBar, so the action has to be made first.
    Search = new search::TSearchBar(form, *this, *actSearchBar);
    QObject::connect(actSearchBar, &QAction::triggered, Search, [this] { Search->ToggleBar(); });

    Records = new TRecordsController(form, *this);
    Preview = new TPreviewController(form, *this);
    Preview->NoPreview = commandLine.NoPreview;
    AddIns = new TAddInsController(form, *this);
    Thumbnails = new TThumbnailsController(form, *this);

    // The host is owned by this object, while Backup is given a bare pointer to it through the
    // setting. It is made before Backup and must live as long as Backup may call it.
    backupHost_ = std::make_unique<TWindowBackupHost>(form, *Collections);
    backup::TBackupSetting backupSetting;
    backupSetting.ProgramFolder = form.AppPath;
    // Takes off one trailing slash: "/opt/app/" becomes "/opt/app", and a path without one stays
    // as it is.
    if (backupSetting.ProgramFolder.ends_with('/')) backupSetting.ProgramFolder.pop_back();
    backupSetting.Host = backupHost_.get();
    Backup = new backup::TBackupController(std::move(backupSetting), &form);

    Links = new TLinksController(form);
    Lists = new lists::TListsController(*this, &form);
    Lists->RunDialog = [](lists::TfrmManageLists& dialog) { ExecModal(dialog); };
    // Made on Links, like actAbout below, although the command itself runs in Lists.
    actManageLists = NewAction(*Links, actions, "actManageLists", "Manage Lists");
    QObject::connect(actManageLists, &QAction::triggered, Lists, [this] { Lists->ManageLists(); });
    About = new about::TAboutController(&form);
    About->RunDialog = [](about::TAboutBox& box) { ExecModal(box); };
    actAbout = NewAction(*Links, actions, "actAbout", "About Koralind");
    QObject::connect(actAbout, &QAction::triggered, About, [this] { About->ShowAbout(); });

    Online = new TOnlineController(form, *this);
}

// Defined here, where TWindowBackupHost is a complete type, because the header only declares it
// and unique_ptr needs the full type to delete it. The controllers are plain pointers and are not
// deleted here.
TCommandGroups::~TCommandGroups() = default;

void TCommandGroups::SaveGridColumns() { Browser->SaveGridColumns(); }
void TCommandGroups::LoadGridColumns() { Browser->LoadGridColumns(); }
void TCommandGroups::RemoveGridColumns() { Browser->RemoveGridColumns(); }
void TCommandGroups::ClearSearch() { Search->ClearSearch(); }
// Covers both the search bar and the explorer tree, so a caller needs one call to drop what either
// has pending.
void TCommandGroups::DropPendingReads() {
    Search->DropPendingSearch();
    Explorer->DropPendingBuild();
}
void TCommandGroups::FillSearchNames() { Search->FillSearchNames(); }
void TCommandGroups::ClearExplorerTree() { Explorer->Clear(); }
void TCommandGroups::RebuildExplorerTree() { Explorer->Rebuild(); }
void TCommandGroups::RefreshWebLinks() { Links->RefreshWebLinks(); }
void TCommandGroups::ClearWebLinks() { Links->ClearWebLinks(); }
void TCommandGroups::RefreshReports() { Preview->RefreshReports(); }
void TCommandGroups::ClearReports() { Preview->ClearReports(); }
void TCommandGroups::RenderPreview() { Preview->RenderPreview(); }
void TCommandGroups::ClearPreview() { Preview->ClearPreview(); }
void TCommandGroups::ClearThumbnails() { Thumbnails->ClearThumbnails(); }
void TCommandGroups::BuildAddInsMenu() { AddIns->BuildAddInsMenu(); }
void TCommandGroups::DownloadTemplates(QWidget* parent) { Online->DownloadTemplates(parent); }
void TCommandGroups::DownloadAddIns(QWidget* parent) { Online->DownloadAddIns(parent); }
void TCommandGroups::DownloadReports(QWidget* parent) { Online->DownloadReports(parent); }
void TCommandGroups::ManageAddIns() { AddIns->ManageAddIns(); }
void TCommandGroups::SaveRecord() { Records->SaveRecord(); }
bool TCommandGroups::ThumbnailViewShown() const { return Thumbnails->ThumbnailViewShown(); }
void TCommandGroups::RefreshThumbnails() { Thumbnails->RefreshThumbnails(); }
bool TCommandGroups::GridLoading() const { return Browser->Grid->Model().Loading(); }
void TCommandGroups::SelectThumbnailOf(std::int32_t itemId) { Thumbnails->SelectThumbnailOf(itemId); }
void TCommandGroups::AddBlankThumbnail(std::int32_t itemId, const std::string& caption) {
    Thumbnails->AddBlankThumbnail(itemId, caption);
}
void TCommandGroups::AddCopiedThumbnail(std::int32_t sourceItemId, std::int32_t itemId,
                                        const std::string& caption) {
    Thumbnails->AddCopiedThumbnail(sourceItemId, itemId, caption);
}
void TCommandGroups::RemoveThumbnailOf(std::int32_t itemId) { Thumbnails->RemoveThumbnailOf(itemId); }
// While the grid view is not shown the answer is -1, without asking the grid.
int TCommandGroups::GridNeighbourOfCurrentRecord(int step) const {
    return form_.GridViewShown() ? Browser->Grid->NeighbourOfCurrentRecord(step) : -1;
}

bool TCommandGroups::RequireOpenCollection() { return form_.RequireOpenCollection(); }
// Hands out the window's own table rather than a copy, so moving its cursor moves it for the
// window too. ftbl must not be null here.
platform::db::TDataSet& TCommandGroups::ItemTable() { return *form_.ftbl; }
// Returns a copy, so a caller can change its list without touching the collection until it calls
// SetGroupedFields.
std::vector<std::string> TCommandGroups::GroupedFields() const { return form_.Collection.GroupedFields; }
sql::TOSTRELDatabase& TCommandGroups::Database() { return *form_.Koralind; }
std::int32_t TCommandGroups::CollectionID() const { return form_.Collection.CID; }

void TCommandGroups::SetGroupedFields(const std::vector<std::string>& fields) {
    std::string commaText;
    // The comma goes before every name but the first: "author" and "year" become "author,year",
    // and an empty list gives an empty text.
    for (const std::string& field : fields) commaText += (commaText.empty() ? "" : ",") + field;
    sql::TOSTRELTable& row = *form_.collections;
    // Without a row for the open collection nothing changes, neither in the table nor in memory,
    // and the tree is not rebuilt.
    if (!row.Locate("CID", platform::Variant(form_.Collection.CID), {})) return;
    row.Edit();
    row.FieldByName("groupedfields").SetAsString(commaText);
    row.Post();
    row.FlushBuffers();
    // Set after the row is posted, so an exception from the table leaves the old grouping in
    // memory, and before the rebuild, so that GroupedFields() already answers with the new list.
    form_.Collection.GroupedFields = fields;
    RebuildExplorerTree();
}

}  // namespace koralind::app
