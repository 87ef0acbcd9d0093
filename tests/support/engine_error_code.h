#pragma once

// The one way tests ask which engine error an action raised.

#include <functional>
#include <string>

#include "engine/base/engine_error.h"

namespace koralind::engine::test {

// The code of the engine error the action raises, 0 when it raises none; message, when given,
// receives the first error's message. Any other exception passes through.
inline int CodeOf(const std::function<void()>& action, std::string* message = nullptr) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        if (message != nullptr) *message = error.Errors(0).Message;
        return error.ErrorCode();
    }
    return 0;
}

}  // namespace koralind::engine::test
