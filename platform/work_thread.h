#pragma once

#include <functional>
#include <thread>

namespace koralind::platform {

enum class TThreadPriority {
    // As the thread that starts it.
    Normal,
    // For work nobody waits on: the batch policy and the lowest nice value, taken as it starts.
    // Waking it never takes a core from a normal thread, nor does starting it for longer than a
    // switch.
    Background,
};

// A thread that runs one piece of work and is joined when the object ends; the work must not let
// an exception out, as with std::thread. The threads it starts take its policy and nice value.
class TWorkThread {
public:
    TWorkThread(std::function<void()> work, TThreadPriority priority);
    // Waits for the work.
    ~TWorkThread();
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

private:
    std::thread thread_;
};

}  // namespace koralind::platform
