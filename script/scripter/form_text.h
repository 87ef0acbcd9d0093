#pragma once

#include <string>

namespace koralind::script {

// How the text form of form files writes a string: quoted runs with '' for a quote, control
// characters as #nn, the pieces joined without blanks ('a'#13#10'b'); the empty string as ''.
std::string FormQuoted(const std::string& value);
// How it writes a float: the shortest text that reads back the same, always with a point or an
// exponent so that it reads back as a float.
std::string FormNumber(double value);
// Binary data as lines of hexadecimal digits between braces, indented by indent blanks.
std::string FormBinary(const std::string& bytes, int indent);

}  // namespace koralind::script
