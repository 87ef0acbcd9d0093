/*
 * Turns downloaded bytes into an image and shows an image as a clickable label. The two steps are
 * separate: the decoder throws on bytes it cannot read, and the widget takes an image already
 * decoded.
 */
#include "online/library/web_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>

#include "online/protocol/online_error.h"

namespace koralind::online {

TWebImage::TWebImage(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("WebImage"));
    setScaledContents(true);
    setCursor(Qt::PointingHandCursor);
}

// Keeps the image beside the pixmap, so that Picture() still gives the original pixels.
void TWebImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    setPixmap(QPixmap::fromImage(picture_));
}

void TWebImage::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label and released outside it is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

QImage DecodeDownloadedPicture(const QByteArray& bytes, const QString& address) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage picture = reader.read();
    // read() reports a failure as a null image, not as an exception.
    if (picture.isNull()) {
        throw EOnlineError("The picture at " + address.toStdString() +
                           " cannot be shown: " + reader.errorString().toStdString());
    }
    return picture;
}

}  // namespace koralind::online
