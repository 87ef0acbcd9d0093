#pragma once

#include <functional>

class QDialog;

namespace koralind::app {

// Every modal window of the application is run through here, so that a test can answer it (tick
// a box, press OK) instead of a user. Without a handler the dialog runs its own event loop.
using TModalHandler = std::function<int(QDialog& dialog)>;
// Installs handler and answers the one it replaces; an empty one restores the default.
TModalHandler SetModalHandler(TModalHandler handler);
// The dialog's result (QDialog::Accepted or Rejected).
int ExecModal(QDialog& dialog);

}  // namespace koralind::app
