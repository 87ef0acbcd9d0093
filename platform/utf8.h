#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::platform {

// Length of the longest prefix of text that is at most maxBytes long and does not end inside a
// UTF-8 character. Stored sizes are byte sizes; cutting text to one never splits a character.
// Bytes of text that is no UTF-8 are cut where maxBytes falls, never dropped beyond it.
size_t Utf8PrefixLength(std::string_view text, size_t maxBytes);

// The number of characters in text: its bytes that do not continue a UTF-8 character. Counting
// the bytes is enough to bound a text of megabytes without converting it whole.
size_t Utf8CharacterCount(std::string_view text);

// The byte offset of text's character after its first count characters; text.size() when it has
// no more.
size_t Utf8OffsetAfterCharacters(std::string_view text, size_t count);

// Whether text is well-formed UTF-8: no stray, cut-short, overlong or surrogate byte sequences,
// nothing beyond U+10FFFF.
bool IsUtf8Text(std::string_view text);

// The case-folded code point at text[pos], advancing pos over it. An ill-formed byte stands for
// itself, negated so that it equals only the same byte. For comparing names without regard to
// case, character by character.
std::int32_t NextCaseFoldedChar(std::string_view text, size_t& pos);

// text cut to at most maxBytes at a character boundary.
inline std::string Utf8Prefix(std::string_view text, size_t maxBytes) {
    return std::string(text.substr(0, Utf8PrefixLength(text, maxBytes)));
}

}  // namespace koralind::platform
