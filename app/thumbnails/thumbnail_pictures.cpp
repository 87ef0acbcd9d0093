/*
 * Makes the images the thumbnail view shows: a size text becomes a bounded box, and JPEG bytes are
 * decoded with that box in mind, then fitted into it on the window colour.
 */
#include "app/thumbnails/thumbnail_pictures.h"

#include <QPainter>
#include <algorithm>

#include "app/common/window_layout.h"
#include "collection/common/colors.h"
#include "collection/common/system_colors.h"
#include "collection/controls/picture/jpeg_scaled_decoder.h"
#include "collection/toolbox/picture_fitting.h"

namespace koralind::app {

// A parsed size of 2000 by 0 becomes 1024 by 1, so the box has an area whatever the text gave.
QSize ThumbnailBox(std::string_view sizeText) {
    const QSize size = ThumbnailSize(sizeText);
    return {std::clamp(size.width(), 1, kLargestThumbnailSide),
            std::clamp(size.height(), 1, kLargestThumbnailSide)};
}

QImage RenderThumbnail(const QByteArray& jpeg, QSize box) {
    const QImage picture = collection::DecodeJpegCovering(jpeg, box);
    // Bytes that do not decode end here, so callers can tell a failure from a picture by isNull.
    if (picture.isNull()) return {};
    return collection::toolbox::FitIntoBox(picture, box, collection::clWindow);
}

QImage BlankThumbnail(QSize box) {
    QImage blank(box, QImage::Format_RGB32);
    blank.fill(collection::ToQColor(collection::clWindow));
    QPainter painter(&blank);
    painter.setPen(collection::ToQColor(collection::clWindowText));
    painter.drawText(blank.rect(), Qt::AlignCenter, QStringLiteral("Blank"));
    return blank;
}

}  // namespace koralind::app
