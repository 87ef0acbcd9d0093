#pragma once

class QWidget;

namespace koralind::app {

// What opening and closing a collection needs of the other command groups: each view of the
// window, emptied, and filled for the collection being opened, in the order the opening takes.
// What follows the opening and the closing listens to the window's CollectionOpened and
// CollectionClosed.
class ICollectionsHost {
public:
    virtual ~ICollectionsHost() = default;

    // The record grid's columns, stored with the collection and read back.
    virtual void SaveGridColumns() = 0;
    virtual void LoadGridColumns() = 0;
    virtual void RemoveGridColumns() = 0;
    virtual void ClearSearch() = 0;
    // The search and the explorer's grouping running on reader threads for the collection that
    // was open: what they find is no longer shown. Done before anything serves events.
    virtual void DropPendingReads() = 0;
    virtual void FillSearchNames() = 0;
    virtual void ClearExplorerTree() = 0;
    virtual void RebuildExplorerTree() = 0;
    virtual void RefreshWebLinks() = 0;
    virtual void ClearWebLinks() = 0;
    virtual void RefreshReports() = 0;
    virtual void ClearReports() = 0;
    virtual void ClearPreview() = 0;
    virtual void ClearThumbnails() = 0;
    // The add-ins menu for the open collection, or the global add-ins without one.
    virtual void BuildAddInsMenu() = 0;
    // The online library's template download form, modal over parent.
    virtual void DownloadTemplates(QWidget* parent) = 0;
};

}  // namespace koralind::app
