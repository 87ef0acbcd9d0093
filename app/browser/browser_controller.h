#pragma once

#include <QObject>

class QAction;

namespace koralind::app {

class TForm1;
class TRecordGridModel;

// The record grid, the collection explorer and the search bar of the open collection.
class TBrowserController : public QObject {
    Q_OBJECT
public:
    explicit TBrowserController(TForm1& form);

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
    void CustomizeExplorer();
    void ToggleSearchBar();

private:
    TRecordGridModel* gridModel_;
    TForm1& form_;
};

}  // namespace koralind::app
