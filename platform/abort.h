#pragma once

#include <stdexcept>

namespace koralind::platform {

// The silent exception: it ends an operation without an error message ("Operation aborted").
// An application's exception handler passes it by.
class EAbort : public std::runtime_error {
public:
    EAbort();
};

[[noreturn]] void Abort();

}  // namespace koralind::platform
