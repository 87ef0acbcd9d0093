/*
 * A QTimer behind the slideshow's clock interface, its ticks coming from the event loop of the
 * thread that made it.
 */
#include "app/thumbnails/slide_timer.h"

#include <QTimer>

namespace koralind::app {
namespace {

class TQtSlideTimer : public TSlideTimer {
public:
    void Start(int intervalMs, std::function<void()> tick) override {
        // The previous tick is dropped first; otherwise a second Start would leave both called at
        // each timeout.
        QObject::disconnect(&timer_, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start(intervalMs);
    }
    void Stop() override { timer_.stop(); }
    bool Running() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<TSlideTimer> NewSlideTimer() {
    return std::make_unique<TQtSlideTimer>();
}

}  // namespace koralind::app
