#pragma once

#include <QRect>
#include <QSize>

namespace koralind::collection {

// Where a picture of size picture is painted in a client area of size client. With stretch a
// picture wider or higher than the client shrinks to fit, keeping its aspect ratio (it never
// grows; sizes round to the nearest pixel, halves to even); without it the picture keeps its size.
// With center the rectangle is offset by half the free space (integer division).
QRect PictureRect(QSize picture, QSize client, bool stretch, bool center);

}  // namespace koralind::collection
