#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koralind::app {

// The longest run of text between two tags that the report viewer lays out, in characters. A
// record's 10 MB memo written into a page as one paragraph kept the window busy for minutes: the
// viewer lays a paragraph out whole.
inline constexpr std::size_t kMaxShownTextRun = 20000;

// html (UTF-8) with every run of text between tags longer than maxRun characters cut to its first
// maxRun (never inside a character reference or a character's bytes) and followed by a note of
// how many characters are not shown. Tags and shorter texts are kept as they are. It works on the
// bytes, so that a page of megabytes is never converted whole for the viewer.
std::string BoundLongTexts(std::string_view html, std::size_t maxRun = kMaxShownTextRun);

}  // namespace koralind::app
