#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::engine {

// Small text routines of the engine. Text is UTF-8: where a routine speaks of characters or
// returns a position, it counts whole characters (positions from 1, 0 for "not found"); a byte that
// starts no valid sequence counts as one character of its own.

// Size in bytes of the character that starts at text[pos] (1 for a stray or truncated sequence,
// 0 at the end of the text).
size_t Utf8CharSize(std::string_view text, size_t pos);
// Number of characters in text.
size_t Utf8CharCount(std::string_view text);
// Byte offset of the character that follows the first count characters (the text's size when it
// has fewer).
size_t Utf8ByteOffset(std::string_view text, size_t count);

// Prepends character until text has length characters; a longer text comes back unchanged.
std::string PadLeft(std::string_view text, size_t length, char character);
// Appends character until text has length characters.
std::string PadRight(std::string_view text, size_t length, char character);
std::string RepeatText(std::string_view text, size_t count);
// The first and the last n characters.
std::string CopyFromLeft(std::string_view text, size_t n);
std::string CopyFromRight(std::string_view text, size_t n);
// Character position of the last occurrence of part in text; 0 when absent or part is empty.
size_t LastPos(std::string_view part, std::string_view text);

// Remove leading, trailing, or leading and then trailing repetitions of character (one UTF-8
// character, given as its bytes) from the zero-terminated text, in place. Return the new length.
// text without the leading and trailing blanks and control characters (bytes up to " "), as
// names of tables, fields, indexes and folders are compared and stored.
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

size_t TrimCharLeft(char* text, std::string_view character);
size_t TrimCharRight(char* text, std::string_view character);
size_t TrimChar(char* text, std::string_view character);

// Character position of the first occurrence of part in text; 0 when absent or part is empty.
size_t TextPos(std::string_view part, std::string_view text);
// Occurrences of part in text, each search going on after the end of the previous one; an empty
// part occurs nowhere.
size_t CountOccurrences(std::string_view part, std::string_view text);
// Size in bytes of ReplaceAll's result.
size_t ReplacedLength(std::string_view part, std::string_view replacement, std::string_view text);
// text with every occurrence of part (left to right, not overlapping) replaced; an empty part, or
// a part equal to the replacement, leaves the text as it is.
std::string ReplaceAll(std::string_view part, std::string_view replacement, std::string_view text);

// Deletes every carriage return and every line feed.
std::string RemoveLineBreaks(std::string_view text);
// Reduces every run of double quotes to one, then every run of single quotes to one.
std::string CollapseQuotes(std::string_view text);

// Names start with "A".."Z", "a".."z", "_" or a byte 129..254 (every lead byte of a non-ASCII
// character) and go on over those, "0".."9" and the byte 128, which can continue a character
// ("\xC3\x80" is "À"), so a name never ends inside one.
bool IsIdentStartChar(char character);
bool IsIdentChar(char character);
inline bool IsDigit(char character) {
    return character >= '0' && character <= '9';
}

// Number of equal leading bytes of a and b, at most n.
size_t CommonPrefixLength(const std::uint8_t* a, const std::uint8_t* b, size_t n);
// Number of zero bytes counted backwards from end (the byte before end first), at most n.
size_t TrailingZeroCount(const std::uint8_t* end, size_t n);

// The negated value. A record buffer keeps the handle of an open BLOB value negated, so a negative
// first half of a BLOB reference means "open in this cursor"; negating again gives the handle back.
// The one value without a negation, INT32_MIN, is never a handle and comes back unchanged.
std::int32_t NegateValue(std::int32_t value);

}  // namespace koralind::engine
