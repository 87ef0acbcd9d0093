#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace koralind::collection {

// A JPEG decoded straight to the size it will be shown at in a box: libjpeg-turbo's DCT scaling
// (1/8 .. 1) picks the smallest scale whose result still covers the picture's fit into the box
// (so what follows only shrinks), which spares most of the decoding of a large picture.
//
// Decoding is bounded: the size the file declares is checked against the image reader's
// allocation limit before any pixel memory is taken, progressive files with an absurd number of
// scans are refused, and the library's errors end inside the library, never unwinding our frames.
// Bytes that are not a JPEG image, or that break these bounds, give a null image; a damaged file
// whose header is sound decodes as far as its data goes.
QImage DecodeJpegCovering(const QByteArray& bytes, QSize box);

// The decoded size DecodeJpegCovering chooses for a picture of the given size in the box.
QSize JpegScaledSizeCovering(QSize picture, QSize box);

}  // namespace koralind::collection
