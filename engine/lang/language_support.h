#pragma once

// Language-aware text work of the engine: comparisons, case mapping, character maps and the
// per-language format settings. Language 0 ("ANSI Standard") is plain byte order, English (USA)
// case mapping and the fixed format settings; every other language goes through ICU under the
// locale that the language table gives its id and sort id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/lang/format_settings_lock.h"
#include "engine/lang/language_table.h"
#include "platform/format_settings.h"

namespace koralind::engine {

using TLanguageSettings = platform::FormatSettings;
using TLanguageCharMap = std::array<std::uint8_t, 256>;

// sub × 1024 + primary, as a 16-bit language id.
constexpr std::uint16_t MakeLangID(std::uint8_t primary, std::uint8_t sub) {
    return static_cast<std::uint16_t>((sub << 10) | primary);
}
// sort × 65536 + language, as a 32-bit locale id.
constexpr std::uint32_t MakeLCID(std::uint16_t language, std::uint16_t sort) {
    return (static_cast<std::uint32_t>(sort) << 16) | language;
}
constexpr std::uint16_t LanguageOfLCID(std::uint32_t locale) {
    return static_cast<std::uint16_t>(locale & 0xFFFF);
}
constexpr std::uint16_t SortOfLCID(std::uint32_t locale) {
    return static_cast<std::uint16_t>(locale >> 16);
}

// Compares count unsigned bytes of a and b: -1, 0 or 1, the opposite sign when descending.
// A missing a answers 1 and a count of 0 answers 0; a missing b (with a present) answers -1.
int CompareBytes(const void* a, const void* b, std::size_t count, bool descending);

// One character against one (each view holds one UTF-8 character). Language 0 compares the
// bytes; any other language compares as CompareCharsIgnoreNonSpace. Used by the LIKE matcher.
int CompareCharsByLanguage(std::uint16_t language, std::uint16_t sort, std::string_view c1,
                           std::string_view c2);
// Collation of the locale ignoring accents but not letter case (ICU primary strength with the
// case level on): -1, 0 or 1.
int CompareCharsIgnoreNonSpace(std::uint32_t locale, std::string_view c1, std::string_view c2);
// Full collation of the locale (ICU tertiary strength): -1, 0 or 1. Orders the character maps.
int CompareCharsLocale(std::uint32_t locale, std::string_view c1, std::string_view c2);

// Compares two texts, each ending at its first zero byte or at the end of its view; a nonzero
// length compares only the first length bytes of each. Language 0 compares bytes (a proper
// prefix sorts first) and, when caseInsensitive, compares upper-cased copies; the callers'
// texts are never changed. Any other language collates ignoring accents, and also letter case
// when caseInsensitive. A case-insensitive prefix test (a nonzero length) cuts the case-folded
// text by characters; a prefix that is no UTF-8 text (cut inside a character) compares bytes,
// case-folded when caseInsensitive, in every language. Answers -1, 0 or 1 only: when ICU fails,
// the byte order answers.
int CompareStringsByLanguage(std::uint16_t language, std::uint16_t sort, std::string_view s1,
                             bool caseInsensitive, std::size_t length, std::string_view s2);

// Upper- or lower-cases source into dest (source.size() bytes; dest may be source.data()).
// Each character is mapped alone under the language's rules (English (USA) for language 0);
// a character whose mapped form has another byte length stays as it is, so the text keeps its
// byte length (Turkish "i" stays, since its capital "İ" takes two bytes). Ill-formed bytes are
// copied unchanged.
void UpperCaseByLanguage(std::uint16_t language, std::uint16_t sort, std::string_view source,
                         char* dest);
void LowerCaseByLanguage(std::uint16_t language, std::uint16_t sort, std::string_view source,
                         char* dest);
std::string UpperCaseByLanguage(std::uint16_t language, std::uint16_t sort,
                                std::string_view source);
std::string LowerCaseByLanguage(std::uint16_t language, std::uint16_t sort,
                                std::string_view source);

// The 256 byte values ordered by CompareCharsLocale, each taken as a one-byte UTF-8 text; ties
// keep byte order. Language 0 gives the identity. The cursor pads the string part of a key
// range's lower bound with entry 0 and its upper bound with entry 255, so:
// - Entry 0 is a completely ignorable control (0x00 under every ICU locale): a text padded with
//   it collates equal to the text itself, hence before or equal to every text it begins.
// - Entry 255 is a byte of 0x80..0xFF, which alone is ill-formed UTF-8. ICU collates every
//   ill-formed sequence as U+FFFD, which sorts above every assigned character, so a text padded
//   with it sorts after (or, against stored U+FFFD runs, equal to) every text with that prefix.
//   With ties in byte order it is 0xFF. The one exception is the noncharacter U+FFFF, which
//   CLDR places above U+FFFD on purpose: a text holding it there can fall past an upper bound.
// Built once per language and sort pair and cached for the life of the process.
void GetLanguageCharMap(std::uint16_t language, std::uint16_t sort, TLanguageCharMap& map);

// The format settings of a language: the fixed values (FormatSettings{}) for language 0, else
// ICU's locale data (Gregorian calendar, Latin digits) with the classic defaults where ICU has
// nothing. Date patterns are in the classic picture letters ("dd.mm.yyyy"); a two-digit year of
// a short date pattern is widened to four digits, so that a date written as text and read back
// keeps its century.
void GetLanguageSettings(std::uint16_t language, std::uint16_t sort, TLanguageSettings& settings);
// The same, built once per language and sort pair and kept for the life of the process: the
// settings a conversion under the language is given. The reference stays valid.
const TLanguageSettings& LanguageSettings(std::uint16_t language, std::uint16_t sort);

}  // namespace koralind::engine
