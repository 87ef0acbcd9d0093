#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "collection/common/colors.h"
#include "platform/db/blob_fields.h"
#include "platform/stream.h"

namespace koralind::collection::toolbox {

// Pictures fitted into a box for previews, thumbnails and files: the picture is scaled down to
// fit (never enlarged), keeping its aspect, centred on a box filled with a colour (-1 the window
// colour), and the result written as a JPEG of quality 90. Without a picture (a missing or empty
// file, an empty BLOB) the result is the plain box.

// A picture that cannot be read as JPEG, a box smaller than one pixel, or a target that cannot
// be written.
class EPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a picture of the given size lies in the box: too wide, it takes the box's width and a
// height in proportion; then too high, the box's height and a width in proportion (each rounded
// half to even); then centred, each half of the space left truncated.
QRect FitPicture(QSize picture, QSize box);

// The box with the picture (none: a null image) drawn into it.
QImage FitIntoBox(const QImage& picture, QSize box, TColor color);

bool ResizeSaveImage(const std::string& source, const std::string& target, std::int32_t width,
                     std::int32_t height, TColor color);
bool ResizeSaveBlobJPEG(platform::db::TBlobField* field, const std::string& target,
                        std::int32_t width, std::int32_t height, TColor color);
// The same written into a stream at its position.
bool ResizeBlobJPEGToStream(platform::db::TBlobField* field, platform::TStream& stream,
                            std::int32_t width, std::int32_t height, TColor color);

}  // namespace koralind::collection::toolbox
