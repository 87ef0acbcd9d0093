/*
 * Computes the rectangle a picture is painted in, shrinking by width first and by height second,
 * and moving it to the middle last, once the final size is known.
 */
#include "collection/controls/picture/picture_fit.h"

#include <cmath>

namespace koralind::collection {
namespace {

// The default floating-point rounding: to the nearest, halves to even.
int RoundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace

QRect PictureRect(QSize picture, QSize client, bool stretch, bool center) {
    int width = picture.width();
    int height = picture.height();
    if (stretch) {
        // The height test uses the height already reduced here. A 400x300 picture in a 200x100
        // client becomes 200x150, then 133x100 (133.3 rounded); centred, its left edge is at 33,
        // from 67 / 2.
        if (width > client.width()) {
            height = RoundHalfEven(static_cast<double>(client.width()) / width * height);
            width = client.width();
        }
        if (height > client.height()) {
            width = RoundHalfEven(static_cast<double>(client.height()) / height * width);
            height = client.height();
        }
    }
    QRect rect(0, 0, width, height);
    if (center) rect.translate((client.width() - width) / 2, (client.height() - height) / 2);
    return rect;
}

}  // namespace koralind::collection
