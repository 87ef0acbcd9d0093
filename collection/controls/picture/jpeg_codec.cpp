/*
 * Converts between encoded picture bytes or files and QImage through Qt's readers and writers. The
 * three readers hand back whatever the reader gives, so failure reaches the caller as a null
 * image, without an error text. The encoder flattens the picture onto white before writing,
 * because JPEG has no alpha channel.
 */
#include "collection/controls/picture/jpeg_codec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace koralind::collection {

QImage DecodeJpeg(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

QByteArray EncodeJpeg(const QImage& image) {
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // writer reads it.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(false);
    writer.write(opaque);
    return bytes;
}

QImage ReadPictureFile(const QString& path) {
    QImageReader reader(path);
    // The content decides, so a file with a wrong or missing extension can still be read.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QImage DecodePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

}  // namespace koralind::collection
