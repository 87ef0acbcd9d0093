#pragma once

#include <QObject>

class QAction;
class QToolButton;

namespace koralind::app {

class TForm1;
class IBrowserHost;
class TRecordGrid;

// The record grid of the open collection, the moves to the prior and the next record and the
// switch between the grid and the thumbnails.
class TBrowserController : public QObject {
    Q_OBJECT
public:
    TBrowserController(TForm1& form, IBrowserHost& host);

    QAction* actPriorRecord;
    QAction* actNextRecord;
    QAction* actGroupPanel;

    // Grid columns of the open collection to and from the system table fields.
    void SaveGridColumns();
    void LoadGridColumns();
    void RemoveGridColumns();
    // The grid loads all records unless partialLoad (the "Standard Grid Mode" setting).
    void ApplyGridMode(bool partialLoad);
    void ShowGroupPanel(bool visible);

    // One record back or on in the order the grid shows (the table's own with the thumbnails
    // shown); the grid opens the group the record lands in.
    void PriorRecord();
    void NextRecord();
    // The view buttons: the grid, or the thumbnails (built when they are no longer valid) with
    // the current record's selected.
    void GridViewClicked();
    void ThumbnailViewClicked();
    // What follows every move of tbl to another record, unless Busy or Loading: the record count,
    // the preview marked dirty (the preview renders itself when its page shows), the favourites
    // button.
    void TableScrolled();

    // The record grid grdreport.
    TRecordGrid* Grid;
    // The favourites button of the caption bar, in a hidden panel: down when the current record
    // is a favourite.
    QToolButton* btnFavorites;

private:
    void StepRecord(int step);

    TForm1& form_;
    IBrowserHost& host_;
};

}  // namespace koralind::app
