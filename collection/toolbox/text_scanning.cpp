/*
 * Scans texts byte by byte for tokens, hexadecimal numbers, replacements and URL encoding.
 * GetToken and stpblk cut the text at its first NUL, shorten a view from the front and copy what
 * is left, so GetToken's answer can be fed into the next call. FindRep and FindRep2 search the
 * whole text, NULs included. No state is kept between calls.
 */
#include "collection/toolbox/text_scanning.h"

#include <cstring>

namespace koralind::collection::toolbox {
namespace {

bool IsSpacing(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string_view SkipSpacing(std::string_view text) {
    while (!text.empty() && IsSpacing(text.front())) text.remove_prefix(1);
    return text;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string GetToken(std::string_view position, std::string& token, char& delimiter) {
    std::string_view rest = SkipSpacing(UpToNul(position));
    token.clear();
    // UpToNul has already cut off the NUL, which strchr would otherwise match as the end of its
    // own list. LF and CR are no delimiters, so inside a token they stay part of it.
    while (!rest.empty() && std::strchr("\t :;=", rest.front()) == nullptr) {
        token += Lower(rest.front());
        rest.remove_prefix(1);
    }
    delimiter = '\0';
    if (!rest.empty()) {
        // From "Name = x" the token is "name" and the delimiter is the blank; "= x" is answered,
        // so the next call gives an empty token with "=".
        delimiter = rest.front();
        rest.remove_prefix(1);
    }
    return std::string(SkipSpacing(rest));
}

std::string stpblk(std::string_view position) {
    return std::string(SkipSpacing(UpToNul(position)));
}

std::int32_t htoi(std::string_view position) {
    std::string_view text = UpToNul(position);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // Unsigned, so that more than eight digits wrap instead of overflowing a signed value;
    // "FFFFFFFF" comes out as -1.
    std::uint32_t value = 0;
    for (; !text.empty() && isxdigit(text.front()); text.remove_prefix(1)) {
        value = value * 16 + static_cast<std::uint32_t>(xdigit(text.front()));
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t xdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The low four bits of "a" (0x61) and "A" (0x41) are both 1, so both give 10.
    return (static_cast<unsigned char>(c) & 15) + 9;
}

bool isxdigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool bytecompare(std::string_view a, std::string_view b, std::int32_t count) {
    a = UpToNul(a);
    b = UpToNul(b);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Past both ends the remaining bytes would all compare as NUL, so a large count ends
        // early.
        if (index >= a.size() && index >= b.size()) return true;
        const char left = index < a.size() ? a[index] : '\0';
        const char right = index < b.size() ? b[index] : '\0';
        if (left != right) return false;
    }
    return true;
}

bool FindRep(std::string& text, std::string_view find, std::string_view replacement) {
    if (find.empty() || replacement.find(find) != std::string_view::npos) return false;
    std::size_t at = text.find(find);
    if (at == std::string::npos) return false;
    // Starting over also catches matches that a replacement creates: in "aab", "ab" to "b" gives
    // "ab" and then "b".
    do {
        text.replace(at, find.size(), replacement);
    } while ((at = text.find(find)) != std::string::npos);
    return true;
}

std::string FindRep2(std::string_view text, std::string_view find, std::string_view replacement) {
    std::string copy(text);
    FindRep(copy, find, replacement);
    return copy;
}

std::string HTTPEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : UpToNul(text)) {
        // Unsigned, because a negative char shifted right would index before kHex; byte 0xE9 gives
        // "%E9".
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z') || std::strchr("!$()*-.@_", c) != nullptr;
        if (kept) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace koralind::collection::toolbox
