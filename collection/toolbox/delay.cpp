#include "collection/toolbox/delay.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace koralind::collection::toolbox {

void Delay(std::int32_t milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // A timer may fire a little early; the loop waits out whatever is left.
    for (qint64 left = milliseconds; left > 0; left = milliseconds - clock.elapsed()) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace koralind::collection::toolbox
