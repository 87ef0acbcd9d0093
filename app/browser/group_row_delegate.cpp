/*
 * Draws a group row's caption from the left edge of the first visible column, starting at the same
 * point for whichever cell is painted, so that the clipped parts join into one line.
 */
#include "app/browser/group_row_delegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include "app/browser/record_grid_model.h"

namespace koralind::app {

TGroupRowDelegate::TGroupRowDelegate(QTableView& view) : QStyledItemDelegate(&view), view_(view) {}

void TGroupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!index.data(TRecordGridModel::GroupRowRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, selected ? option.palette.highlight()
                                            : index.data(Qt::BackgroundRole).value<QBrush>());
    const QHeaderView& header = *view_.horizontalHeader();
    int left = option.rect.left();
    // Goes by the order on screen, as columns can be moved, and skips hidden ones, which have no
    // place to start from.
    for (int visual = 0; visual < header.count(); ++visual) {
        const int column = header.logicalIndex(visual);
        if (header.isSectionHidden(column)) continue;
        left = header.sectionViewportPosition(column);
        break;
    }
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    // Scrolled sideways, left is negative: at -150 in a viewport 800 wide the line starts at -146
    // and is 950 wide, so it still reaches the right edge.
    const QRect line(left + 4, option.rect.top(), view_.viewport()->width() - left, option.rect.height());
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(TRecordGridModel::GroupCaptionRole).toString());
    painter->restore();
}

}  // namespace koralind::app
