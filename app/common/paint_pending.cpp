#include "app/common/paint_pending.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace koralind::app {

void PaintPendingNow(QWidget& window) {
    // The widgets' paint manager asks for a paint of what is dirty by a posted update request to
    // the top-level window; serving it now paints that region alone.
    QCoreApplication::sendPostedEvents(window.window(), QEvent::UpdateRequest);
}

}  // namespace koralind::app
