/*
 * Compares UTF-8 names by walking both texts one case-folded code point at a time. CompareText and
 * StartsText keep a separate byte position for each text and let NextFolded advance it.
 * Identifiers are checked byte by byte instead, since only ASCII is allowed there.
 */
#include "platform/text_compare.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace koralind::platform {
namespace {

// The next code point of text at pos, case-folded; an ill-formed byte stands for itself.
std::int32_t NextFolded(std::string_view text, std::int32_t& pos) {
    // pos must be below text.size(), which the callers' loops check: U8_NEXT reads a byte first,
    // then moves pos past it.
    const std::int32_t start = pos;
    UChar32 c = 0;
    U8_NEXT(text.data(), pos, static_cast<std::int32_t>(text.size()), c);
    if (c < 0) return static_cast<unsigned char>(text[start]);
    return static_cast<std::int32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
    std::int32_t pa = 0;
    std::int32_t pb = 0;
    const auto na = static_cast<std::int32_t>(a.size());
    const auto nb = static_cast<std::int32_t>(b.size());
    while (pa < na && pb < nb) {
        const std::int32_t ca = NextFolded(a, pa);
        const std::int32_t cb = NextFolded(b, pb);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // The common part is equal, so the text with characters left sorts last: "abc" against "AB"
    // gives 1.
    if (pa < na) return 1;
    if (pb < nb) return -1;
    return 0;
}

bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view text) {
    std::int32_t pp = 0;
    std::int32_t pt = 0;
    const auto np = static_cast<std::int32_t>(prefix.size());
    const auto nt = static_cast<std::int32_t>(text.size());
    // Byte lengths cannot settle this early: the Kelvin sign takes three bytes but folds to "k",
    // so it is a prefix of "key".
    while (pp < np) {
        if (pt >= nt) return false;
        if (NextFolded(prefix, pp) != NextFolded(text, pt)) return false;
    }
    return true;
}

bool IsValidIdent(std::string_view text) {
    if (text.empty() || !(IsAsciiLetter(text[0]) || text[0] == '_')) return false;
    for (char c : text) {
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace koralind::platform
