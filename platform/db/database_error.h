#pragma once

#include <stdexcept>
#include <string>

namespace koralind::platform::db {

// The dataset layer's error: a misuse of a dataset, field or component ("Field 'x' not found",
// "Invalid field size", ...). Engine failures derive from it so one handler catches both.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// Raises EDatabaseError with the given text.
[[noreturn]] void DatabaseError(const std::string& message);

}  // namespace koralind::platform::db
