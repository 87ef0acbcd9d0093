#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koralind::engine {

// text with every character case-folded in full ("ß" becomes "ss", "ﬁ" becomes "fi"), so that
// texts that differ only in letter case become equal. Ill-formed bytes are kept as they are.
std::string FullCaseFold(std::string_view text);

// The first characters code points of text (all of it when it is shorter). Never splits a
// character; ill-formed bytes count one each.
std::string_view FirstCharacters(std::string_view text, std::size_t characters);

// Number of code points in text, ill-formed bytes counting one each.
std::size_t CharacterCount(std::string_view text);

}  // namespace koralind::engine
