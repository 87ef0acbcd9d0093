#pragma once

#include <string>
#include <string_view>

namespace koralind::online {

// bytes in Base64 (RFC 2045 alphabet, "=" padding) broken into lines of 76 characters joined by
// CR LF, with no line end after the last line; empty bytes give empty text. Readers skip the line
// breaks (collection/template/base64_text.h decodes it).
std::string Base64Lines(std::string_view bytes);

}  // namespace koralind::online
