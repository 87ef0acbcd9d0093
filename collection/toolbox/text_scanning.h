#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::collection::toolbox {

// Routines that walk a text the way a parser of replies and settings lines does. A "text
// position" is a place inside a text that ends at its first NUL; the routines that move it answer
// the rest of the text from the new place.

// Skips tabs, LFs, CRs and blanks, then takes characters, lower-cased, up to the first NUL, tab,
// blank, ":", ";" or "=" into token, and that character into delimiter (NUL at the end of the
// text). Answers the rest after the delimiter with following tabs, LFs, CRs and blanks skipped.
std::string GetToken(std::string_view position, std::string& token, char& delimiter);
// The rest of the text from its first character that is no tab, LF, CR or blank.
std::string stpblk(std::string_view position);
// After leading blanks, the value of the hexadecimal digits (either case) up to the first other
// character, wrapping at 32 bits; 0 when there are none.
std::int32_t htoi(std::string_view position);
// "0"-"9" give 0-9; any other character its code AND 15, plus 9 ("a"-"f", "A"-"F" give 10-15).
std::int32_t xdigit(char c);
bool isxdigit(char c);
// Whether the first count bytes of a and b are equal; bytes beyond the end of a text count as NUL,
// so a shorter text is never read past its end.
bool bytecompare(std::string_view a, std::string_view b, std::int32_t count);

// Replaces the first occurrence of find, then searches again from the start of the changed text,
// until find no longer occurs. False, and the text left alone, when find does not occur (an
// empty find never does) or when replacement holds find (it would never end).
bool FindRep(std::string& text, std::string_view find, std::string_view replacement);
// FindRep on a copy, which it answers.
std::string FindRep2(std::string_view text, std::string_view find, std::string_view replacement);

// URL form encoding of the bytes up to the first NUL: ASCII letters, digits and "!$()*-.@_" stay,
// a blank becomes "+", every other byte "%" and two upper-case hexadecimal digits.
std::string HTTPEncode(std::string_view text);

// The text up to its first NUL, as a routine that takes a text position sees it.
std::string_view UpToNul(std::string_view text);

}  // namespace koralind::collection::toolbox
