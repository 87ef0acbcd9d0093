#include "platform/exception_handler.h"

#include <iostream>
#include <mutex>
#include <utility>

#include "platform/abort.h"

namespace koralind::platform {
namespace {

void WriteToStandardError(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    } catch (...) {
        std::cerr << "Unknown exception\n";
    }
}

std::mutex& HandlerLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by HandlerLock.
TExceptionHandler& Handler() {
    static TExceptionHandler handler;
    return handler;
}

bool IsAbort(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler) {
    std::lock_guard guard(HandlerLock());
    return std::exchange(Handler(), std::move(handler));
}

void ApplicationHandleException(std::exception_ptr exception) {
    if (exception == nullptr || IsAbort(exception)) return;
    TExceptionHandler handler;
    {
        std::lock_guard guard(HandlerLock());
        handler = Handler();
    }
    if (handler) {
        handler(exception);
    } else {
        WriteToStandardError(exception);
    }
}

}  // namespace koralind::platform
