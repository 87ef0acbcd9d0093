#pragma once

#include <QColor>

#include "collection/common/colors.h"

namespace koralind::collection {

// The colour to paint with: a colour of its own as it is, a system colour from the application's
// palette, -1 as the window colour (the background of edits and lists), clNone transparent.
QColor ToQColor(TColor color);

}  // namespace koralind::collection
