#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koralind::collection::toolbox {

// Words and items of a text: the pieces scripts and the program's own forms pick out of replies,
// lists and addresses. A blank is the character " ".

// The text before the first blank; the whole text when it has none (" x" gives "").
std::string firstword(std::string_view text);
// The text from the first blank on, that blank included; the whole text when it has none.
std::string stripfirstword(std::string_view text);
// The text from the first blank on, trimmed; empty when it has no blank.
std::string secondword(std::string_view text);
// The text after the first separator, trimmed; empty when the separator does not occur.
std::string secondwordsep(std::string_view text, std::string_view separator);
// The text before the first separator; empty when it does not occur.
std::string firstitem(std::string_view text, std::string_view separator);
// The pieces between separators, empty ones included; the rest after the last separator is an
// item unless it is empty ("a,,b," gives "a", "", "b"). An empty separator gives the whole text
// as the only item, none for an empty text.
std::vector<std::string> getlist(std::string_view text, std::string_view separator);
// The text after the first "@"; empty when there is none.
std::string PickDomainName(std::string_view text);
// The text after the last "/" and the last "\" (a file name out of a URL or a path).
std::string ExtractURLFileName(std::string_view text);

// Leading and trailing blanks and control characters taken off.
std::string_view Trim(std::string_view text);

}  // namespace koralind::collection::toolbox
