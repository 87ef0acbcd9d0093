#pragma once

#include <QObject>
#include <memory>

class QAction;
class QToolButton;

namespace koralind::app {

class TForm1;
class TRecordGrid;
namespace explorer {
class IExplorerHost;
class TExplorerTree;
class TGroupingController;
}  // namespace explorer
namespace search {
class TSearchBar;
}

// The record grid, the collection explorer and the search bar of the open collection.
class TBrowserController : public QObject {
    Q_OBJECT
public:
    explicit TBrowserController(TForm1& form);
    ~TBrowserController() override;

    QAction* actPriorRecord;
    QAction* actNextRecord;
    QAction* actCustomizeExplorer;
    QAction* actSearchBar;
    QAction* actGroupPanel;

    // Grid columns of the open collection to and from the system table fields.
    void SaveGridColumns();
    void LoadGridColumns();
    void RemoveGridColumns();
    // The explorer tree of the open collection.
    void ClearExplorerTree();
    void RebuildExplorerTree();
    // The search names of the open collection and the search text.
    void ClearSearch();
    void FillSearchNames();
    // The grid loads all records unless partialLoad (the "Standard Grid Mode" setting).
    void ApplyGridMode(bool partialLoad);
    void ShowGroupPanel(bool visible);

    void PriorRecord();
    void NextRecord();
    // The view buttons: the grid, or the thumbnails (built when they are no longer valid) with
    // the current record's selected.
    void GridViewClicked();
    void ThumbnailViewClicked();
    // What follows every scroll of tbl, unless Busy or Loading: the record count, the preview
    // marked dirty (and rendered when the Preview page shows), the favourites button.
    void TableScrolled();
    void CustomizeExplorer();
    void ToggleSearchBar();

    // The grouping dialog of the collection explorer.
    explorer::TGroupingController* Grouping;
    // The collection explorer's tree and the search bar.
    explorer::TExplorerTree* Explorer;
    search::TSearchBar* SearchBar;
    // The record grid grdreport.
    TRecordGrid* Grid;
    // The favourites button of the caption bar, in a hidden panel: down when the current record
    // is a favourite.
    QToolButton* btnFavorites;

private:
    TForm1& form_;
    std::unique_ptr<explorer::IExplorerHost> explorerHost_;
};

}  // namespace koralind::app
