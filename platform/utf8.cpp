#include "platform/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace koralind::platform {

namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the character a lead byte starts; 1 for any byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

}  // namespace

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[maxBytes] is the first byte left out. When it continues a character whose lead byte
    // lies at most three bytes before it, that character straddles the cut and is left out
    // whole. Continuation bytes that no lead byte begins belong to no character: they are cut
    // as bytes, so that a text that is no UTF-8 keeps its bytes for whoever checks it.
    size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 &&
           IsContinuationByte(static_cast<unsigned char>(text[start])))
        --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    if (start == maxBytes || IsContinuationByte(lead)) return maxBytes;
    return start + SequenceLength(lead) > maxBytes ? start : maxBytes;
}

size_t Utf8CharacterCount(std::string_view text) {
    size_t count = 0;
    for (const char byte : text) count += IsContinuationByte(static_cast<unsigned char>(byte)) ? 0 : 1;
    return count;
}

size_t Utf8OffsetAfterCharacters(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t offset = 0; offset < text.size(); ++offset) {
        if (!IsContinuationByte(static_cast<unsigned char>(text[offset])) && seen++ == count)
            return offset;
    }
    return text.size();
}

bool IsUtf8Text(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    int32_t position = 0;
    while (position < size) {
        UChar32 c;
        U8_NEXT(bytes, position, size, c);
        if (c < 0) return false;
    }
    return true;
}

std::int32_t NextCaseFoldedChar(std::string_view text, size_t& pos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // ASCII folds to itself but for the capitals: file names are mostly ASCII, and the engine
    // compares them on every file it opens.
    if (bytes[pos] < 0x80) {
        const std::uint8_t c = bytes[pos++];
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    }
    const size_t start = pos;
    UChar32 c;
    U8_NEXT(bytes, pos, text.size(), c);
    if (c < 0) return -static_cast<UChar32>(bytes[start]) - 1;
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

}  // namespace koralind::platform
