#pragma once

#include <functional>
#include <memory>

namespace koralind::app {

// The slideshow's clock, apart so that a test can step it.
class TSlideTimer {
public:
    virtual ~TSlideTimer() = default;
    // Calls tick every interval milliseconds until stopped.
    virtual void Start(int intervalMs, std::function<void()> tick) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
};

// The clock of the event loop.
std::unique_ptr<TSlideTimer> NewSlideTimer();

}  // namespace koralind::app
