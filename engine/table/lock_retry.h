#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace koralind::engine {

// The user-level lock policy (record, table and semaphore locks): one attempt, then up to
// retryCount further attempts, each after a pause of waitMilliseconds. Every attempt is a
// non-blocking byte-range lock; the engine never waits inside the operating system. With the
// session defaults (15, 100 ms) a lock is tried 16 times over 1.5 seconds; with retryCount 0 it
// is tried once, without any pause.
struct TUserLockPolicy {
    std::uint8_t retryCount = 0;
    std::uint16_t waitMilliseconds = 0;

    template <class Attempt, class Pause>
    bool Try(Attempt attempt, Pause pause) const {
        if (attempt()) return true;
        for (int retry = 0; retry < retryCount; ++retry) {
            pause(waitMilliseconds);
            if (attempt()) return true;
        }
        return false;
    }

    template <class Attempt>
    bool Try(Attempt attempt) const {
        return Try(attempt, [](std::uint16_t milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        });
    }
};

}  // namespace koralind::engine
