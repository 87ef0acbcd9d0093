/*
 * Turns a JPEG from a file or a BLOB field into a picture of exactly the box's size and encodes it
 * as JPEG again. The three routines that save run the same chain: check the box, load the source,
 * place and draw it, encode it, then write the bytes to a file or stream. A null image travels
 * through the chain as "no picture" and ends as the plain box. Failures the helpers find are
 * thrown as EPictureError, so a routine that returns answers true.
 */
#include "collection/toolbox/picture_fitting.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include "collection/common/rounding.h"
#include "collection/common/system_colors.h"

namespace koralind::collection::toolbox {
namespace {

constexpr int kJpegQuality = 90;

QImage DecodeJpeg(const QByteArray& bytes, const std::string& origin) {
    QImage picture;
    if (!picture.loadFromData(bytes, "JPEG")) {
        throw EPictureError("Cannot read the JPEG picture " + origin);
    }
    return picture;
}

QImage PictureOfFile(const std::string& source) {
    QFile file(QString::fromStdString(source));
    // A missing or empty file counts as no picture, while a file with content that is not JPEG
    // throws in DecodeJpeg.
    if (!file.exists() || file.size() == 0) return {};
    if (!file.open(QIODevice::ReadOnly)) throw EPictureError("Cannot read the file " + source);
    return DecodeJpeg(file.readAll(), source);
}

QImage PictureOfField(const platform::db::TBlobField* field) {
    if (field == nullptr) throw EPictureError("No picture field given");
    const std::string bytes = field->AsString();
    if (bytes.empty()) return {};
    // The size is passed along because JPEG data holds zero bytes, at which a plain C string would
    // end.
    return DecodeJpeg(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                      "of the field " + field->FieldName());
}

QSize CheckedBox(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) {
        throw EPictureError("A picture box must be at least 1 x 1 pixels");
    }
    return QSize(width, height);
}

QByteArray EncodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is null when the box was too large to allocate; FitIntoBox hands that case on to
    // be reported here.
    if (image.isNull() || !image.save(&buffer, "JPEG", kJpegQuality)) {
        throw EPictureError("Cannot make a JPEG picture of " + std::to_string(image.width()) +
                            " x " + std::to_string(image.height()) + " pixels");
    }
    return bytes;
}

void WriteFile(const std::string& target, const QByteArray& bytes) {
    QFile file(QString::fromStdString(target));
    // QFile buffers what is written, so a full disk may show only at the flush. Left to the
    // destructor, that error would go unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw EPictureError("Cannot write the file " + target);
    }
}

}  // namespace

// A 400 x 300 picture in a 200 x 100 box first becomes 200 x 150, then 133 x 100, and lies at x =
// 33, y = 0. The second test must see the height already reduced by the first, or the picture
// would be shrunk by the wrong factor.
QRect FitPicture(QSize picture, QSize box) {
    int w = picture.width();
    int h = picture.height();
    if (box.width() < w) {
        h = RoundToInt(static_cast<double>(box.width()) / w * h);
        w = box.width();
    }
    if (box.height() < h) {
        w = RoundToInt(static_cast<double>(box.height()) / h * w);
        h = box.height();
    }
    return QRect((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

QImage FitIntoBox(const QImage& picture, QSize box, TColor color) {
    QImage result(box, QImage::Format_RGB32);
    if (result.isNull()) return result;
    result.fill(ToQColor(color));
    if (!picture.isNull()) {
        const QRect place = FitPicture(picture.size(), box);
        QPainter painter(&result);
        // The aspect is already settled in place, so the scaling may ignore it and hit that size
        // exactly.
        painter.drawImage(place.topLeft(), picture.scaled(place.size(), Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
    }
    return result;
}

bool ResizeSaveImage(const std::string& source, const std::string& target, std::int32_t width,
                     std::int32_t height, TColor color) {
    const QSize box = CheckedBox(width, height);
    // The whole JPEG is ready before WriteFile truncates the target, so an unreadable source
    // leaves an existing target as it was, and source and target may be the same file.
    WriteFile(target, EncodeJpeg(FitIntoBox(PictureOfFile(source), box, color)));
    return true;
}

bool ResizeSaveBlobJPEG(platform::db::TBlobField* field, const std::string& target,
                        std::int32_t width, std::int32_t height, TColor color) {
    const QSize box = CheckedBox(width, height);
    WriteFile(target, EncodeJpeg(FitIntoBox(PictureOfField(field), box, color)));
    return true;
}

bool ResizeBlobJPEGToStream(platform::db::TBlobField* field, platform::TStream& stream,
                            std::int32_t width, std::int32_t height, TColor color) {
    const QSize box = CheckedBox(width, height);
    const QByteArray bytes = EncodeJpeg(FitIntoBox(PictureOfField(field), box, color));
    stream.WriteBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

}  // namespace koralind::collection::toolbox
