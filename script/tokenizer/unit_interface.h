#pragma once

#include <string>
#include <string_view>

namespace koralind::script::tokenizer {

// The interface-only form of a Pascal unit (an ".int" file): the source up to its
// "implementation", then an empty implementation section and "end.". Scripts may use such a
// unit for its declarations without its code. Raises EParserError when the source has no
// "interface" section followed by "implementation".
std::string UnitInterfaceText(std::string_view unitSource);

}  // namespace koralind::script::tokenizer
