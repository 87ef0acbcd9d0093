/*
 * Lends the viewer to a borderless window for as long as that window lives. The constructor notes
 * the viewer's parent and its place in the layout, moves it into its own layout and filters its
 * events; the destructor undoes each step and puts it back. The viewer is only borrowed, so it
 * must outlive this window.
 */
#include "app/preview/full_screen_view.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace koralind::app {

// The initialisers read the viewer's parent and index before addWidget in the body reparents it;
// read later, they would name this window. An index of -1 stands for a home without a layout.
TFullScreenView::TFullScreenView(QTextBrowser& viewer, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint),
      viewer_(viewer),
      home_(viewer.parentWidget()),
      homeIndex_(home_ != nullptr && home_->layout() != nullptr ? home_->layout()->indexOf(&viewer)
                                                                : -1) {
    setObjectName(QStringLiteral("FullScreenForm"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                                ? parent->screen()
                                : QGuiApplication::primaryScreen();
    if (screen != nullptr) setGeometry(screen->geometry());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&viewer_);
    viewer_.show();
    viewer_.setFocus();
    viewer_.installEventFilter(this);
    // Qt delivers a scroll area's mouse events to its viewport and its key events to the widget
    // itself, so both are filtered.
    viewer_.viewport()->installEventFilter(this);
}

TFullScreenView::~TFullScreenView() {
    viewer_.removeEventFilter(this);
    viewer_.viewport()->removeEventFilter(this);
    layout()->removeWidget(&viewer_);
    // Without this the viewer would still be a child of this dialog, and QWidget's destructor
    // would delete it.
    viewer_.setParent(home_);
    if (home_ != nullptr) {
        if (auto* box = qobject_cast<QBoxLayout*>(home_->layout())) {
            box->insertWidget(homeIndex_, &viewer_);
        } else if (home_->layout() != nullptr) {
            home_->layout()->addWidget(&viewer_);
        }
    }
    viewer_.show();
}

bool TFullScreenView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && watched == &viewer_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace koralind::app
