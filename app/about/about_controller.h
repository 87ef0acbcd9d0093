#pragma once

#include <QObject>
#include <functional>

class QAction;
class QWidget;

namespace koralind::app::about {

class TAboutBox;

// The main window's Help, About Koralind: the about box, modally.
class TAboutController : public QObject {
    Q_OBJECT

public:
    explicit TAboutController(QWidget* window);

    QAction* AboutAction() const { return about_; }
    void ShowAbout();

    // Shows the box modally; tests work it without showing it.
    std::function<void(TAboutBox& box)> RunDialog;

private:
    QWidget* window_;
    QAction* about_;
};

}  // namespace koralind::app::about
