#pragma once

#include <QChar>
#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

namespace koralind::collection {

enum class TGSTabOrientation { toTop, toBottom };

// The geometry of a tab strip as pure functions of the control's size, its margins, its font's
// measures and its image list, so that it can be computed (and tested) without a window.
// Rectangles follow the platform's convention: left and top inside, right and bottom outside.

struct TTabStripGeometry {
    int ClientWidth = 0;
    int ClientHeight = 0;
    int TabHeight = 0;
    int LeftMargin = 5;
    int RightMargin = 5;
    TGSTabOrientation Orientation = TGSTabOrientation::toTop;
};

// The rectangle from left, top, right and bottom (right and bottom outside).
inline QRect RectLTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// The strip's height: the text height + 5, or the images' height when an image list is set and
// its images are higher; then + 3. imageHeight 0 stands for no image list.
int TabHeightFor(int textHeight, int imageHeight);
// The width a tab asks for: its caption's text width, both tab margins and 4 more, and the
// image's width when it shows one (imageWidth 0: no image).
int NaturalTabWidth(int textWidth, int tabMargin, int imageWidth);
// Whether a tab of that width is drawn (narrower ones are laid out, not drawn).
bool TabIsDrawn(int width, int tabMargin);

// The band of the tabs: the client's first (top strip) or last (bottom strip) TabHeight rows.
QRect TabStripRect(const TTabStripGeometry& geometry);
// Where the tabs lie: the band shrunk by 1 on every side, 3 more away from the page side's
// opposite edge, and LeftMargin in from the left.
QRect TabAreaRect(const TTabStripGeometry& geometry);
// The pixels available to the tabs: client width less both margins.
int AvailableTabWidth(const TTabStripGeometry& geometry);

// One width per tab for tabs asking for natural widths in available pixels. Tabs that fit in an
// equal share keep their width and free the rest of their share for the others; the others share
// what is left equally, the first (remainder - 1) of them one pixel wider. No widths when there
// are no tabs or fewer pixels than tabs.
std::vector<int> CalcTabWidths(const std::vector<int>& naturalWidths, int available);
// The tabs' rectangles, side by side from the area's left edge, each the area's full height.
std::vector<QRect> TabRects(const QRect& area, const std::vector<int>& widths);
// The tab whose rectangle holds point; -1 outside the area's rows or every tab.
int HitTestTabs(const QRect& area, const std::vector<int>& widths, QPoint point);

// The character after the first single "&" of caption ("&&" is a literal "&"); none when absent.
QChar AcceleratorOf(const std::string& caption);
// The first caption whose accelerator is key, without regard to case; -1 when none.
int FindAcceleratorTab(const std::vector<std::string>& captions, QChar key);

}  // namespace koralind::collection
