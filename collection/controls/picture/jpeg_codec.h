#pragma once

#include <QByteArray>
#include <QImage>

namespace koralind::collection {

// The stored form of a picture: the bytes of one JPEG file. Decoding goes through Qt's image
// reader and its allocation limit: bytes that are not a JPEG image, or that would need more memory
// than the limit, give a null image. Encoding writes quality 90, baseline (not progressive);
// transparent parts become white.
QImage DecodeJpeg(const QByteArray& bytes);
QByteArray EncodeJpeg(const QImage& image);

// A picture file as Qt's reader reads it (format by content), within the same limit; null when
// it cannot be read.
QImage ReadPictureFile(const QString& path);

// The bytes of a picture file of any format Qt reads (a template's glyph, background or icon),
// format by content, within the same limit; null when they are not a picture it can read.
QImage DecodePicture(const QByteArray& bytes);

}  // namespace koralind::collection
