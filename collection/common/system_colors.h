#pragma once

#include <QColor>
#include <QPalette>

#include "collection/common/colors.h"

namespace koralind::collection {

// The colour to paint with: a colour of its own as it is, a system colour from palette, -1 as the
// window colour (the background of edits and lists), clNone transparent.
QColor ToQColor(TColor color, const QPalette& palette);
// The same with the application's palette.
QColor ToQColor(TColor color);
// The number of a colour of its own.
TColor FromQColor(const QColor& color);

}  // namespace koralind::collection
