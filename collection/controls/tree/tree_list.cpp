/*
 * Shows tree nodes as rows of cells cut from one text per node, under a separately painted header.
 * TTreeList holds the columns, images and separator; the delegate, the view and the header keep a
 * reference to it and read that state again at each paint, so a setter only has to store a value
 * and ask for a repaint or new layout. The Qt tree has one real column, as wide as all cell
 * columns together, which is what makes sideways scrolling work. Its scroll position is the shared
 * offset: painting subtracts it, and header mouse handling adds it back.
 */
#include "collection/controls/tree/tree_list.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "collection/controls/tree/tree_list_layout.h"

namespace koralind::collection {
namespace {

// Reach in pixels to either side of a border: one at x = 50 is grabbed from 47 to 53.
constexpr int kBorderGrip = 3;
// Where a node keeps its image index (the text is column 0's display role).
constexpr int kImageIndexRole = Qt::UserRole + 0x7100;

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// Paints a node's cells in the columns; the view itself draws no text of its own.
class TCellDelegate : public QStyledItemDelegate {
public:
    // The list is passed as QObject parent because setItemDelegate takes no ownership; the
    // delegate is deleted with the list.
    explicit TCellDelegate(TTreeList& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        TRowGeometry row;
        // The shift of a selected row moves only the first cell's start. Its right edge is
        // computed from TreeLeft, so later columns stay where they are.
        row.CellStart = option.rect.left() + (selected ? 4 : 0);
        // Viewport coordinates: the first column must end at the same x for every node, however
        // deep it is indented.
        row.TreeLeft = -list_.Tree().horizontalScrollBar()->value();
        // QRect::right() is the last pixel inside the rectangle, so one is added to get the
        // exclusive edge.
        row.RowRight = option.rect.right() + 1;
        row.Gap = CellGap(list_.ColumnLines());
        const QVariant imageIndex = index.data(kImageIndexRole);
        const QPixmap image = list_.ImageOf(imageIndex.isValid() ? imageIndex.toInt() : -1);
        // Without an image ImageWidth stays 0, and PlaceCells then reserves no room for one.
        if (!image.isNull()) {
            row.ImageWidth = list_.ImageWidth();
            for (const TColumnItem& column : list_.Columns()) row.ImageColumns.push_back(column.Image);
        }
        const std::string text = index.data(Qt::DisplayRole).toString().toStdString();
        const std::vector<TCellPlacement> cells =
            PlaceCells(text, list_.Separator(), list_.ColumnWidths(), row);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const TCellPlacement& cell = cells[i];
            if (cell.ImageLeft >= 0) {
                painter->drawPixmap(
                    cell.ImageLeft, option.rect.top() + (option.rect.height() - image.height()) / 2,
                    image);
            }
            // A column no wider than the gap leaves no room for text: 4 pixels with a gap of 4
            // gives Right equal to Left. The image was already handled above.
            if (cell.Right <= cell.Left) continue;
            // Text can hold more cells than there are columns; the extra ones have no column to
            // ask, so they take the list's font and left alignment.
            const bool inColumn = i < list_.Columns().size();
            const QFont font = inColumn ? list_.Columns()[i].Font : list_.font();
            const Qt::Alignment alignment = inColumn ? list_.Columns()[i].Alignment : Qt::AlignLeft;
            painter->setFont(font);
            const QRect box(cell.Left, option.rect.top(), cell.Right - cell.Left,
                            option.rect.height());
            const QString shown =
                QFontMetrics(font).elidedText(ToQt(cell.Text), Qt::ElideRight, box.width());
            painter->drawText(
                box, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        }
        if (selected && option.state.testFlag(QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            focus.palette = palette;
            list_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class supplies the width; the height is the list's setting, whatever the font
        // or the cell contents need.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_.ItemHeight());
        return size;
    }

private:
    TTreeList& list_;
};

// The tree itself: silver lines between the columns after it painted, and a press anywhere on a
// row selects that row.
class TTreeListView : public QTreeWidget {
public:
    TTreeListView(TTreeList& list, QWidget* parent) : QTreeWidget(parent), list_(list) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QTreeWidget::paintEvent(event);
        if (!list_.ColumnLines()) return;
        // An item view's paint events belong to its viewport, so the painter must be opened there
        // and not on the view itself.
        QPainter painter(viewport());
        painter.setPen(QColor(192, 192, 192));
        const int scroll = horizontalScrollBar()->value();
        for (const int x : ColumnLineXs(list_.ColumnWidths(), scroll)) {
            painter.drawLine(x, 0, x, viewport()->height());
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        QTreeWidget::mousePressEvent(event);
        if (event->button() != Qt::LeftButton) return;
        // itemAt goes by the row under the point, so a press in the indent counts too. Below the
        // last row it returns null and the base class's handling stands.
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
    }

    void scrollContentsBy(int dx, int dy) override {
        QTreeWidget::scrollContentsBy(dx, dy);
        // Cells, lines and titles are placed from the scroll position: a sideways move redraws
        // them all.
        if (dx != 0) {
            viewport()->update();
            // The header is a widget of its own and hears nothing of the view's scrolling unless
            // told here.
            list_.Header().update();
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        // The viewport width is the lower limit of the row width, so it has to be worked out
        // again.
        list_.FitRowWidth();
    }

private:
    TTreeList& list_;
};

}  // namespace

TTreeList::TTreeList(QWidget* parent) : QWidget(parent) {
    // Both children get this widget as parent and are deleted by Qt. The view reaches the header
    // through Header() when scrolled, so header_ must be set before that can happen.
    header_ = new TTLHeader(*this, this);
    tree_ = new TTreeListView(*this, this);
    tree_->setColumnCount(1);
    tree_->setHeaderHidden(true);
    tree_->setItemDelegate(new TCellDelegate(*this));
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setAllColumnsShowFocus(true);
    tree_->setUniformRowHeights(true);
    // A stretched last section would tie the only column to the view's width and override what
    // FitRowWidth sets.
    tree_->header()->setStretchLastSection(false);
    // Scroll values must be pixels, because the layout functions subtract them from pixel
    // positions.
    tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(tree_, 1);
    header_->setFixedHeight(headerHeight_);
    connect(header_, &TTLHeader::Clicked, this, &TTreeList::HeaderClicked);
    connect(header_, &TTLHeader::RightClicked, this, &TTreeList::HeaderRightClicked);
}

TTreeList::~TTreeList() = default;

void TTreeList::AddColumn(const QString& header, int width) {
    TColumnItem column;
    column.Header = header;
    column.Width = width;
    // The font is copied now; changing the list's font later does not reach columns already added.
    column.Font = font();
    columns_.push_back(std::move(column));
    ColumnsChanged();
}

void TTreeList::SetColumns(std::vector<TColumnItem> columns) {
    columns_ = std::move(columns);
    ColumnsChanged();
}

void TTreeList::ClearColumns() {
    columns_.clear();
    ColumnsChanged();
}

void TTreeList::SetColumnWidth(std::size_t index, int width) {
    // at() throws std::out_of_range for a bad index. The width is stored as given, without the
    // limits ResizeColumnByUser applies.
    columns_.at(index).Width = width;
    ColumnsChanged();
}

std::vector<int> TTreeList::ColumnWidths() const {
    std::vector<int> widths;
    widths.reserve(columns_.size());
    for (const TColumnItem& column : columns_) widths.push_back(column.Width);
    return widths;
}

void TTreeList::SetColumnLines(bool columnLines) {
    columnLines_ = columnLines;
    // The switch also changes the gap between cells, so the rows need repainting as well as the
    // lines; the column widths are unaffected.
    tree_->viewport()->update();
}

void TTreeList::SetSeparator(std::string separator) {
    separator_ = std::move(separator);
    // Node texts are not rewritten: the same texts are cut at the new separator from the next
    // paint on.
    tree_->viewport()->update();
}

void TTreeList::SetItemHeight(int height) {
    itemHeight_ = height;
    // A repaint would keep the old row heights; a new layout makes the view ask sizeHint again.
    tree_->doItemsLayout();
}

void TTreeList::SetHeaderHeight(int height) {
    headerHeight_ = height;
    header_->setFixedHeight(height);
}

void TTreeList::SetImages(std::vector<QPixmap> images) {
    // Indexes stored in nodes and columns are kept. Those now outside the list give a null pixmap
    // from ImageOf and draw nothing.
    images_ = std::move(images);
    header_->update();
    tree_->viewport()->update();
}

void TTreeList::SetImageIndex(QTreeWidgetItem& node, int index) {
    node.setData(0, kImageIndexRole, index);
}

int TTreeList::ImageIndex(const QTreeWidgetItem& node) {
    const QVariant index = node.data(0, kImageIndexRole);
    // toInt() on an unset value would give 0, which is the first image, so validity is tested
    // first.
    return index.isValid() ? index.toInt() : -1;
}

QPixmap TTreeList::ImageOf(int index) const {
    if (index < 0 || index >= static_cast<int>(images_.size())) return {};
    return images_[static_cast<std::size_t>(index)];
}

std::string TTreeList::GetCell(const QTreeWidgetItem* node, std::size_t index) const {
    if (node == nullptr) return {};
    // The qualified name is needed: the member GetCell hides the free function of the same name.
    return collection::GetCell(node->text(0).toStdString(), separator_, index);
}

void TTreeList::SetCell(QTreeWidgetItem* node, std::size_t index, const std::string& value) {
    if (node == nullptr) return;
    node->setText(0,
                  ToQt(collection::SetCell(node->text(0).toStdString(), separator_, index, value)));
}

void TTreeList::ResizeColumnByUser(std::size_t index, int width) {
    if (index >= columns_.size()) return;
    // With an indentation of 20 and images 16 wide, dragging to 10 gives 36.
    if (index == 0) width = ClampFirstColumnWidth(width, tree_->indentation(), ImageWidth());
    // Dragging a border left past the column's own start gives a negative width, which is stored
    // as 0.
    columns_[index].Width = std::max(width, 0);
    FitRowWidth();
    header_->update();
    tree_->viewport()->update();
}

int TTreeList::ScrollPosition() const {
    return tree_->horizontalScrollBar()->value();
}

void TTreeList::FitRowWidth() {
    int sum = 0;
    for (const TColumnItem& column : columns_) sum += column.Width;
    // Columns of 50 and 80 in a view of 100 give rows of 130, so 30 pixels can be scrolled; in a
    // view of 300 the rows are 300 wide.
    tree_->setColumnWidth(0, std::max(sum, tree_->viewport()->width()));
}

void TTreeList::ColumnsChanged() {
    FitRowWidth();
    header_->update();
    tree_->viewport()->update();
}

TTLHeader::TTLHeader(TTreeList& tree, QWidget* parent)
    : QWidget(parent), tree_(tree), color_(QApplication::palette().button().color()) {
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // change over a border.
    setMouseTracking(true);
}

void TTLHeader::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TTLHeader::SetFlat(bool flat) {
    flat_ = flat;
    update();
}

void TTLHeader::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font());
    painter.fillRect(rect(), color_);
    // The sections move with the rows when the tree scrolls sideways.
    const int scroll = tree_.ScrollPosition();
    painter.translate(-scroll, 0);
    const std::vector<TColumnItem>& columns = tree_.Columns();
    const std::vector<TSectionSpan> spans =
        HeaderSectionSpans(tree_.ColumnWidths(), width() + scroll);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const QRect section(spans[i].Left, 0, spans[i].Right - spans[i].Left, height());
        painter.fillRect(section, color_);
        QRect inner = section.adjusted(2, 2, -2, -2);
        const QPixmap image = tree_.ImageOf(columns[i].HeaderImage);
        if (!image.isNull()) {
            painter.drawPixmap(inner.left(), inner.top() + (inner.height() - image.height()) / 2,
                               image);
            inner.setLeft(inner.left() + image.width() + 2);
        }
        const QString title =
            painter.fontMetrics().elidedText(columns[i].Header, Qt::ElideRight, inner.width());
        painter.setPen(palette().buttonText().color());
        painter.drawText(
            inner, static_cast<int>(columns[i].HeaderAlign | Qt::AlignVCenter) | Qt::TextSingleLine,
            title);
        qDrawShadePanel(&painter, section, palette(), false, 1);
    }
    // The outer border belongs to the widget and must not move with the scrolled sections.
    painter.resetTransform();
    if (!flat_) qDrawShadePanel(&painter, rect(), palette(), true, 1);
}

int TTLHeader::BorderAt(int x) const {
    int right = 0;
    const std::vector<int> widths = tree_.ColumnWidths();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        right += widths[i];
        // The leftmost border in reach wins: with widths 50 and 4, x = 52 lies near both 50 and 54
        // and gives section 0.
        if (std::abs(x - right) <= kBorderGrip) return static_cast<int>(i);
    }
    return -1;
}

