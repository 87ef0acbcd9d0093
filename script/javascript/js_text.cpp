/*
 * Converts texts between UTF-8 and CESU-8 in one pass over the bytes. Each direction first looks
 * for lead bytes that could need work and returns a plain copy when there are none. Malformed
 * bytes that form no complete sequence are copied through one at a time, so bad input is not
 * reported as an error.
 */
#include "script/javascript/js_text.h"

#include <algorithm>
#include <cstdint>

#include "script/unicode_text.h"

namespace koralind::script::javascript {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The surrogate encoded at text[pos] in three bytes (ED A0..BF xx), or 0.
char32_t SurrogateAt(std::string_view text, std::size_t pos) {
    // This also covers a position at the end of the text, so FromDukText may ask for a second half
    // without checking.
    if (pos + 2 >= text.size()) return 0;
    auto b0 = static_cast<unsigned char>(text[pos]);
    auto b1 = static_cast<unsigned char>(text[pos + 1]);
    auto b2 = static_cast<unsigned char>(text[pos + 2]);
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || !IsContinuation(b2)) return 0;
    // ED A0 80 gives D800 and ED B0 80 gives DC00.
    return 0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
}

}  // namespace

std::string ToDukText(std::string_view utf8) {
    if (std::none_of(utf8.begin(), utf8.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xF0; })) {
        return std::string(utf8);
    }
    std::string out;
    // Four bytes become six, so the result is at most half as long again.
    out.reserve(utf8.size() + utf8.size() / 2);
    for (std::size_t pos = 0; pos < utf8.size();) {
        auto b0 = static_cast<unsigned char>(utf8[pos]);
        bool fourBytes = b0 >= 0xF0 && b0 <= 0xF4 && pos + 3 < utf8.size() &&
                         IsContinuation(utf8[pos + 1]) && IsContinuation(utf8[pos + 2]) &&
                         IsContinuation(utf8[pos + 3]);
        if (!fourBytes) {
            out += utf8[pos++];
            continue;
        }
        char32_t c = ((b0 & 0x07) << 18) | ((utf8[pos + 1] & 0x3F) << 12) |
                     ((utf8[pos + 2] & 0x3F) << 6) | (utf8[pos + 3] & 0x3F);
        pos += 4;
        // Overlong forms such as F0 80 80 80, and values past the Unicode range such as F4 90 80
        // 80 (0x110000), have no surrogate pair.
        if (c < 0x10000 || c > 0x10FFFF) {
            AppendUtf8(out, kReplacement);
            continue;
        }
        // U+1F600 leaves 0xF600, which splits into D83D and DE00.
        c -= 0x10000;
        AppendUtf8(out, 0xD800 | (c >> 10));
        AppendUtf8(out, 0xDC00 | (c & 0x3FF));
    }
    return out;
}

std::string FromDukText(std::string_view cesu8) {
    if (cesu8.find('\xED') == std::string_view::npos) return std::string(cesu8);
    std::string out;
    out.reserve(cesu8.size());
    for (std::size_t pos = 0; pos < cesu8.size();) {
        char32_t high = SurrogateAt(cesu8, pos);
        if (high == 0) {
            out += cesu8[pos++];
            continue;
        }
        // Only a high half looks for a partner. After two high halves in a row, the first is
        // replaced and the second is tried again on its own.
        char32_t low = high < 0xDC00 ? SurrogateAt(cesu8, pos + 3) : 0;
        if (low >= 0xDC00) {
            AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
            pos += 6;
        } else {
            AppendUtf8(out, kReplacement);
            pos += 3;
        }
    }
    return out;
}

}  // namespace koralind::script::javascript
