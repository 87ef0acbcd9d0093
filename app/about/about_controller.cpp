/*
 * Owns the action that opens the about box. Each trigger builds a new box on the stack and
 * destroys it once RunDialog returns, so RunDialog must not keep the reference.
 */
#include "app/about/about_controller.h"

#include <QAction>
#include <QWidget>

#include "app/about/about_box.h"

namespace koralind::app::about {

TAboutController::TAboutController(QWidget* window)
    : QObject(window),
      window_(window),
      about_(new QAction(QStringLiteral("About Koralind"), this)) {
    RunDialog = [](TAboutBox& box) { box.exec(); };
    connect(about_, &QAction::triggered, this, &TAboutController::ShowAbout);
}

void TAboutController::ShowAbout() {
    TAboutBox box(window_);
    RunDialog(box);
}

}  // namespace koralind::app::about
