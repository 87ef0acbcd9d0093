#pragma once

#include <QRect>
#include <QSize>
#include <string_view>
#include <utility>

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

// The main window's size of the caption bar's "800 by 600" button.
inline constexpr QSize kCompactWindowSize{800, 600};

}  // namespace koralind::app
