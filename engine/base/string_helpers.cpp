/*
 * Text routines that measure in characters by stepping through the bytes with Utf8CharSize, then
 * cut or pad at the byte offset found. Searches match raw bytes and turn the byte offset of a hit
 * into a character position, with 0 left free to mean no match. The trim routines edit the
 * caller's buffer in place, while the other text-producing routines return new strings. Nothing
 * here keeps state between calls.
 */
#include "engine/base/string_helpers.h"

#include <cstring>

namespace koralind::engine {

namespace {

bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Judges by the lead byte alone. 0xC0, 0xC1, bytes above 0xF4 and stray continuation bytes start
// no valid sequence, so they fall through to 1.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// 1-based character position of the character that starts at byteOffset.
size_t CharPositionOf(std::string_view text, size_t byteOffset) {
    // For "éa", a match on "a" at byte 2 has one character before it, giving position 2.
    return Utf8CharCount(text.substr(0, byteOffset)) + 1;
}

std::string RemoveAllOf(std::string_view text, char removed) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != removed) result.push_back(c);
    return result;
}

std::string CollapseRuns(std::string_view text, char quote) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != quote || result.empty() || result.back() != quote) result.push_back(c);
    return result;
}

}  // namespace

size_t Utf8CharSize(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
    // A cut-off sequence yields 1, so "\xE2\x82" counts as two characters. The result is 0 only at
    // the end of the text, which is what lets the loops that add it to pos terminate.
    if (pos + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if (!IsContinuationByte(static_cast<unsigned char>(text[pos + i]))) return 1;
    return length;
}

size_t Utf8CharCount(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); pos += Utf8CharSize(text, pos)) ++count;
    return count;
}

size_t Utf8ByteOffset(std::string_view text, size_t count) {
    size_t pos = 0;
    for (; count > 0 && pos < text.size(); --count) pos += Utf8CharSize(text, pos);
    return pos;
}

std::string PadLeft(std::string_view text, size_t length, char character) {
    const size_t have = Utf8CharCount(text);
    // Returning here also keeps the unsigned length - have below from wrapping round.
    if (have >= length) return std::string(text);
    return std::string(length - have, character).append(text);
}

std::string PadRight(std::string_view text, size_t length, char character) {
    const size_t have = Utf8CharCount(text);
    std::string result(text);
    if (have < length) result.append(length - have, character);
    return result;
}

std::string RepeatText(std::string_view text, size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) result.append(text);
    return result;
}

std::string CopyFromLeft(std::string_view text, size_t n) {
    return std::string(text.substr(0, Utf8ByteOffset(text, n)));
}

std::string CopyFromRight(std::string_view text, size_t n) {
    const size_t count = Utf8CharCount(text);
    if (n >= count) return std::string(text);
    // Skips the characters in front of the wanted ones: for "añb" and n = 2 the count is 3, one
    // character is skipped, and "ñb" remains from byte 1.
    return std::string(text.substr(Utf8ByteOffset(text, count - n)));
}

size_t LastPos(std::string_view part, std::string_view text) {
    // rfind reports an empty part at the end of the text, which would otherwise come back as a
    // position.
    if (part.empty()) return 0;
    const size_t found = text.rfind(part);
    return found == std::string_view::npos ? 0 : CharPositionOf(text, found);
}

size_t TrimCharLeft(char* text, std::string_view character) {
    const size_t length = std::strlen(text);
    if (character.empty()) return length;
    size_t start = 0;
    while (std::string_view(text + start, length - start).starts_with(character))
        start += character.size();
    // The ranges can overlap, hence memmove; the extra byte carries the terminator along. For "
    // ab" and a blank, start is 2 and three bytes move.
    std::memmove(text, text + start, length - start + 1);
    return length - start;
}

size_t TrimCharRight(char* text, std::string_view character) {
    size_t length = std::strlen(text);
    // Every text ends with an empty string, so without this check the loop below would never
    // finish.
    if (character.empty()) return length;
    while (std::string_view(text, length).ends_with(character)) length -= character.size();
    text[length] = '\0';
    return length;
}

size_t TrimChar(char* text, std::string_view character) {
    // The new length can be dropped because TrimCharRight measures the shortened text again.
    TrimCharLeft(text, character);
    return TrimCharRight(text, character);
}

size_t TextPos(std::string_view part, std::string_view text) {
    if (part.empty()) return 0;
    const size_t found = text.find(part);
    return found == std::string_view::npos ? 0 : CharPositionOf(text, found);
}

size_t CountOccurrences(std::string_view part, std::string_view text) {
    // An empty part would match everywhere and never advance the search position.
    if (part.empty()) return 0;
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

size_t ReplacedLength(std::string_view part, std::string_view replacement, std::string_view text) {
    if (part.empty() || part == replacement) return text.size();
    const size_t count = CountOccurrences(part, text);
    // Matches do not overlap, so the subtraction cannot go below zero. Replacing "," by ", " in
    // "a,b,c" gives 5 - 2 + 4 = 7.
    return text.size() - count * part.size() + count * replacement.size();
}

std::string ReplaceAll(std::string_view part, std::string_view replacement, std::string_view text) {
    if (part.empty() || part == replacement) return std::string(text);
    std::string result;
    result.reserve(ReplacedLength(part, replacement, text));
    size_t from = 0;
    // from stays just behind the last match, so inserted replacement text is never searched again.
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, from)) {
        result.append(text.substr(from, at - from)).append(replacement);
        from = at + part.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string RemoveLineBreaks(std::string_view text) {
    return RemoveAllOf(RemoveAllOf(text, '\r'), '\n');
}

std::string CollapseQuotes(std::string_view text) {
    return CollapseRuns(CollapseRuns(text, '"'), '\'');
}

bool IsIdentStartChar(char character) {
    // Plain char may be signed, which would make bytes above 127 negative and fail the range
    // tests.
    const auto byte = static_cast<unsigned char>(character);
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_' ||
           (byte >= 129 && byte <= 254);
}

bool IsIdentChar(char character) {
    return IsIdentStartChar(character) || IsDigit(character) ||
           static_cast<unsigned char>(character) == 128;
}

size_t CommonPrefixLength(const std::uint8_t* a, const std::uint8_t* b, size_t n) {
    size_t count = 0;
    while (count < n && a[count] == b[count]) ++count;
    return count;
}

size_t TrailingZeroCount(const std::uint8_t* end, size_t n) {
    // The cast comes before the subtraction so that the index is a signed negative offset from
    // end; end itself is never read.
    size_t count = 0;
    while (count < n && end[-1 - static_cast<std::ptrdiff_t>(count)] == 0) ++count;
    return count;
}

std::int32_t NegateValue(std::int32_t value) {
    // Negating INT32_MIN overflows, which is undefined for signed integers.
    return value == INT32_MIN ? value : -value;
}

}  // namespace koralind::engine
