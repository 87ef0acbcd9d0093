#include "collection/controls/picture/jpeg_scaled_decoder.h"

#include <turbojpeg.h>

#include <QImageReader>
#include <QtEndian>
#include <cstdint>
#include <memory>

#include "collection/controls/picture/picture_fit.h"

namespace koralind::collection {
namespace {

struct THandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TDecompressor = std::unique_ptr<void, THandleCloser>;

// The pixels a full decode of the declared size would take, against the reader's limit (in MB,
// 0 for none): libjpeg's own buffers grow with the full size whatever the output scale.
bool WithinAllocationLimit(int width, int height) {
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0) return true;
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4u;
    return bytes <= std::uint64_t(limitMb) * 1024u * 1024u;
}

// QImage::Format_RGB32 in memory, its unused byte 0xff as the library fills alpha.
constexpr TJPF kPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRA : TJPF_ARGB;

}  // namespace

QSize JpegScaledSizeCovering(QSize picture, QSize box) {
    const QSize fit = PictureRect(picture, box, true, false).size();
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    QSize best = picture;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num > factor.denom) continue;
        const QSize scaled(TJSCALED(picture.width(), factor), TJSCALED(picture.height(), factor));
        if (scaled.width() >= fit.width() && scaled.height() >= fit.height() &&
            scaled.width() * qint64(scaled.height()) < best.width() * qint64(best.height())) {
            best = scaled;
        }
    }
    return best;
}

QImage DecodeJpegCovering(const QByteArray& bytes, QSize box) {
    if (bytes.isEmpty() || box.width() < 1 || box.height() < 1) return {};
    const TDecompressor decompressor(tjInitDecompress());
    if (!decompressor) return {};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(decompressor.get(), data, size, &width, &height, &subsampling,
                            &colourspace) != 0 ||
        width < 1 || height < 1 || !WithinAllocationLimit(width, height)) {
        return {};
    }
    const QSize scaled = JpegScaledSizeCovering(QSize(width, height), box);
    QImage image(scaled, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const int result = tjDecompress2(decompressor.get(), data, size, image.bits(), scaled.width(),
                                     static_cast<int>(image.bytesPerLine()), scaled.height(),
                                     kPixelFormat, TJFLAG_LIMITSCANS);
    // A warning (damaged data after a sound header) still leaves a whole image.
    if (result != 0 && tjGetErrorCode(decompressor.get()) != TJERR_WARNING) return {};
    return image;
}

}  // namespace koralind::collection