void TTLHeader::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()) + tree_.ScrollPosition();
    // A left press on a border starts a drag and reports no click. With resizing off, or with
    // another button, the same spot counts as part of a section.
    if (event->button() == Qt::LeftButton && tree_.AllowResize() && BorderAt(x) >= 0) {
        dragged_ = BorderAt(x);
        dragStartX_ = x;
        dragStartWidth_ = tree_.Columns()[static_cast<std::size_t>(dragged_)].Width;
        return;
    }
    const int section = HeaderSectionAt(tree_.ColumnWidths(), x);
    // Only a header without columns gives no section; right of the last column the last one is
    // reported.
    if (section < 0) return;
    if (event->button() == Qt::LeftButton) Q_EMIT Clicked(section);
    if (event->button() == Qt::RightButton) Q_EMIT RightClicked(section);
}

void TTLHeader::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()) + tree_.ScrollPosition();
    if (dragged_ >= 0) {
        // The width is taken from the start of the drag, not from the previous move, so steps cut
        // off by the minimum do not add up. Pressed at 49 on a column 50 wide and moved to 69, it
        // becomes 70.
        tree_.ResizeColumnByUser(static_cast<std::size_t>(dragged_),
                                 dragStartWidth_ + x - dragStartX_);
        return;
    }
    setCursor(tree_.AllowResize() && BorderAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TTLHeader::mouseReleaseEvent(QMouseEvent* /*event*/) {
    // Releasing any button ends the drag; the width was already applied during the moves.
    dragged_ = -1;
}

}  // namespace koralind::collection
