#pragma once

#include <QIcon>
#include <QStyle>

namespace koralind::collection {

// A style's standard picture, made once for each style: asking the style anew read its picture
// files again for every edit box of an edit page. The icon shares the one made (a copy costs a
// reference count). For the window's thread.
QIcon StandardIcon(QStyle& style, QStyle::StandardPixmap which);

}  // namespace koralind::collection
