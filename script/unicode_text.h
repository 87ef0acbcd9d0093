#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::script {

// Texts are UTF-8 here; stored forms and some engines hold UTF-16 units. Ill-formed input is kept
// rather than refused: an ill-formed UTF-8 byte stands for itself, one unit each, and a lone
// surrogate is written as it is (three bytes), so nothing a file holds is lost on the way.

void AppendUtf8(std::string& out, char32_t code);

// A surrogate pair is one character.
std::string Utf16ToUtf8(std::u16string_view units);

std::u16string Utf8ToUtf16(std::string_view text);

// The code point of the text's first character; 0 for the empty text. A byte that starts no
// complete character stands for itself.
std::uint32_t FirstCodePoint(std::string_view text);

}  // namespace koralind::script
