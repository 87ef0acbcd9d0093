#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

namespace koralind::app {

// One record of a thumbnail build as the view takes it: read and decoded off the window's
// thread, made into an item on it.
struct TThumbnailRecord {
    std::int32_t ItemId = 0;
    QString Caption;
    // The record has a picture and the image list has room for its thumbnail.
    bool HasPicture = false;
    // The record has a picture, but the image list had no room left when it was read.
    bool Refused = false;
    // The thumbnail came from the record's cache rather than from its picture.
    bool FromCache = false;
    // Null when the picture does not decode.
    QImage Thumbnail;
};

}  // namespace koralind::app
