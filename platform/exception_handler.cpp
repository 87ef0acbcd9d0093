/*
 * Reports exceptions to one process-wide handler, or to standard error when none is installed. The
 * handler sits in a slot guarded by a mutex; reporting drops null and EAbort, copies the handler
 * under the lock and calls it afterwards.
 */
#include "platform/exception_handler.h"

#include <iostream>
#include <utility>

#include "platform/abort.h"
#include "platform/mutex.h"

namespace koralind::platform {
namespace {

void WriteToStandardError(std::exception_ptr exception) {
    std::cerr << ExceptionMessage(exception, "Unknown exception") << '\n';
}

struct HandlerSlot {
    Mutex Lock;
    TExceptionHandler Handler GUARDED_BY(Lock);
};

HandlerSlot& TheHandler() {
    static HandlerSlot slot;
    return slot;
}

// An exception_ptr does not expose its type, so it is rethrown and caught. It must not be null.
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

std::string ExceptionMessage(std::exception_ptr exception, std::string_view unknown) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return std::string(unknown);
    }
}

TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler handler) {
    HandlerSlot& slot = TheHandler();
    MutexLock guard(slot.Lock);
    return std::exchange(slot.Handler, std::move(handler));
}

void ApplicationHandleException(std::exception_ptr exception) {
    if (exception == nullptr || IsAbort(exception)) return;
    // Calling a copy outside the lock lets a handler install another one without deadlock, and a
    // replacement by another thread cannot destroy the function while it runs.
    TExceptionHandler handler;
    {
        HandlerSlot& slot = TheHandler();
        MutexLock guard(slot.Lock);
        handler = slot.Handler;
    }
    if (handler) {
        handler(exception);
    } else {
        WriteToStandardError(exception);
    }
}

}  // namespace koralind::platform
