#pragma once

#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

namespace koralind::app {

// Frees large values on a thread of its own, one after another: a grid's hundred thousand
// records took the window tens of milliseconds to free when a filter replaced them. Waits for
// the values still being freed when it goes.
class TBackgroundRelease {
public:
    TBackgroundRelease() { pool_.setMaxThreadCount(1); }
    ~TBackgroundRelease() { pool_.waitForDone(); }
    TBackgroundRelease(const TBackgroundRelease&) = delete;
    TBackgroundRelease& operator=(const TBackgroundRelease&) = delete;

    template <class T>
    void Release(T&& value) {
        auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
        // Emptied there, so that whichever copy of the task goes last frees nothing here.
        pool_.start([held] { *held = std::decay_t<T>(); });
    }

private:
    QThreadPool pool_;
};

}  // namespace koralind::app
