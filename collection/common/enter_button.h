#pragma once

class QDialog;
class QPushButton;

namespace koralind::collection {

// Qt lets Enter in a dialog press its default button, else the auto-default button that has the
// focus, else the first auto-default button, and every push button of a dialog is auto-default;
// a widget that answers Enter itself (a list's activation, a line edit's returnPressed) passes
// the key on to the dialog as well. So a dialog built without care presses whatever button comes
// first (removing an add-in) or answers one Enter twice. Called once the dialog's buttons exist,
// this makes button (or none, for nullptr) the only one Enter presses.
void SetEnterButton(QDialog& dialog, QPushButton* button);

}  // namespace koralind::collection
