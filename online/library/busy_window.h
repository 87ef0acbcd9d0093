#pragma once

#include <QDialog>

class QString;

namespace koralind::online {

// The busy window "Downloading" shown, with a text saying what is fetched, while a form waits for
// the service; shown and painted at once, closed when it goes.
class TBusyWindow : public QDialog {
public:
    TBusyWindow(const QString& text, QWidget* parent, int width = 0);
};

}  // namespace koralind::online
