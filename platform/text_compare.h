#pragma once

#include <string_view>

namespace koralind::platform {

// Comparisons of names (components, fields, indexes, properties) without regard to case, as the
// platform makes them: UTF-8 text compared by case-folded code points, so "Größe" and "GRÖSSE"
// differ but "Ä" and "ä" are the same. An invalid byte compares as itself.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Whether text begins with prefix, compared as CompareText does.
bool StartsText(std::string_view prefix, std::string_view text);

// An identifier of the platform's languages: a letter or "_" followed by letters, digits and
// "_" (ASCII only).
bool IsValidIdent(std::string_view text);

}  // namespace koralind::platform
