#pragma once

#include <QObject>
#include <QPoint>
#include <memory>
#include <vector>

#include "app/browser/grid_column.h"
#include "app/browser/grid_columns_table.h"
#include "app/browser/grid_data_link.h"
#include "app/browser/grid_guards.h"
#include "app/browser/record_grid_model.h"

class QHeaderView;
class QTableView;
class QToolButton;

namespace koralind::app {

class TForm1;
class TGridGroupPanel;
class TGridColumnChooser;

// The record grid grdreport over tbl (through dsgrid): its columns, the group panel, the column
// chooser, and the two-way link between the grid's current row and tbl's current record. The
// grid follows tbl: a new filter, a posted, inserted or deleted record, or another current
// record shows at once; a row the user picks becomes tbl's current record, unless the window is
// Busy or Loading.
class TRecordGrid : public QObject {
    Q_OBJECT
public:
    explicit TRecordGrid(TForm1& form, QObject* parent = nullptr);
    ~TRecordGrid() override;

    TRecordGridModel& Model() { return *model_; }
    TGridGuards& Guards() { return guards_; }
    TGridGroupPanel& GroupPanel() { return *groupPanel_; }
    TGridColumnChooser& ColumnChooser() { return *chooser_; }
    QToolButton& CustomizeButton() { return *customizeButton_; }

    // The columns of the open collection (from fields), or none. Reading all records, the rows
    // are sorted by the column of sortField (the collection's sort field) until the user sorts
    // by another.
    void SetColumns(std::vector<TGridColumn> columns, const std::string& sortField = {});
    void RemoveColumns();
    // Each column with its place in the grid and its width as the header shows it.
    std::vector<TPlacedGridColumn> PlacedColumns() const;
    // Reading all records allows sorting and grouping.
    void SetReadAll(bool readAll);
    // Takes records from another source (tests); the grid's own follows tbl.
    void SetSource(IGridRecordSource* source);

    // What the user's drags and the column chooser end in.
    void StartHeaderDrag(int column);
    // A header dropped onto the header at the column given (-1: nowhere).
    void DropHeaderOnColumn(int column, int targetColumn);
    void DropOnGroupPanel(int column, int groupPosition, bool fromPanel);
    void StartGroupDrag(int column);
    void DropGroupOnHeader(int column);
    void EndGroupDrag(int column, bool dropped);
    void SetColumnShown(int column, bool shown);
    // The customizing window shows while the button is down.
    void ShowColumnChooser(bool shown);

    // tbl's current record as the grid's current row; a row picked makes its record current.
    void SelectCurrentRecord();
    // The position (0-based) of the record step records after tbl's current one as the grid
    // orders them (before it for a negative step), or -1 past either end or without records.
    int NeighbourOfCurrentRecord(int step) const;
    void PickRow(int row);

private:
    void FollowDataSet(bool recordsEdited);
    // False when the grid holds no copy of the current record at its position.
    bool RefreshCurrentRecord();
    // The current record, posted new after the last position, added to the records read; false
    // when it stands elsewhere or the grid does not hold every record.
    bool AppendCurrentRecord();
    // The record at leftPosition_ taken out of the records read when tbl's delete took it; false
    // when it is not clear that it did, or the grid does not hold every record.
    bool RemoveLeftRecord();
    std::vector<const platform::db::TField*> ColumnFields(const sql::TOSTRELTable& table) const;
    // tbl's current record moved or changed: the groups that hide it open; true when they did
    // (the grid's reset then selects it).
    bool RevealCurrentRecord();
    int CurrentPosition() const;
    void Regroup(const std::vector<int>& groupOrder);
    std::vector<int> GroupOrder() const;
    // The shown columns widened to show their captions and values whole, and to fill the grid.
    void FitColumns();
    void RememberHeader();
    void ApplyHeader();
    void FillGroupPanel();
    void FillColumnChooser();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TForm1& form_;
    QTableView& view_;
    QHeaderView& header_;
    // Kept apart from header_: the filter still sees its events while the header is destroyed.
    QWidget* headerViewport_;
    QWidget* gridViewport_ = nullptr;
    TRecordGridModel* model_;
    std::unique_ptr<IGridRecordSource> ownSource_;
    TGridDataLink link_;
    TGridGuards guards_;
    TGridGroupPanel* groupPanel_;
    TGridColumnChooser* chooser_;
    QToolButton* customizeButton_;
    // The header's column order (logical columns from the left) and whether the grid's own code
    // is laying it out.
    std::vector<int> headerOrder_;
    bool applyingHeader_ = false;
    bool selecting_ = false;
    bool fitPending_ = false;
    std::string followedView_;
    // The position of tbl's current record when tbl was last about to leave or delete it.
    int leftPosition_ = -1;
    QPoint pressAt_;
    int pressedColumn_ = -1;
};

}  // namespace koralind::app
