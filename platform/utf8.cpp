#include "platform/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace koralind::platform {

namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[maxBytes] is the first byte left out; while it continues a character, that character
    // straddles the cut and is left out whole.
    size_t cut = maxBytes;
    while (cut > 0 && IsContinuationByte(static_cast<unsigned char>(text[cut]))) --cut;
    return cut;
}

std::int32_t NextCaseFoldedChar(std::string_view text, size_t& pos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const size_t start = pos;
    UChar32 c;
    U8_NEXT(bytes, pos, text.size(), c);
    if (c < 0) return -static_cast<UChar32>(bytes[start]) - 1;
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

}  // namespace koralind::platform
