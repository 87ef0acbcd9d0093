/*
 * Lays a bar's items out in lines that wrap when the width runs short. The size and geometry
 * methods get their rectangles from Places, which measures the shown items and has WrapBarItems
 * arrange them, so the height reported for a width agrees with what setGeometry lays out. The
 * layout owns the item wrappers, while the widgets inside them belong to the parent widget.
 * Changes to the item list end in invalidate, so that Qt asks for the sizes again.
 */
#include "app/common/wrapping_bar_layout.h"

#include <QWidget>
#include <algorithm>
#include <climits>

#include "app/common/window_layout.h"

namespace koralind::app {

TWrappingBarLayout::TWrappingBarLayout(QWidget* parent) : QLayout(parent) {}

TWrappingBarLayout::~TWrappingBarLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void TWrappingBarLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // Clamped after addChildWidget, which takes a widget already managed by a layout out of it and
    // so may change count(). With three items, -1 becomes 0 and 9 becomes 3.
    index = std::clamp(index, 0, count());
    items_.insert(items_.begin() + index, new QWidgetItem(widget));
    invalidate();
}

void TWrappingBarLayout::addStretch() {
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void TWrappingBarLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int TWrappingBarLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* TWrappingBarLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[index] : nullptr;
}

QLayoutItem* TWrappingBarLayout::takeAt(int index) {
    // Null for an index past the end is what stops Qt's usual takeAt(0) loops; an item that is
    // returned belongs to the caller.
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[index];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

int TWrappingBarLayout::Spacing() const {
    const int gap = spacing();
    return gap >= 0 ? gap : 6;
}

std::vector<std::pair<QLayoutItem*, QRect>> TWrappingBarLayout::Places(int width) const {
    std::vector<QLayoutItem*> shown;
    std::vector<TBarItem> bar;
    for (QLayoutItem* item : items_) {
        const bool stretch = item->spacerItem() != nullptr;
        // A spacer item reports itself empty, so stretches are exempted here; hidden widgets drop
        // out and leave no gap.
        if (item->isEmpty() && !stretch) continue;
        shown.push_back(item);
        bar.push_back({stretch ? QSize() : item->sizeHint(), stretch});
    }
    const std::vector<QRect> places = WrapBarItems(bar, width, Spacing());
    std::vector<std::pair<QLayoutItem*, QRect>> result;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!bar[i].Stretch) result.emplace_back(shown[i], places[i]);
    }
    return result;
}

QSize TWrappingBarLayout::sizeHint() const {
    QRect bounds;
    for (const auto& [item, place] : Places(INT_MAX / 2)) bounds |= place;
    const QMargins margins = contentsMargins();
    return bounds.size().grownBy(margins);
}

QSize TWrappingBarLayout::minimumSize() const {
    int widest = 0;
    // At width 0 the items stand alone on their lines, so the widest place is the widest item.
    for (const auto& [item, place] : Places(0)) widest = std::max(widest, place.width());
    const QMargins margins = contentsMargins();
    return QSize(widest + margins.left() + margins.right(), sizeHint().height());
}

Qt::Orientations TWrappingBarLayout::expandingDirections() const { return Qt::Horizontal; }

bool TWrappingBarLayout::hasHeightForWidth() const { return true; }

int TWrappingBarLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    int bottom = 0;
    for (const auto& [item, place] : Places(width - margins.left() - margins.right())) {
        // QRect::bottom() is top + height - 1: a place at y 30 that is 24 high has bottom 53 and
        // needs 54.
        bottom = std::max(bottom, place.bottom() + 1);
    }
    return bottom + margins.top() + margins.bottom();
}

void TWrappingBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inside = rect.marginsRemoved(contentsMargins());
    for (const auto& [item, place] : Places(inside.width())) {
        item->setGeometry(place.translated(inside.topLeft()));
    }
}

}  // namespace koralind::app
