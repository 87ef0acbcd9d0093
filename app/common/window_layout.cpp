/*
 * Works out the geometry of windows, panels and bar items as plain integer arithmetic. No widget
 * is touched and no state is kept, so each result depends on the arguments alone.
 */
#include "app/common/window_layout.h"

#include <algorithm>
#include <charconv>

namespace koralind::app {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Answers 0 for whatever is not a whole positive number: "64px", "-5", an empty text or a value
// too large for int.
int PositiveNumber(std::string_view text) {
    text = Trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

}  // namespace

QRect KeepOnScreen(QRect window, const QRect& available) {
    if (available.isEmpty()) return window;
    // Shrinking comes before placing: it keeps the upper bound of each clamp below from falling
    // under the lower one, which std::clamp does not allow.
    window.setWidth(std::min(window.width(), available.width()));
    window.setHeight(std::min(window.height(), available.height()));
    // QRect::right() is x + width - 1, hence the + 1. On a screen from 0 to 1919, a window 800
    // wide may start at 1120 at most.
    const int left = std::clamp(window.x(), available.left(), available.right() + 1 - window.width());
    const int top = std::clamp(window.y(), available.top(), available.bottom() + 1 - window.height());
    window.moveTo(left, top);
    return window;
}

QRect CentredOn(const QRect& owner, const QSize& size) {
    return QRect(owner.x() + (owner.width() - size.width()) / 2,
                 owner.y() + (owner.height() - size.height()) / 2, size.width(), size.height());
}

QSize FirstMainWindowSize(const QSize& available) {
    // 1920 x 1080 gives 1536 x 864, limited to 1400 x 864. On a small screen the minimum wins, so
    // the result can be larger than available.
    const int width = std::clamp(available.width() * 4 / 5, 800, 1400);
    const int height = std::clamp(available.height() * 4 / 5, 600, 900);
    return {width, height};
}

int SidePanelWidth(int windowWidth) { return std::clamp(windowWidth / 4, 200, 320); }

std::pair<int, int> BrowserAndPagesHeights(int height) {
    constexpr int kLeast = 120;
    // Under 240 the clamp's bounds would cross, so the height is halved. From there on both parts
    // get at least 120: 250 gives 120 and 130, 500 gives 200 and 300.
    if (height < 2 * kLeast) return {height / 2, height - height / 2};
    const int browser = std::clamp(height * 2 / 5, kLeast, height - kLeast);
    return {browser, height - browser};
}

std::vector<QRect> WrapBarItems(const std::vector<TBarItem>& items, int width, int spacing) {
    // A stretch keeps its empty rectangle here, so places and items share their indexes.
    std::vector<QRect> places(items.size());
    // Stays set from line to line: lines after the one with the stretch are pushed right as a
    // whole.
    bool pastStretch = false;
    int top = 0;
    for (std::size_t first = 0; first < items.size();) {
        // The line takes items while they fit; where the stretch falls, the rest are pushed right.
        std::size_t end = first;
        int used = 0;
        int height = 0;
        for (; end < items.size(); ++end) {
            if (items[end].Stretch) continue;
            const int needed = used == 0 ? items[end].Size.width() : used + spacing + items[end].Size.width();
            // A line's first item is taken even when it is wider than the line; otherwise first
            // would not advance and the loop would not end.
            if (needed > width && used > 0) break;
            used = needed;
            height = std::max(height, items[end].Size.height());
        }
        const int push = std::max(0, width - used);
        int x = 0;
        for (std::size_t i = first; i < end; ++i) {
            if (items[i].Stretch) {
                pastStretch = true;
                continue;
            }
            const QSize size = items[i].Size;
            places[i] = QRect(QPoint(x + (pastStretch ? push : 0), top + (height - size.height()) / 2), size);
            x += size.width() + spacing;
        }
        top += height + spacing;
        first = end;
    }
    return places;
}

// Reads "width*height", with spaces allowed around either number. "96*72" gives 96 x 72; "96",
// "96*0" and "96*72*2" give the default 64 x 64.
QSize ThumbnailSize(std::string_view text) {
    const std::size_t star = text.find('*');
    if (star != std::string_view::npos) {
        const int width = PositiveNumber(text.substr(0, star));
        const int height = PositiveNumber(text.substr(star + 1));
        if (width > 0 && height > 0) return {width, height};
    }
    return {64, 64};
}

}  // namespace koralind::app
