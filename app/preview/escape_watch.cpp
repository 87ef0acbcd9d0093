/*
 * Notices a press of Escape in an X11 window from a second thread with its own server connection,
 * so it works even while the window's thread handles no events. The constructor starts the thread;
 * Watch waits 300 ms, then looks for key presses every 50 ms until the first Escape or until the
 * destructor sets ending_ under mutex_ and joins. The callback runs on the watch thread, at most
 * once.
 */
#include "app/preview/escape_watch.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

namespace koralind::app {
namespace {

using namespace std::chrono_literals;

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// The server sends one flat array with keysyms_per_keycode entries for each key, starting at the
// lowest keycode. With first 8 and 7 entries per key, a match at index 10 gives 8 + 10 / 7 = 9.
std::optional<xcb_keycode_t> EscapeKeycode(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> mapping(
        xcb_get_keyboard_mapping_reply(connection,
                                       xcb_get_keyboard_mapping(connection, first, count), nullptr),
        &free);
    if (!mapping || mapping->keysyms_per_keycode == 0) return std::nullopt;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int k = 0; k < length; ++k) {
        if (keysyms[k] == kEscapeKeysym)
            return static_cast<xcb_keycode_t>(first + k / mapping->keysyms_per_keycode);
    }
    return std::nullopt;
}

// Whether the events that came hold a press of key.
bool KeyPressed(xcb_connection_t* connection, xcb_keycode_t key) {
    bool pressed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // The top bit only marks an event sent by another client, so 0x82 counts as a key press
        // just like 0x02.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t*>(event)->detail == key) {
            pressed = true;
        }
        free(event);
    }
    return pressed;
}

}  // namespace

TEscapeKeyWatch::TEscapeKeyWatch(QWidget& window, std::function<void()> onEscape)
    : onEscape_(std::move(onEscape)) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isVisible()) return;
    // Taken here because widgets may only be used on their own thread; Watch needs just the
    // number.
    window_ = static_cast<std::uint32_t>(window.window()->winId());
    thread_ = std::thread([this] { Watch(); });
}

TEscapeKeyWatch::~TEscapeKeyWatch() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    ended_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void TEscapeKeyWatch::Watch() {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, 300ms, [this] { return ending_; })) return;
    lock.unlock();
    // A connection of its own: the window's belongs to its thread.
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) return;
    const std::optional<xcb_keycode_t> escape = EscapeKeycode(connection.get());
    if (!escape) return;
    const std::uint32_t keyPresses = XCB_EVENT_MASK_KEY_PRESS;
    // X keeps an event mask for each client, so this leaves the window's own selection of events
    // as it is.
    xcb_change_window_attributes(connection.get(), window_, XCB_CW_EVENT_MASK, &keyPresses);
    xcb_flush(connection.get());
    lock.lock();
    while (!ended_.wait_for(lock, 50ms, [this] { return ending_; })) {
        lock.unlock();
        const bool pressed = KeyPressed(connection.get(), *escape);
        lock.lock();
        if (pressed && !ending_) {
            // Called with mutex_ held, so the destructor waits until it returns. The callback must
            // not destroy this watch, which would lock the same mutex again.
            onEscape_();
            return;
        }
    }
}

}  // namespace koralind::app
