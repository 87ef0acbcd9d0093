#pragma once

#include <QObject>

namespace koralind::app {

// Gives the forms of script units real windows: while it lives, a script's Show, Hide and
// ShowModal act on a dialog window of the form's caption and size, parented to the main window so
// it counts among the program's windows, and the forms scripts release are destroyed each time
// the event loop has nothing else to do.
class TScriptFormWindows : public QObject {
    Q_OBJECT
public:
    explicit TScriptFormWindows(QWidget* mainWindow);
    ~TScriptFormWindows() override;

private:
    class TWindows;
    TWindows* windows_;
};

}  // namespace koralind::app
