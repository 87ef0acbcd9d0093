#pragma once

#include <string>
#include <string_view>

namespace koralind::collection {

// The bytes of standard Base64 text (RFC 2045 alphabet). Templates keep captions, scripts and
// pictures so, often in lines of 76 characters: every character outside the alphabet (line
// breaks, blanks) is skipped, the "=" pad ends the data and may be left out, and bits left over
// at the end that do not fill a byte are dropped.
std::string DecodeBase64Text(std::string_view text);

}  // namespace koralind::collection
