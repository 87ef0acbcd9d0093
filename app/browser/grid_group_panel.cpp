/*
 * Shows the grouped columns as draggable chips and turns drops into a column number and a group
 * place for OnDropped. The panel does not regroup anything itself: its owner does so and calls
 * SetGroupedColumns, which replaces the chips. chips_ and chipColumns_ run parallel, so a chip's
 * index finds its column. Chips are plain labels whose mouse events reach the panel through
 * eventFilter, where drags start.
 */
#include "app/browser/grid_group_panel.h"

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace koralind::app {

// Gives nothing when the format is absent or its content is not a whole number. The number is not
// checked against the columns that exist.
std::optional<int> DraggedColumn(const QMimeData& data, const char* mimeType) {
    const QString type = QString::fromLatin1(mimeType);
    if (!data.hasFormat(type)) return std::nullopt;
    bool ok = false;
    const int column = QString::fromLatin1(data.data(type)).toInt(&ok);
    return ok ? std::optional<int>(column) : std::nullopt;
}

// The column travels as decimal text, 12 as "12", which DraggedColumn parses back. The caller owns
// the result until it hands it to a QDrag.
QMimeData* ColumnMimeData(int column, const char* mimeType) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), QByteArray::number(column));
    return data;
}

TGridGroupPanel::TGridGroupPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pnlGridGroups"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // The colour of inactive captions, as the grid's group panel has it.
    colours.setColor(QPalette::Window, QColor(0xbf, 0xcd, 0xdb));
    setPalette(colours);
    setAcceptDrops(true);
    setMinimumHeight(34);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(6, 4, 6, 4);
    layout_->setSpacing(4);
    hint_ = new QLabel(this);
    layout_->addWidget(hint_);
    layout_->addStretch(1);
    SetGroupedColumns({});
}

void TGridGroupPanel::SetGroupedColumns(const std::vector<TGroupedColumn>& columns) {
    // A chip may be the one whose drag ended in this call: it goes once its event is done.
    for (QWidget* chip : chips_) {
        // deleteLater leaves the chip alive for now, so it is hidden and taken out of the layout
        // at once; otherwise it would still show and shift the places of the new chips.
        chip->hide();
        layout_->removeWidget(chip);
        chip->deleteLater();
    }
    chips_.clear();
    chipColumns_.clear();
    for (const TGroupedColumn& column : columns) {
        auto* chip = new QLabel(column.Caption, this);
        chip->setObjectName(QStringLiteral("groupChip"));
        chip->setFrameShape(QFrame::Box);
        chip->setMargin(3);
        chip->setAutoFillBackground(true);
        QPalette colours = chip->palette();
        colours.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf4));
        chip->setPalette(colours);
        chip->installEventFilter(this);
        // The number of chips placed so far is the layout index after the last one, which keeps
        // the hint and the stretch behind all chips.
        layout_->insertWidget(static_cast<int>(chips_.size()), chip);
        chip->show();
        chips_.push_back(chip);
        chipColumns_.push_back(column.Column);
    }
    hint_->setText(HintText());
}

void TGridGroupPanel::SetGroupingAvailable(bool available) {
    available_ = available;
    hint_->setText(HintText());
}

QString TGridGroupPanel::HintText() const {
    if (!available_) return QStringLiteral("Grouping needs every record loaded: Standard Grid Mode is on");
    return chips_.empty() ? QStringLiteral("Drag a column header here to group by that column") : QString();
}

// The place is the number of chips whose centre is at or left of x: with centres at 40 and 120, x
// = 30 gives 0, 80 gives 1 and 200 gives 2.
int TGridGroupPanel::GroupPositionAt(int x) const {
    int position = 0;
    for (const QWidget* chip : chips_) {
        if (x < chip->geometry().center().x()) break;
        ++position;
    }
    return position;
}

void TGridGroupPanel::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData& data = *event->mimeData();
    if (available_ && (DraggedColumn(data, kHeaderColumnMime) || DraggedColumn(data, kGroupColumnMime))) {
        event->acceptProposedAction();
    }
}

// Moves arrive only after dragEnterEvent has accepted the drag, so the format is not tested again.
void TGridGroupPanel::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void TGridGroupPanel::dropEvent(QDropEvent* event) {
    const QMimeData& data = *event->mimeData();
    // A dragged chip still in chips_ is counted as well: the first of two chips dropped behind the
    // second gives place 2, not 1.
    const int position = GroupPositionAt(event->position().toPoint().x());
    if (const std::optional<int> column = DraggedColumn(data, kHeaderColumnMime)) {
        event->acceptProposedAction();
        if (OnDropped) OnDropped(*column, position, false);
    } else if (const std::optional<int> grouped = DraggedColumn(data, kGroupColumnMime)) {
        event->acceptProposedAction();
        if (OnDropped) OnDropped(*grouped, position, true);
    }
}

bool TGridGroupPanel::eventFilter(QObject* watched, QEvent* event) {
    const auto chip = std::find(chips_.begin(), chips_.end(), watched);
    if (chip == chips_.end()) return QFrame::eventFilter(watched, event);
    const int index = static_cast<int>(chip - chips_.begin());
    if (event->type() == QEvent::MouseButtonPress) {
        pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        pressedChip_ = index;
    } else if (event->type() == QEvent::MouseMove && pressedChip_ == index &&
               (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) &&
               (static_cast<QMouseEvent*>(event)->position().toPoint() - pressAt_).manhattanLength() >=
                   QApplication::startDragDistance()) {
        // Cleared first, so that one press starts no more than one drag.
        pressedChip_ = -1;
        // Copied before the drag runs: a drop on this panel calls OnDropped inside exec, and if
        // that leads to SetGroupedColumns, chip and index no longer fit the lists. For such a drop
        // OnDropped comes before OnGroupDragEnded.
        const int column = chipColumns_[index];
        auto* drag = new QDrag(*chip);
        drag->setMimeData(ColumnMimeData(column, kGroupColumnMime));
        if (OnGroupDragStarted) OnGroupDragStarted(column);
        const bool dropped = drag->exec(Qt::MoveAction) != Qt::IgnoreAction;
        if (OnGroupDragEnded) OnGroupDragEnded(column, dropped);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace koralind::app
