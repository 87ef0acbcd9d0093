#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "script/dispatch.h"
#include "script/script_error.h"

namespace koralind::script {

// Ending a running script from outside it: the host's interrupt, which may come from any thread,
// and the time limit of one call from the host into a script. Every language checks a stop flag
// of its own at backward jumps and calls (one relaxed atomic load) and keeps the cause beside it,
// so that the stopped run ends with an error that says why and the engine runs the next call.
enum class StopCause : std::uint8_t { None, Interrupted, TimeLimit };

// The description of the error a run stopped for cause ends with; its scode is kStopScode.
std::string StopMessage(StopCause cause);
inline constexpr HRESULT kStopScode = E_ABORT;

// The error of a stopped run, for a language that ends its run by throwing: its host reports it
// with kStopScode, not as an error of the script.
class EScriptStopped : public EScriptError {
public:
    explicit EScriptStopped(StopCause cause) : EScriptError(StopMessage(cause)) {}
};

// The time limit of every call from the host into a script, nested calls included in the
// outermost one's; zero, the default, sets none. A setting of the program, read when a call
// starts.
void SetScriptCallTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds ScriptCallTimeLimit();

// Watches one outermost call into a script: when it runs longer than the time limit, onExpiry
// runs once, on the watchdog's thread (it must only set the engine's stop flag). Once the
// destructor has returned, onExpiry does not run any more. Without a time limit it does nothing.
class CallTimeLimit {
public:
    explicit CallTimeLimit(std::function<void()> onExpiry);
    ~CallTimeLimit();
    CallTimeLimit(const CallTimeLimit&) = delete;
    CallTimeLimit& operator=(const CallTimeLimit&) = delete;

private:
    std::uint64_t id_ = 0;
};

// What a running script's engine keeps of a stop asked for from outside: the cause, set from any
// thread, read by the running one.
class StopRequest {
public:
    // The first cause stays until Clear.
    void Set(StopCause cause) noexcept {
        StopCause none = StopCause::None;
        cause_.compare_exchange_strong(none, cause);
    }
    StopCause Cause() const noexcept { return cause_.load(std::memory_order_relaxed); }
    void Clear() noexcept { cause_.store(StopCause::None); }

private:
    std::atomic<StopCause> cause_{StopCause::None};
};

}  // namespace koralind::script
