#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string_view>

namespace koralind::app {

// The largest side of a thumbnail box: a size text from the settings file cannot ask for more.
inline constexpr int kLargestThumbnailSide = 1024;

// The box of a size text ("64 * 64"), each side within 1 .. kLargestThumbnailSide.
QSize ThumbnailBox(std::string_view sizeText);

// A stored picture (JPEG bytes: the record's picture or its cached thumbnail) as a thumbnail:
// shrunk to fit the box keeping its aspect (never enlarged), centred on the window colour.
// Null for no bytes or bytes that do not decode. Safe on any thread.
QImage RenderThumbnail(const QByteArray& jpeg, QSize box);

// Image 0 of the view: a box of the window colour with "Blank" centred.
QImage BlankThumbnail(QSize box);

}  // namespace koralind::app
