#pragma once

#include <QFrame>
#include <QMimeData>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace koralind::app {

// What a drag inside the grid carries: a column of the header, or a grouped column of the
// group panel, by its column number.
inline constexpr const char* kHeaderColumnMime = "application/x-koralind-grid-column";
inline constexpr const char* kGroupColumnMime = "application/x-koralind-grid-group";
std::optional<int> DraggedColumn(const QMimeData& data, const char* mimeType);
QMimeData* ColumnMimeData(int column, const char* mimeType);

// The panel above the grid that shows the grouped columns, outermost first: a header dropped
// on it groups by that column at the place of the drop, and a grouped column dragged from it
// can be dropped back on the header (no longer grouped) or elsewhere on the panel (regrouped).
class TGridGroupPanel : public QFrame {
    Q_OBJECT
public:
    explicit TGridGroupPanel(QWidget* parent = nullptr);

    struct TGroupedColumn {
        int Column = 0;
        QString Caption;
    };
    void SetGroupedColumns(const std::vector<TGroupedColumn>& columns);
    // Without grouping (part of the records read) the panel says so and takes no drop.
    void SetGroupingAvailable(bool available);
    QString HintText() const;

    // A header (fromPanel false) or a grouped column (true) dropped at that group place.
    std::function<void(int column, int groupPosition, bool fromPanel)> OnDropped;
    // A grouped column's drag began and ended (dropped: on a place that took it).
    std::function<void(int column)> OnGroupDragStarted;
    std::function<void(int column, bool dropped)> OnGroupDragEnded;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int GroupPositionAt(int x) const;

    QHBoxLayout* layout_;
    QLabel* hint_;
    std::vector<QWidget*> chips_;
    std::vector<int> chipColumns_;
    bool available_ = true;
    QPoint pressAt_;
    int pressedChip_ = -1;
};

}  // namespace koralind::app
