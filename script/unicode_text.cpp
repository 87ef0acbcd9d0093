/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and reads the first code point
 * of a UTF-8 text. Both directions work through a 32-bit code: surrogates are joined before
 * AppendUtf8 writes the bytes, and split again on the way back.
 */
#include "script/unicode_text.h"

#include <cstddef>
#include <cstdint>

namespace koralind::script {

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// The size of the code picks one to four bytes, six bits in each trailing byte: U+00E9 becomes C3
// A9 and U+20AC becomes E2 82 AC. Surrogate values take the three-byte branch.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t code = units[k];
        // Only a high surrogate followed by a low one is a pair: a unit after a lone high
        // surrogate is a character of its own, not swallowed into a wrong one.
        if (IsHighSurrogate(units[k]) && k + 1 < units.size() && IsLowSurrogate(units[k + 1])) {
            // For D83D DE00: 0x3D shifted by 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            ++k;
        }
        AppendUtf8(text, code);
    }
    return text;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string units;
    for (std::size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text would be read past it, so its lead byte
        // becomes a unit of its own.
        if (k + length > text.size()) length = 1;
        // The mask keeps the lead's payload bits: for length 3 it is 0x0F, so E2 gives 2.
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t j = 1; j < length; ++j) {
            code = (code << 6) | (static_cast<unsigned char>(text[k + j]) & 0x3Fu);
        }
        k += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

std::uint32_t FirstCodePoint(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || lead >= 0xF8 || length > text.size()) return lead;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        // Every trailing byte must have the form 10xxxxxx. For C3 followed by "(" the result is
        // 0xC3, the lead byte itself.
        if ((next & 0xC0) != 0x80) return lead;
        code = (code << 6) | (next & 0x3Fu);
    }
    return code;
}

}  // namespace koralind::script
