/*
 * Keeps the user's input from reaching the application's objects while a job on the same thread
 * still lets other events run. The constructor puts the object on the application as an event
 * filter and the destructor takes it off; in between, Poll runs the pending events through
 * eventFilter, which notes Escape in the caller's flag.
 */
#include "app/thumbnails/escape_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace koralind::app {
namespace {

// A shortcut reaches Qt as ShortcutOverride and Shortcut events too, so stopping KeyPress alone
// would still let a menu command run.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

TEscapeFilter::TEscapeFilter(bool& escPressed) : escPressed_(escPressed) {
    QCoreApplication::instance()->installEventFilter(this);
}

TEscapeFilter::~TEscapeFilter() {
    QCoreApplication::instance()->removeEventFilter(this);
}

// Nothing here clears the flag: after one Escape the answer stays true until the flag's owner
// resets it.
bool TEscapeFilter::Poll() {
    QCoreApplication::processEvents();
    return escPressed_;
}

bool TEscapeFilter::eventFilter(QObject*, QEvent* event) {
    // A window closed by the user waits for the job; one the program closes itself does not.
    if (event->type() == QEvent::Close) return event->spontaneous();
    if (!IsUserInput(event->type())) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        escPressed_ = true;
    }
    return true;
}

}  // namespace koralind::app
