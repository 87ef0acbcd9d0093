/*
 * Checks how a picture is scaled and centred in a box, first as plain arithmetic on sizes and then
 * through JPEG files on disk. The arithmetic tests call FitPicture directly and need no Qt
 * application. The file tests build small one-colour JPEGs in memory, write them to a scratch
 * folder, run ResizeSaveImage on them from C++ or from a script, and read single pixels of the
 * result. JPEG changes colours slightly, so those pixels are compared with a tolerance.
 */
#include "collection/toolbox/picture_fitting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPalette>
#include <filesystem>

#include "collection/toolbox/toolbox_bindings.h"
#include "platform/variant_convert.h"
#include "tests/collection/support/qt_application.h"
#include "tests/collection/support/script_languages.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection::toolbox {
namespace {

using engine::test::ScratchFolder;
using engine::test::WriteWholeFile;

TEST(PictureFitting, PicturesShrinkToTheBoxKeepTheirAspectAndAreCentred) {
    // A picture that fits keeps its size. 400x200 in a 100x100 box is narrowed to 100, its height
    // becomes 200 * 100 / 400 = 50, and the top is (100 - 50) / 2 = 25. 300x600 first becomes
    // 100x200 and then, still too high, 50x100 at left 25.
    struct Case {
        QSize picture, box;
        QRect placed;
    } const cases[] = {
        {{400, 200}, {100, 100}, {0, 25, 100, 50}},
        {{50, 20}, {100, 100}, {25, 40, 50, 20}},
        {{200, 400}, {100, 100}, {25, 0, 50, 100}},
        // Too wide and, once narrowed, still too high.
        {{300, 600}, {100, 100}, {25, 0, 50, 100}},
        // Narrowed to half the width, the heights 2.5 and 3.5 round to the even neighbour.
        {{4, 5}, {2, 10}, {0, 4, 2, 2}},  // 2.5 rounds to 2
        {{4, 7}, {2, 10}, {0, 3, 2, 4}},  // 3.5 rounds to 4
        {{101, 100}, {100, 100}, {0, 0, 100, 99}},
        // Odd space left: the half is truncated.
        {{10, 10}, {15, 15}, {2, 2, 10, 10}},
        {{10, 10}, {10, 10}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitPicture(c.picture, c.box), c.placed)
            << c.picture.width() << "x" << c.picture.height() << " into " << c.box.width() << "x"
            << c.box.height();
    }
}

QImage Solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The buffer writes straight into bytes and has to be open before save is called. The high quality
// keeps the colours within the limits of Near.
QByteArray Jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// Colours survive JPEG only approximately.
bool Near(QColor a, QColor b) {
    // Each channel may be off by at most 23 of 255.
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

class PictureFiles : public ::testing::Test {
protected:
    PictureFiles() { testing::EnsureApplication(); }
    ScratchFolder folder;
};

TEST_F(PictureFiles, AScriptFitsAJpegFileIntoABoxOfTheColourGiven) {
    const QByteArray red = Jpeg(Solid({400, 200}, Qt::red));
    // The size is passed along because JPEG data contains NUL bytes, at which a plain C string
    // would end.
    WriteWholeFile(folder / "wide.jpg", std::string(red.constData(), red.size()));
    RegisterCollectionToolbox();
    testing::ScriptLanguages scripts;
    // 0x00FF0000 is blue in the platform's colour order.
    const platform::Variant done = scripts.Run(
        "VBScript", "Function Run()\nRun = ResizeSaveImage(\"" + folder / "wide.jpg" + "\", \"" +
                        folder / "box.jpg" + "\", 100, 100, 16711680)\nEnd Function\n");
    // Withdrawn before the first ASSERT, which leaves the function on failure and would keep the
    // toolbox registered for later tests.
    UnregisterCollectionToolbox();
    ASSERT_TRUE(scripts.errors.empty()) << scripts.errors.front().Description;
    EXPECT_TRUE(platform::VarToBoolean(done));

    QImage box(QString::fromStdString(folder / "box.jpg"), "JPEG");
    ASSERT_EQ(box.size(), QSize(100, 100));
    // The 400x200 picture becomes 100x50 and covers the rows 25 to 74, so rows 10 and 90 show the
    // box colour and row 50 the picture.
    EXPECT_TRUE(Near(box.pixelColor(50, 10), Qt::blue));
    EXPECT_TRUE(Near(box.pixelColor(50, 50), Qt::red));
    EXPECT_TRUE(Near(box.pixelColor(50, 90), Qt::blue));
}

TEST_F(PictureFiles, WithoutAPictureTheResultIsThePlainBox) {
    WriteWholeFile(folder / "empty.jpg", "");
    // A file of no bytes and a file that doesn't exist both count as "no picture": the call
    // succeeds and the box is saved in its colour alone.
    for (const std::string& source : {folder / "empty.jpg", folder / "missing.jpg"}) {
        ASSERT_TRUE(ResizeSaveImage(source, folder / "plain.jpg", 30, 20, clLime));
        QImage plain(QString::fromStdString(folder / "plain.jpg"), "JPEG");
        ASSERT_EQ(plain.size(), QSize(30, 20));
        EXPECT_TRUE(Near(plain.pixelColor(15, 10), Qt::green));
    }
    // -1 is the window colour of the application's palette.
    ASSERT_TRUE(ResizeSaveImage(folder / "missing.jpg", folder / "window.jpg", 8, 8, -1));
    EXPECT_TRUE(Near(QImage(QString::fromStdString(folder / "window.jpg")).pixelColor(4, 4),
                     QGuiApplication::palette().color(QPalette::Base)));
}

TEST_F(PictureFiles, AFileThatIsNoJpegOrATargetThatCannotBeWrittenRaises) {
    WriteWholeFile(folder / "text.jpg", "no picture here");
    // Contents that are no JPEG raise, unlike an empty file, and they do so before a target is
    // created.
    EXPECT_THROW(ResizeSaveImage(folder / "text.jpg", folder / "out.jpg", 10, 10, 0),
                 EPictureError);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.jpg"));
    // A missing source is accepted, as shown above, so the exception here comes from the target
    // and in the next call from the width of 0.
    EXPECT_THROW(ResizeSaveImage(folder / "missing.jpg", folder / "no/folder.jpg", 10, 10, 0),
                 EPictureError);
    EXPECT_THROW(ResizeSaveImage(folder / "missing.jpg", folder / "out.jpg", 0, 10, 0),
                 EPictureError);
}

}  // namespace
}  // namespace koralind::collection::toolbox
