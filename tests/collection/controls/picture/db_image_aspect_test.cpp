// The picture control over a BLOB field: JPEG in and out, a loaded picture is no change, bytes
// that are no picture show as none, the button bar, the refusals, and a scan from SANE's test
// device.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEnterEvent>
#include <QFile>
#include <QImageWriter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "collection/controls/common/file_dialogs.h"
#include "collection/controls/picture/db_image_aspect.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "collection/controls/picture/scan_device_choice.h"
#include "platform/db/field.h"
#include "tests/collection/support/database_fixture.h"
#include "tests/collection/support/message_recorder.h"

namespace koralind::collection {
namespace {

// The tests drive a picture control bound to the picture column of a two-row table and then check
// the picture it shows, the bytes the field holds or the messages it raised. A picture given to
// the control goes through the JPEG encoder into the field, and the tests post the record before
// they read the stored bytes. In the other direction, bytes written to the table come back through
// the data source and are decoded for display. Tests that swap in file dialogs, a scan device
// chooser or an environment variable put the former state back, since the whole process shares it.
QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A file that cannot be read gives an empty array, which equals no encoded picture.
QByteArray FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The members stand in order of dependence: table, data source, control. They are destroyed in
// reverse, so the control goes before the source it is linked to.
class PictureControlTest : public testing::DatabaseTest {
protected:
    PictureControlTest() {
        Exec("CREATE TABLE items (itemid AUTOINC, name CHARACTER(20), picture BLOB(0,5), "
             "PRIMARY KEY (itemid))");
        // Neither record gets a picture, so a test can move between one that has a picture and one
        // that has none.
        Exec("INSERT INTO items (name) VALUES ('Penny Black')");
        Exec("INSERT INTO items (name) VALUES ('Blue Mauritius')");
        table = OpenTable("items");
        source.SetDataSet(table.get());
        control.resize(202, 202);  // a one-pixel frame: 200 x 200 inside
        control.SetDataSource(&source);
        control.SetDataField("picture");
    }
    // Unlinks from the control back to the table while all three still exist, so no link is left
    // during the members' destruction.
    ~PictureControlTest() override {
        control.SetDataSource(nullptr);
        source.SetDataSet(nullptr);
    }
    // The field hands its raw bytes over as a string. The length is passed along because a JPEG
    // contains zero bytes, at which a plain C string would end.
    QByteArray StoredBytes() {
        const std::string bytes = table->FieldByName("picture").AsString();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // Stores bytes as the first record's picture, behind the control's back.
    void StoreBytes(const QByteArray& bytes) {
        // Leaves the table on the first record. Edit and Post go through the same table object the
        // control is linked to, so the control learns of the new bytes without a reload.
        table->First();
        table->Edit();
        table->FieldByName("picture").SetAsString(bytes.toStdString());
        table->Post();
    }
    std::string SaveBmp(const QImage& image, const std::string& name) {
        const std::string path = folder_ / name;
        // BMP keeps the pixels exact, so any loss of colour seen later comes from the JPEG
        // encoding in the control.
        image.save(QString::fromStdString(path), "BMP");
        return path;
    }

    std::unique_ptr<sql::TOSTRELTable> table;
    platform::db::TDataSource source{nullptr};
    TDBImageAspect control{nullptr};
    testing::MessageRecorder messages;
};

TEST_F(PictureControlTest, ALoadedPictureIsStoredAsJpegAndReadBackWithoutCountingAsAChange) {
    // No Edit call comes first: loading puts the record into the edit state itself, and the Post
    // below stores the result.
    control.LoadFromFile(SaveBmp(Solid(40, 30, Qt::red), "red.bmp"));
    ASSERT_FALSE(control.Picture().isNull());
    table->Post();
    const QByteArray stored = StoredBytes();
    ASSERT_TRUE(stored.startsWith("\xFF\xD8"));  // a JPEG file, nothing before it
    EXPECT_EQ(DecodeJpeg(stored).size(), QSize(40, 30));

    // Leaving the record and coming back makes the control show what was stored, not the picture
    // it was handed.
    table->Next();
    EXPECT_FALSE(control.PictureLoaded());  // the other record has none
    table->Prior();
    EXPECT_TRUE(control.PictureLoaded());
    EXPECT_FALSE(control.DataLink().IsModified());
    // Only the name changes here. If showing a picture counted as a change, this Post would encode
    // it a second time, and a lossy format need not give the same bytes again.
    table->Edit();
    table->FieldByName("name").SetAsString("Penny Red");
    table->Post();
    EXPECT_EQ(StoredBytes(), stored);  // not encoded again
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(PictureControlTest, ALoadedJpegFileIsEncodedAfreshAtQualityNinety) {
    const std::string path = folder_ / "coarse.jpg";
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    // A quality far below the control's own makes the file differ from its encoding, so a plain
    // copy of the file into the field would be noticed.
    writer.setQuality(10);
    ASSERT_TRUE(writer.write(Solid(64, 64, QColor(20, 120, 200))));
    control.LoadFromFile(path);
    table->Post();
    const QByteArray stored = StoredBytes();
    EXPECT_NE(stored, FileBytes(path));
    // The expected value takes the same path, reading the file and then encoding it. The same
    // pixels through the same encoder give the same bytes, so an exact comparison works.
    EXPECT_EQ(stored, EncodeJpeg(ReadPictureFile(QString::fromStdString(path))));
}

TEST_F(PictureControlTest, BytesThatAreNoPictureShowAsNoneWithoutAMessage) {
    const QByteArray jpeg = EncodeJpeg(Solid(16, 16, Qt::blue));
    // The same JPEG claiming 60000 x 60000 pixels: more than the reader may allocate.
    QByteArray huge = jpeg;
    // FF C0 opens the frame header of a baseline JPEG. After the marker come two bytes of length
    // and one of precision, so the height stands at offsets 5 and 6 and the width at 7 and 8, high
    // byte first.
    const qsizetype frame = huge.indexOf("\xFF\xC0");
    // indexOf gives -1 when there is no such marker, and the writes below would then hit unrelated
    // bytes.
    ASSERT_GT(frame, 0);
    // 0xEA60 is 234 * 256 + 96 = 60000. At four bytes a pixel the picture would need about 14 GB.
    huge[frame + 5] = static_cast<char>(0xEA);
    huge[frame + 6] = static_cast<char>(0x60);
    huge[frame + 7] = static_cast<char>(0xEA);
    huge[frame + 8] = static_cast<char>(0x60);
    // The three cases fail at different points: no JPEG at all, a well-formed header with an
    // impossible size, and a header that ends after 20 bytes.
    for (const QByteArray& bytes : {QByteArray("not a picture at all"), huge, jpeg.left(20)}) {
        StoreBytes(bytes);
        EXPECT_TRUE(control.Picture().isNull());
        EXPECT_FALSE(control.PictureLoaded());
    }
    StoreBytes(QByteArray());
    EXPECT_TRUE(control.Picture().isNull());
    // A good picture after the bad ones shows that a failed decode leaves nothing behind that
    // blocks the next one.
    StoreBytes(jpeg);
    EXPECT_FALSE(control.Picture().isNull());
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(PictureControlTest, AWidePictureIsPaintedShrunkAndCentred) {
    control.SetCenter(true);
    control.LoadFromFile(SaveBmp(Solid(1000, 500, Qt::red), "wide.bmp"));
    QImage shown(control.size(), QImage::Format_RGB32);
    // Renders without a window on screen. The control's own rendered picture is read only after
    // this paint.
    control.render(&shown);
    const QImage& rendered = control.RenderedPicture();
    ASSERT_EQ(rendered.size(), QSize(200, 200));
    // 1000 x 500 shrinks by five to 200 x 100, which leaves 100 free rows, 50 above and 50 below.
    // The picture covers rows 50 to 149, so rows 49 and 150 are the first ones of background.
    EXPECT_EQ(QColor(rendered.pixel(100, 49)), control.palette().color(QPalette::Base));
    EXPECT_EQ(QColor(rendered.pixel(100, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(rendered.pixel(100, 149)), QColor(Qt::red));
    EXPECT_EQ(QColor(rendered.pixel(100, 150)), control.palette().color(QPalette::Base));
}

TEST_F(PictureControlTest, TheButtonBarShowsOnEnterAndHidesASecondAfterLeaving) {
    // Buttons are 20 pixels wide with one pixel between them, so button i starts at 1 + 21 * i;
    // the last, i = 6, starts at 127. One pixel above and below makes the bar 22 high.
    const struct {
        int left;
        const char* hint;
    } buttons[] = {
        {1, "Load from file"},
        {22, "Save to file"},
        {43, "Copy to clipboard"},
        {64, "Paste from clipboard"},
        {85, "Acquire Image from scanner or camera (SANE)"},
        {106, "Show this Image Full Screen"},
        {127, "Clear Image"},
    };
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        EXPECT_EQ(control.BarButton(i).geometry(), QRect(buttons[i].left, 1, 20, 20));
        EXPECT_EQ(control.BarButton(i).toolTip().toStdString(), buttons[i].hint);
    }
    EXPECT_EQ(control.ButtonBar().height(), 22);
    // The control itself is never shown here, so isVisible would be false for its children in any
    // case. isHidden tells the bar's own state.
    EXPECT_TRUE(control.ButtonBar().isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&control, &enter);
    EXPECT_FALSE(control.ButtonBar().isHidden());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    // Leaving only starts the timer; the bar stays until the timer fires.
    EXPECT_TRUE(control.HideTimer().isActive());
    EXPECT_EQ(control.HideTimer().interval(), 1000);
    EXPECT_FALSE(control.ButtonBar().isHidden());
    // Calls the timer's handler directly, so the test need not wait a second.
    control.HideTimerTick();
    EXPECT_TRUE(control.ButtonBar().isHidden());

    control.SetShowButtonBar(false);
    QApplication::sendEvent(&control, &enter);
    EXPECT_TRUE(control.ButtonBar().isHidden());
}

TEST_F(PictureControlTest, ChangesNeedARecordThatCanBeEdited) {
    const std::string red = SaveBmp(Solid(10, 10, Qt::red), "red.bmp");
    // Stores a red picture while changes are still allowed, so the refused actions below have
    // something to leave untouched.
    control.LoadFromFile(red);
    table->Post();
    control.SetReadOnly(true);
    control.LoadFromFile(SaveBmp(Solid(10, 10, Qt::blue), "blue.bmp"));
    EXPECT_EQ(messages.Messages,
              (std::vector<std::string>{"The picture cannot be changed: the record cannot be edited."}));
    // The clipboard differs in size and colour from the stored picture, so a paste that got
    // through would show in the checks below.
    QApplication::clipboard()->setImage(Solid(5, 5, Qt::green));
    control.ClearClick();
    control.CutToClipboard();
    control.PasteFromClipboard();
    EXPECT_EQ(control.Picture().size(), QSize(10, 10));
    EXPECT_GT(QColor(control.Picture().pixel(5, 5)).red(), 240);  // red, through JPEG
    EXPECT_LT(QColor(control.Picture().pixel(5, 5)).green(), 20);
    // A refused action must not leave the record in the edit state either.
    EXPECT_EQ(table->State(), platform::db::dsBrowse);
}

TEST_F(PictureControlTest, ClearPasteAndEscapeOnAnEditableRecord) {
    control.LoadFromFile(SaveBmp(Solid(10, 10, Qt::red), "red.bmp"));
    table->Post();
    // The sizes tell the pictures apart: 10 x 10 is the stored one, 7 x 7 the pasted one.
    QApplication::clipboard()->setImage(Solid(7, 7, Qt::green));
    QTest::keyClick(&control, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(control.Picture().size(), QSize(7, 7));
    // The paste was not posted, so Escape drops it and the stored picture returns.
    QTest::keyClick(&control, Qt::Key_Escape);
    EXPECT_EQ(control.Picture().size(), QSize(10, 10));
    control.ClearClick();
    table->Post();
    // Clearing stores null, not the encoding of an empty picture.
    EXPECT_TRUE(table->FieldByName("picture").IsNull());
}

// The open dialog offers PNG pictures too, and loads them like the others; a file of a kind it
// cannot load says so instead of doing nothing.
TEST_F(PictureControlTest, PngPicturesAreOfferedAndLoadedAndOtherFilesAreNamed) {
    const std::string png = folder_ / "green.png";
    ASSERT_TRUE(Solid(12, 8, Qt::green).save(QString::fromStdString(png), "PNG"));
    std::string offered;
    // The first function stands in for the open dialog and the second for the save dialog. This
    // one refers to locals of the test, so it must be taken out again before the test returns.
    SetFileDialogs({[&](const std::string& filter) {
                        offered = filter;
                        return std::optional<std::string>(png);
                    },
                    nullptr});
    control.LoadFromFileClick();
    SetFileDialogs({});
    EXPECT_NE(offered.find("*.png"), std::string::npos) << offered;
    EXPECT_EQ(control.Picture().size(), QSize(12, 8));
    table->Post();
    EXPECT_TRUE(StoredBytes().startsWith("\xFF\xD8"));

    // The file is never created, yet the message is about its kind: the ending of the name is
    // judged, not the content.
    control.LoadFromFile(folder_ / "notes.txt");
    EXPECT_EQ(messages.Messages,
              std::vector<std::string>{
                  "Pictures are loaded from .jpg, .jpeg, .png, .gif or .bmp files; \"" +
                  std::string(folder_ / "notes.txt") + "\" was not loaded."});
}

TEST_F(PictureControlTest, FilesOfOtherKindsAreRefusedWithAMessage) {
    control.LoadFromFile(SaveBmp(Solid(10, 10, Qt::red), "red.bmp"));
    // Saving takes fewer kinds than loading: a .png can be loaded but not saved. Metafiles get a
    // message of their own.
    control.SaveToFile(folder_ / "copy.png");
    control.LoadFromFile(folder_ / "drawing.wmf");
    // Stops the test here if a message is missing, since the next lines index the list.
    ASSERT_EQ(messages.Messages.size(), 2u);
    EXPECT_NE(messages.Messages[0].find(".jpg or .bmp"), std::string::npos);
    EXPECT_NE(messages.Messages[1].find("Metafiles (.wmf)"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder_ / "copy.png")));

    const std::string saved = folder_ / "copy.jpg";
    SetFileDialogs({nullptr, [&](const std::string&, const std::string&) {
                        return std::optional<std::string>(saved);
                    }});
    control.SaveToFileClick();
    SetFileDialogs({});
    // The saved file holds a fresh encoding of the picture shown, by the same encoder that fills
    // the field.
    EXPECT_EQ(FileBytes(saved), EncodeJpeg(control.Picture()));
}

// SANE's "test" backend, enabled by a configuration of the test's own. The backend keeps a buffer
// it never frees; it stays loaded after SANE closes it, so LeakSanitizer can name it and its list of
// suppressions leaves it out (once unloaded, its leak would have no name to match).
class SaneTestDevice {
public:
    explicit SaneTestDevice(const std::string& folder) {
        // A static local, so the library is loaded once per process however many devices the tests
        // create.
        static void* const keptLoaded =
            dlopen(KORALIND_SANE_BACKEND_DIR "/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
        (void)keptLoaded;
        // Names the only backend SANE is to load, so scanners attached to the machine do not
        // appear in the list. The stream is a temporary and closes at the end of the statement, so
        // the file is complete before SANE reads it.
        std::ofstream(folder + "/dll.conf") << "test\n";
        // Two devices give the chooser a real choice. The width of 80 mm and the resolution of 50
        // dpi decide the picture width the scan test expects.
        std::ofstream(folder + "/test.conf")
            << "number_of_devices 2\nmode Color\ndepth 8\nresolution 50.0\n"
               "test-picture \"Color pattern\"\nbr_x 80.0\nbr_y 100.0\n";
        // The value is copied before setenv, which may invalidate the pointer getenv returned.
        const char* previous = std::getenv("SANE_CONFIG_DIR");
        if (previous != nullptr) previous_ = previous;
        setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
    }
    ~SaneTestDevice() {
        if (previous_) {
            setenv("SANE_CONFIG_DIR", previous_->c_str(), 1);
        } else {
            unsetenv("SANE_CONFIG_DIR");
        }
    }

private:
    // Empty when the variable was not set at all; the destructor then removes it instead of
    // setting it to an empty text.
    std::optional<std::string> previous_;
};

TEST_F(PictureControlTest, AScanTakesTheFirstImageOfTheChosenDevice) {
    // Must come before the scan, because it writes the configuration SANE reads and points the
    // environment to it.
    SaneTestDevice sane(folder_.Path());
    std::vector<std::string> offered;
    // The setter returns the chooser it replaces, which is put back right after the scan because
    // this one refers to locals.
    const TScanDeviceChooser previous = SetScanDeviceChooser([&](const std::vector<TScanDevice>& devices) {
        for (const TScanDevice& device : devices) offered.push_back(device.Name);
        return std::optional<std::string>("test:0");
    });
    control.ScanClick();
    SetScanDeviceChooser(previous);
    EXPECT_EQ(offered, (std::vector<std::string>{"test:0", "test:1"}));
    ASSERT_TRUE(messages.Messages.empty()) << messages.Messages.front();
    ASSERT_FALSE(control.Picture().isNull());
    // 80 / 25.4 * 50 is 157.48, cut to 157.
    EXPECT_EQ(control.Picture().width(), 157);  // 80 mm at 50 dpi
    table->Post();
    EXPECT_EQ(DecodeJpeg(StoredBytes()).size(), control.Picture().size());
}

TEST_F(PictureControlTest, AScanOnARecordThatCannotBeEditedIsRefusedBeforeScanning) {
    // Without automatic editing the control cannot bring the record into the edit state by itself,
    // and the test does not call Edit.
    source.SetAutoEdit(false);
    bool asked = false;
    // Records that it was asked and names no device, so the test needs no SANE configuration.
    const TScanDeviceChooser previous = SetScanDeviceChooser([&](const std::vector<TScanDevice>&) {
        asked = true;
        return std::optional<std::string>();
    });
    control.ScanClick();
    SetScanDeviceChooser(previous);
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages.Messages.size(), 1u);
}

}  // namespace
}  // namespace koralind::collection
