/*
 * Filters the application's events while a script runs and turns Escape or a close of the window
 * into an interruption of the script. The constructor replaces the script time limit and the
 * destructor puts the earlier one back, so nested guards must end in reverse order.
 */
#include "app/common/script_run_guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "script/script_stop.h"
#include "script/scripter/scripter.h"

namespace koralind::app {

TScriptRunGuard::TScriptRunGuard(script::TQXScripter& scripter, QWidget& window,
                                 std::chrono::milliseconds budget)
    : scripter_(scripter), window_(window), previousBudget_(script::ScriptCallTimeLimit()) {
    script::SetScriptCallTimeLimit(budget);
    QCoreApplication::instance()->installEventFilter(this);
}

TScriptRunGuard::~TScriptRunGuard() {
    QCoreApplication::instance()->removeEventFilter(this);
    script::SetScriptCallTimeLimit(previousBudget_);
    // Queued, so the window closes from the event loop later and not inside this destructor.
    if (closeAsked_) QMetaObject::invokeMethod(&window_, "close", Qt::QueuedConnection);
}

bool TScriptRunGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        scripter_.InterruptScriptThread();
        return true;
    }
    if (event->type() == QEvent::Close && watched == &window_) {
        closeAsked_ = true;
        scripter_.InterruptScriptThread();
        // A close event starts out accepted, so swallowing it without this would still let the
        // window close.
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace koralind::app
