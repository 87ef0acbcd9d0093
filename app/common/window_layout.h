#pragma once

#include <QRect>
#include <QSize>
#include <string_view>
#include <utility>
#include <vector>

namespace koralind::app {

// The arithmetic of the windows' placement and proportions, apart from any widget.

// A window rectangle moved (and shrunk when larger) so that it lies within available; an empty
// available rectangle (no screen known) leaves it as it is.
QRect KeepOnScreen(QRect window, const QRect& available);
// A rectangle of size centred on owner (the busy window and dialogs on the main window).
QRect CentredOn(const QRect& owner, const QSize& size);
// The main window's first size on a screen of available size: most of the screen, never below
// 800 by 600 nor above 1400 by 900.
QSize FirstMainWindowSize(const QSize& available);
// The width of the left side panels for a main window of width: a quarter, from 200 to 320.
int SidePanelWidth(int windowWidth);
// The heights of the record browser (grid or thumbnails) and the pages below it for a right-hand
// area of height: two fifths for the browser, never less than 120 for either.
std::pair<int, int> BrowserAndPagesHeights(int height);
// The thumbnail size from its setting's text "<width> * <height>" (blanks optional); 64 by 64 for
// a text that names no positive size.
QSize ThumbnailSize(std::string_view text);

// One item of a bar that wraps onto more lines when narrow: its size, or a stretch, which sends the
// items after it to the right end of their lines.
struct TBarItem {
    QSize Size;
    bool Stretch = false;
};
// The places of a wrapping bar's items within width: items run left to right and start a new line
// when the next would pass the right edge (an item wider than the bar stands alone on its line);
// each is centred in its line's height; lines and items are spacing apart. A stretch's place is
// empty.
std::vector<QRect> WrapBarItems(const std::vector<TBarItem>& items, int width, int spacing);

// The main window's size of the caption bar's "800 by 600" button.
inline constexpr QSize kCompactWindowSize{800, 600};

}  // namespace koralind::app
