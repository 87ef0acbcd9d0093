#pragma once

#include <QPixmap>
#include <string_view>

namespace koralind::collection {

// The button and placeholder pictures of the controls by resource name ("TOPEN", "NEWITEM",
// "LAUNCHURL", "TNOIMAGEA", ...): drawn here, 16 x 16 (the placeholder 32 x 32), on a
// transparent background. An unknown name gives an empty pixmap.
QPixmap Glyph(std::string_view name);

}  // namespace koralind::collection
