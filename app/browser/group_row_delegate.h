#pragma once

#include <QStyledItemDelegate>

class QTableView;

namespace koralind::app {

// Paints a group row's caption as one line across the row from its first column: each cell
// paints the part of the caption that falls inside it, so the caption reads whole whatever
// order the cells are painted in. Record rows paint as usual.
class TGroupRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGroupRowDelegate(QTableView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTableView& view_;
};

}  // namespace koralind::app
