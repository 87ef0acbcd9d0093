/*
 * Computes a tab strip's layout from plain numbers, with no state between calls. Natural widths
 * and the available width go into CalcTabWidths, and its result, together with the area from
 * TabAreaRect, gives the rectangles used for hit testing. Accelerator lookup works on the captions
 * alone.
 */
#include "collection/controls/tabs/tab_layout.h"

#include <QString>
#include <algorithm>
#include <cstddef>

namespace koralind::collection {

// Text 13 high with images 16 high gives max(18, 16) + 3 = 21; images 20 high give 23.
int TabHeightFor(int textHeight, int imageHeight) {
    return std::max(textHeight + 5, imageHeight) + 3;
}

int NaturalTabWidth(int textWidth, int tabMargin, int imageWidth) {
    return textWidth + 2 * tabMargin + 4 + imageWidth;
}

bool TabIsDrawn(int width, int tabMargin) {
    // The limit equals the natural width of a tab with an empty caption and no image, 12 for a
    // margin of 4.
    return width >= 2 * tabMargin + 4;
}

QRect TabStripRect(const TTabStripGeometry& g) {
    if (g.Orientation == TGSTabOrientation::toTop) {
        return RectLTRB(0, 0, g.ClientWidth, std::min(g.TabHeight, g.ClientHeight));
    }
    return RectLTRB(0, std::max(g.ClientHeight - g.TabHeight, 0), g.ClientWidth, g.ClientHeight);
}

// A top strip 21 high gives rows 4 to 19. RightMargin plays no part here; it only reduces
// AvailableTabWidth.
QRect TabAreaRect(const TTabStripGeometry& g) {
    const QRect strip = TabStripRect(g);
    int left = strip.left() + 1 + g.LeftMargin;
    int top = strip.top() + 1;
    // Uses left plus width because QRect::right() is one less than the outside edge used here.
    const int right = strip.left() + strip.width() - 1;
    int bottom = strip.top() + strip.height() - 1;
    if (g.Orientation == TGSTabOrientation::toTop) {
        top += 3;
    } else {
        bottom -= 3;
    }
    return RectLTRB(left, top, right, bottom);
}

int AvailableTabWidth(const TTabStripGeometry& g) {
    return g.ClientWidth - g.LeftMargin - g.RightMargin;
}

// Widths 30, 100, 100 in 200 pixels start with a share of 66: the first tab keeps 30, and the
// remaining 170 give the others 85 each. Three tabs of 100 in 200 pixels get 67, 66 and 66.
std::vector<int> CalcTabWidths(const std::vector<int>& naturalWidths, int available) {
    const std::size_t count = naturalWidths.size();
    if (count == 0 || available < static_cast<int>(count)) return {};
    std::vector<int> widths(count, 0);
    std::vector<std::size_t> sharing(count);  // tabs still sharing, in tab order
    for (std::size_t i = 0; i < count; ++i) sharing[i] = i;

    int remaining = available;
    int share = 0;
    bool removed = true;
    // Each pass keeps its share fixed while remaining shrinks, so pixels freed by narrow tabs
    // count from the next pass on. The loop ends after a pass that settles no tab, when share
    // again matches the tabs left.
    while (!sharing.empty() && removed) {
        share = remaining / static_cast<int>(sharing.size());
        removed = false;
        // Runs backwards so that erasing entry k does not shift the entries still to be visited.
        for (std::size_t k = sharing.size(); k-- > 0;) {
            const std::size_t tab = sharing[k];
            if (naturalWidths[tab] <= share) {
                widths[tab] = naturalWidths[tab];
                remaining -= naturalWidths[tab];
                sharing.erase(sharing.begin() + static_cast<std::ptrdiff_t>(k));
                removed = true;
            }
        }
    }
    if (!sharing.empty() && share > 0) {
        // Only (remainder - 1) tabs get the spare pixels, so one pixel stays unused.
        const int wider = std::max(remaining % share - 1, 0);
        for (std::size_t k = 0; k < sharing.size(); ++k) {
            widths[sharing[k]] = share + (static_cast<int>(k) < wider ? 1 : 0);
        }
    }
    return widths;
}

std::vector<QRect> TabRects(const QRect& area, const std::vector<int>& widths) {
    std::vector<QRect> rects;
    rects.reserve(widths.size());
    int left = area.left();
    for (int width : widths) {
        rects.push_back(QRect(left, area.top(), width, area.height()));
        left += width;
    }
    return rects;
}

int HitTestTabs(const QRect& area, const std::vector<int>& widths, QPoint point) {
    if (point.y() < area.top() || point.y() >= area.top() + area.height()) return -1;
    const std::vector<QRect> rects = TabRects(area, widths);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point)) return static_cast<int>(i);
    }
    return -1;
}

QChar AcceleratorOf(const std::string& caption) {
    const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    // Stopping one short of the end keeps text[i + 1] valid and ignores a trailing "&". For "Save
    // && &Close" the pair is skipped as a whole and the result is "C".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1];
    }
    return {};
}

int FindAcceleratorTab(const std::vector<std::string>& captions, QChar key) {
    // Captions without an accelerator also yield a null character, so a null key must not be
    // compared with them.
    if (key.isNull()) return -1;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const QChar accelerator = AcceleratorOf(captions[i]);
        if (!accelerator.isNull() && accelerator.toCaseFolded() == key.toCaseFolded()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace koralind::collection
