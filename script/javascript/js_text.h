#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace koralind::script::javascript {

// Texts cross between our UTF-8 and duktape's internal form, CESU-8: JavaScript strings are
// sequences of UTF-16 code units, so a character outside the Basic Multilingual Plane is a
// surrogate pair there, each half encoded on its own in three bytes.

// UTF-8 to CESU-8: four-byte sequences become surrogate pairs; everything else stays as it is.
std::string ToDukText(std::string_view utf8);
// CESU-8 to UTF-8: a surrogate pair becomes one four-byte sequence, a lone surrogate U+FFFD.
std::string FromDukText(std::string_view cesu8);

// Hashes texts of either kind, so that tables keyed by std::string are searched with a
// std::string_view of duktape's text without making a string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

}  // namespace koralind::script::javascript
