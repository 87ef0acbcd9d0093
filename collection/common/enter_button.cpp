/*
 * Strips the default and auto-default flags from every push button under the dialog before marking
 * the chosen one as default.
 */
#include "collection/common/enter_button.h"

#include <QDialog>
#include <QPushButton>

namespace koralind::collection {

void SetEnterButton(QDialog& dialog, QPushButton* button) {
    for (QPushButton* each : dialog.findChildren<QPushButton*>()) {
        each->setAutoDefault(false);
        each->setDefault(false);
    }
    if (button != nullptr) button->setDefault(true);
}

}  // namespace koralind::collection
