#pragma once

#include <string>
#include <string_view>

namespace koralind::script {

// The binary form of the platform's form files ("TPF0", then the root component) turned into the
// text form that the form reader reads. Integers of every size, floats, currency, dates, strings
// of every kind, identifiers, True, False and nil are carried over; lists, sets, collections and
// binary data raise EScriptError "Unsupported value in binary form file", and a stream that ends
// early or holds an unknown value type "Invalid binary form file".
bool IsBinaryForm(std::string_view bytes);
std::string BinaryFormToText(std::string_view bytes);

}  // namespace koralind::script
