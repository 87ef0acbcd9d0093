// Decoding a JPEG at the scale of the box it is shown in: the scale chosen, agreement with a full
// decode scaled down, and the refusals that keep a hostile file from taking memory.

#include "collection/controls/picture/jpeg_scaled_decoder.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cstdlib>

#include "collection/common/colors.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "collection/toolbox/picture_fitting.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

// A photograph-like picture: soft gradients and a few shapes.
QImage Scene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(30, 90, 200));
    sky.setColorAt(1, QColor(240, 200, 80));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(width * 0.7, height * 0.3, height * 0.25);
    sun.setColorAt(0, Qt::white);
    sun.setColorAt(1, QColor(255, 120, 0, 0));
    painter.fillRect(image.rect(), sun);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 110, 40));
    painter.drawEllipse(QRectF(width * 0.1, height * 0.55, width * 0.5, height * 0.6));
    return image;
}

// The largest difference of one colour channel between two pictures of the same size, and the
// mean over all channels.
struct TDifference {
    int Largest = 0;
    double Mean = 0;
};

TDifference Compare(const QImage& a, const QImage& b) {
    TDifference difference;
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                difference.Largest = std::max(difference.Largest, std::abs(d));
                sum += std::abs(d);
            }
        }
    }
    difference.Mean = double(sum) / (3.0 * a.width() * a.height());
    return difference;
}

class JpegScaledDecoderTest : public ::testing::Test {
protected:
    JpegScaledDecoderTest() { testing::EnsureApplication(); }
};

TEST_F(JpegScaledDecoderTest, TheSmallestScaleThatStillCoversThePicturesFitIsChosen) {
    struct Case {
        QSize Picture, Box, Decoded;
    };
    const Case cases[] = {
        {{1024, 768}, {64, 64}, {128, 96}},     // 1/8: its fit is 64 x 48
        {{1024, 768}, {160, 100}, {256, 192}},  // 1/4: 1/8 would be 128 wide, the fit 133
        {{1024, 768}, {512, 512}, {512, 384}},  // 1/2 covers exactly
        {{1024, 768}, {1024, 1024}, {1024, 768}},
        {{50, 40}, {200, 200}, {50, 40}},       // never decoded larger than the file
        {{1000, 500}, {160, 100}, {250, 125}},  // 2/8: 1/8 is 125 wide, the fit 160
        {{640, 480}, {96, 96}, {160, 120}},     // 2/8 = 1/4
        {{3000, 2000}, {64, 64}, {375, 250}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JpegScaledSizeCovering(c.Picture, c.Box), c.Decoded)
            << c.Picture.width() << "x" << c.Picture.height() << " in " << c.Box.width() << "x"
            << c.Box.height();
    }
}

TEST_F(JpegScaledDecoderTest, AScaledDecodeAgreesWithAFullDecodeScaledDown) {
    const QByteArray jpeg = EncodeJpeg(Scene(1024, 768));
    const QImage full = DecodeJpeg(jpeg);
    ASSERT_FALSE(full.isNull());
    for (const QSize box : {QSize(32, 32), QSize(64, 64), QSize(160, 100), QSize(512, 512)}) {
        const QImage scaled = DecodeJpegCovering(jpeg, box);
        ASSERT_EQ(scaled.size(), JpegScaledSizeCovering(full.size(), box));
        const QImage expected = toolbox::FitIntoBox(full, box, clWindow);
        const QImage actual = toolbox::FitIntoBox(scaled, box, clWindow);
        const TDifference difference = Compare(expected, actual);
        EXPECT_LE(difference.Largest, 24) << box.width() << "x" << box.height();
        EXPECT_LE(difference.Mean, 2.0) << box.width() << "x" << box.height();
    }
}

// A small JPEG whose frame header is rewritten to declare another size.
QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height) {
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST_F(JpegScaledDecoderTest, BytesThatAreNoSoundJpegGiveNoPictureAndTakeNoMemory) {
    const QByteArray good = EncodeJpeg(Scene(200, 150));
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a picture at all"),
        good.left(20),  // the header cut short
        QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(300, '\x55'),
        WithDeclaredSize(good, 60000, 60000),  // 14 GB of pixels announced
        WithDeclaredSize(good, 65535, 4096),
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_TRUE(DecodeJpegCovering(bytes, QSize(64, 64)).isNull()) << bytes.size();
    }
    EXPECT_TRUE(DecodeJpegCovering(good, QSize(0, 64)).isNull());
}

TEST_F(JpegScaledDecoderTest, AFileCutShortAfterItsHeaderStillDecodesAtItsSize) {
    const QByteArray good = EncodeJpeg(Scene(400, 300));
    const QImage image = DecodeJpegCovering(good.left(good.size() / 2), QSize(100, 100));
    EXPECT_EQ(image.size(), QSize(100, 75));
    EXPECT_EQ(qAlpha(image.pixel(50, 10)), 255);
}

}  // namespace
}  // namespace koralind::collection
