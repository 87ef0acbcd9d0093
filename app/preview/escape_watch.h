#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QWidget;

namespace koralind::app {

// Escape pressed in a window while a report's script runs. The script runs on the window's thread,
// which reads no key event until the script returns, so a thread of its own, with a connection to
// the X server of its own, asks for the window's key presses too (X gives them to every client
// that asks) and watches them while the watch lives, from a short while after it starts (most
// pages are done by then). onEscape runs on that thread, once. Where the program does not run on
// X11 (Wayland, offscreen) the watch does nothing.
class TEscapeKeyWatch {
public:
    TEscapeKeyWatch(QWidget& window, std::function<void()> onEscape);
    ~TEscapeKeyWatch();
    TEscapeKeyWatch(const TEscapeKeyWatch&) = delete;
    TEscapeKeyWatch& operator=(const TEscapeKeyWatch&) = delete;

private:
    void Watch();

    std::uint32_t window_ = 0;
    std::function<void()> onEscape_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace koralind::app
