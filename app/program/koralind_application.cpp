/*
 * Sets the application's names, version and style, and catches exceptions at event delivery, so
 * that one thrown by a handler does not unwind through Qt's event loop.
 */
#include "app/program/koralind_application.h"

#include <exception>

#include "app/program/scroll_bar_style.h"
#include "collection/common/prompts.h"

namespace koralind::app {

TKoralindApplication::TKoralindApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Koralind"));
    setApplicationDisplayName(QStringLiteral("Koralind"));
    setApplicationVersion(QStringLiteral("1.2"));
    setDesktopFileName(QStringLiteral("koralind"));
    UseProgramStyle(*this);
}

bool TKoralindApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        collection::ShowMessage(error.what());
    } catch (...) {
        collection::ShowMessage("An unknown error occurred.");
    }
    // Reached after a caught exception; the event is reported as not handled.
    return false;
}

}  // namespace koralind::app
