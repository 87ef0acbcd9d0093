#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace koralind::online::testing {

// The PNG file of a picture, as the fake service serves it.
inline QByteArray PngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

}  // namespace koralind::online::testing
