#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace koralind::platform {

// The application's handler of exceptions that an operation reports instead of passing on (an
// event handler that failed inside a filter, a notification after a BLOB write). The application
// installs one that shows a message box; tests install one that records. EAbort never reaches
// it.
using TExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs handler and returns the one it replaces; an empty handler restores the default, which
// writes the message to standard error.
TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler);
void ApplicationHandleException(std::exception_ptr exception);

// The message of a reported exception; unknown for one that carries none.
std::string ExceptionMessage(std::exception_ptr exception, std::string_view unknown);

// Runs the clean-up of a destructor, which must not let an exception leave: a failure goes to the
// application's handler instead of ending the process (and a handler that fails in turn is
// ignored, for the same reason).
template <typename CleanUp>
void RunCleanUp(CleanUp&& cleanUp) noexcept {
    try {
        std::forward<CleanUp>(cleanUp)();
    } catch (...) {
        try {
            ApplicationHandleException(std::current_exception());
        } catch (...) {
        }
    }
}

}  // namespace koralind::platform
