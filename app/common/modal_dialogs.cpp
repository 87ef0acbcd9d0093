/*
 * Keeps one handler for the whole process, which answers dialogs in place of their own event loop
 * while it is set.
 */
#include "app/common/modal_dialogs.h"

#include <QDialog>
#include <utility>

namespace koralind::app {
namespace {

TModalHandler& Handler() {
    static TModalHandler handler;
    return handler;
}

}  // namespace

TModalHandler SetModalHandler(TModalHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

int ExecModal(QDialog& dialog) {
    if (Handler()) return Handler()(dialog);
    return dialog.exec();
}

}  // namespace koralind::app
