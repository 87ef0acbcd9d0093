#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace koralind::platform {

// The platform's conversion error: text that is not a number, date or time, a value out of range.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises EConvertError with "'text' is not a valid <what>", as in "'abc' is not a valid integer
// value".
[[noreturn]] void RaiseInvalidText(std::string_view text, std::string_view what);

}  // namespace koralind::platform
