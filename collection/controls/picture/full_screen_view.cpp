/*
 * Shows one picture at its own size on black over the primary screen until a mouse press ends the
 * dialog with the accepted result.
 */
#include "collection/controls/picture/full_screen_view.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace koralind::collection {

TFullScreenView::TFullScreenView(const QImage& picture, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), picture_(picture) {
    // There may be no screen to ask; the dialog then keeps its default geometry.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }
}

void TFullScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The offsets turn negative for a picture larger than the window, which then shows only its
    // middle part.
    painter.drawImage((width() - picture_.width()) / 2, (height() - picture_.height()) / 2,
                      picture_);
}

void TFullScreenView::mousePressEvent(QMouseEvent*) {
    accept();
}

}  // namespace koralind::collection
