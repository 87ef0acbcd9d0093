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

int PositiveNumber(std::string_view text) {
    text = Trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

}  // namespace

QRect KeepOnScreen(QRect window, const QRect& available) {
    if (available.isEmpty()) return window;
    window.setWidth(std::min(window.width(), available.width()));
    window.setHeight(std::min(window.height(), available.height()));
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
    const int width = std::clamp(available.width() * 4 / 5, 800, 1400);
    const int height = std::clamp(available.height() * 4 / 5, 600, 900);
    return {width, height};
}

int SidePanelWidth(int windowWidth) { return std::clamp(windowWidth / 4, 200, 320); }

std::pair<int, int> BrowserAndPagesHeights(int height) {
    constexpr int kLeast = 120;
    if (height < 2 * kLeast) return {height / 2, height - height / 2};
    const int browser = std::clamp(height * 2 / 5, kLeast, height - kLeast);
    return {browser, height - browser};
}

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
