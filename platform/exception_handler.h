#pragma once

#include <exception>
#include <functional>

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

}  // namespace koralind::platform
