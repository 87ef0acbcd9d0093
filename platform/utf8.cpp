#include "platform/utf8.h"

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

}  // namespace koralind::platform
