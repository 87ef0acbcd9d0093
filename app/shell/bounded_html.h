#pragma once

#include <QString>

namespace koralind::app {

// The longest run of text between two tags that the report viewer lays out. A record's 10 MB
// memo written into a page as one paragraph kept the window busy for minutes: the viewer lays a
// paragraph out whole.
inline constexpr qsizetype kMaxShownTextRun = 20000;

// html with every run of text between tags longer than maxRun cut to its first maxRun
// characters (never inside a character reference) and followed by a note of how many characters
// are not shown. Tags and shorter texts are kept as they are.
QString BoundLongTexts(const QString& html, qsizetype maxRun = kMaxShownTextRun);

}  // namespace koralind::app
