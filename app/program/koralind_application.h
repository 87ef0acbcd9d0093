#pragma once

#include <QApplication>

namespace koralind::app {

// The program's application object, titled "Koralind". It is the default handler of failures:
// an exception that escapes a command is shown in a message box and the program goes on.
class TKoralindApplication : public QApplication {
    Q_OBJECT
public:
    TKoralindApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace koralind::app
