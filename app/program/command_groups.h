#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/addins/addins_host.h"
#include "app/browser/browser_host.h"
#include "app/collections/collections_host.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/explorer_tree_host.h"
#include "app/lists/lists_host.h"
#include "app/online/online_host.h"
#include "app/preview/preview_host.h"
#include "app/records/records_host.h"
#include "app/search/search_host.h"
#include "app/thumbnails/thumbnails_host.h"

class QAction;

namespace koralind::app {

class TForm1;
class TAddInsController;
class TBrowserController;
class TCollectionsController;
class TLinksController;
class TOnlineController;
class TPreviewController;
class TRecordsController;
class TThumbnailsController;
class TWindowBackupHost;
struct TCommandLine;
namespace about {
class TAboutController;
class TTipWindow;
}  // namespace about
namespace backup {
class TBackupController;
}
namespace explorer {
class TExplorerTree;
class TGroupingController;
}  // namespace explorer
namespace lists {
class TListsController;
}
namespace search {
class TSearchBar;
}

// The main window's command groups, each a controller of its own folder, and the one place they
// meet: a group reaches the others only through its host, and this object is every group's host,
// passing each call on to the group that answers it. The controllers are children of the window.
class TCommandGroups final : public ICollectionsHost,
                             public IRecordsHost,
                             public IThumbnailsHost,
                             public IBrowserHost,
                             public explorer::IExplorerTreeHost,
                             public explorer::IExplorerHost,
                             public search::ISearchHost,
                             public IAddInsHost,
                             public IPreviewHost,
                             public IOnlineHost,
                             public lists::IListsHost {
public:
    TCommandGroups(TForm1& form, const TCommandLine& commandLine);
    ~TCommandGroups() override;
    TCommandGroups(const TCommandGroups&) = delete;
    TCommandGroups& operator=(const TCommandGroups&) = delete;

    TCollectionsController* Collections = nullptr;
    TBrowserController* Browser = nullptr;
    explorer::TExplorerTree* Explorer = nullptr;
    explorer::TGroupingController* Grouping = nullptr;
    search::TSearchBar* Search = nullptr;
    TRecordsController* Records = nullptr;
    TPreviewController* Preview = nullptr;
    TAddInsController* AddIns = nullptr;
    TThumbnailsController* Thumbnails = nullptr;
    backup::TBackupController* Backup = nullptr;
    TLinksController* Links = nullptr;
    lists::TListsController* Lists = nullptr;
    about::TAboutController* About = nullptr;
    // The tip of the day, the component "tips" scripts find on the window.
    about::TTipWindow* Tips = nullptr;
    TOnlineController* Online = nullptr;

    // The window's commands of the groups that make unnamed ones.
    QAction* actCustomizeExplorer = nullptr;
    QAction* actSearchBar = nullptr;
    QAction* actManageLists = nullptr;
    QAction* actAbout = nullptr;

    // ---- What the groups ask of each other ---------------------------------------------------
    void SaveGridColumns() override;
    void LoadGridColumns() override;
    void RemoveGridColumns() override;
    void ClearSearch() override;
    void DropPendingReads() override;
    void FillSearchNames() override;
    void ClearExplorerTree() override;
    void RebuildExplorerTree() override;
    void RefreshWebLinks() override;
    void ClearWebLinks() override;
    void RefreshReports() override;
    void ClearReports() override;
    void RenderPreview() override;
    void ClearPreview() override;
    void ClearThumbnails() override;
    void BuildAddInsMenu() override;
    void DownloadTemplates(QWidget* parent) override;
    void DownloadAddIns(QWidget* parent) override;
    void DownloadReports(QWidget* parent) override;
    void ManageAddIns() override;
    void SaveRecord() override;
    bool ThumbnailViewShown() const override;
    void RefreshThumbnails() override;
    bool GridLoading() const override;
    void SelectThumbnailOf(std::int32_t itemId) override;
    void AddBlankThumbnail(std::int32_t itemId, const std::string& caption) override;
    void AddCopiedThumbnail(std::int32_t sourceItemId, std::int32_t itemId,
                            const std::string& caption) override;
    void RemoveThumbnailOf(std::int32_t itemId) override;
    int GridNeighbourOfCurrentRecord(int step) const override;

    // ---- What the explorer's grouping and the pick lists ask of the window --------------------
    bool RequireOpenCollection() override;
    platform::db::TDataSet& ItemTable() override;
    std::vector<std::string> GroupedFields() const override;
    // The collection's row keeps them as comma text, read back when it opens.
    void SetGroupedFields(const std::vector<std::string>& fields) override;
    sql::TOSTRELDatabase& Database() override;
    std::int32_t CollectionID() const override;

private:
    TForm1& form_;
    std::unique_ptr<TWindowBackupHost> backupHost_;
};

}  // namespace koralind::app
