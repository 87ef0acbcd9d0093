// The pictures a report asks for from the current record, and the requests that get nothing.

#include "app/preview/picture_sources.h"

#include <gtest/gtest.h>

#include "tests/app/preview/preview_fixture.h"

namespace koralind::app::testing {
namespace {

// Asks RecordPicture for pictures of the current row and checks the three kinds of answer: the
// stored bytes unchanged, a new JPEG of exactly the requested size, or an empty optional when the
// source can't be met. A row without a picture doesn't count as such a failure.
class PictureSourceTest : public PreviewTest {};

TEST_F(PictureSourceTest, StoredAndFittedPicturesAndTheRequestsThatGetNothing) {
    StartWithStamps({"Penny Black"});
    OpenStamps();
    const QByteArray stored = JpegPicture(QColor(10, 120, 10), 640, 480);
    SetPicture(stored);
    sql::TOSTRELTable& records = *Window().tbl;

    EXPECT_EQ(RecordPicture(records, "dbimage:Picture"), stored);

    struct Fitted {
        const char* source;
        QSize size;
    };
    // Sides of 1 and 4096 are accepted, and so are blanks around a number. The stored picture is
    // 640 by 480, so the 1 by 4096 answer shows that the result takes the size of the box, not the
    // proportions of the picture.
    for (const Fitted& c : {Fitted{"dbimageresize:Picture,200,150,-1", {200, 150}},
                            Fitted{"dbimageresize:Picture,1,4096,255", {1, 4096}},
                            Fitted{"dbimageresize:Picture, 64 , 48 ,0", {64, 48}}}) {
        SCOPED_TRACE(c.source);
        const std::optional<QByteArray> picture = RecordPicture(records, c.source);
        ASSERT_TRUE(picture);
        EXPECT_EQ(QImage::fromData(*picture, "JPEG").size(), c.size);
    }

    for (const char* source : {
             "dbimageresize:Picture,200",         // too few parts
             "dbimageresize:Picture,200,150",     // no colour
             "dbimageresize:Picture,0,150,-1",    // an empty box
             "dbimageresize:Picture,200,-5,-1",   // a negative side
             "dbimageresize:Picture,4097,10,-1",  // too wide
             "dbimageresize:Picture,10,99999999,-1",
             "dbimageresize:Picture,2e3,10,-1",  // not a whole number
             "dbimageresize:Title,20,20,-1",     // not a BLOB
             "dbimageresize:NoSuchField,20,20,-1",
             "dbimage:Title",
             "dbimage:NoSuchField",
             "picture.png",
         }) {
        // The trace names the source that failed, since the same check runs for every entry.
        SCOPED_TRACE(source);
        EXPECT_FALSE(RecordPicture(records, source));
    }
}

TEST_F(PictureSourceTest, ARecordWithoutAPictureGivesThePlainBox) {
    StartWithStamps({"Penny Black"});
    OpenStamps();
    const std::optional<QByteArray> box =
        RecordPicture(*Window().tbl, "dbimageresize:Picture,30,20,-1");
    ASSERT_TRUE(box);
    EXPECT_EQ(QImage::fromData(*box, "JPEG").size(), QSize(30, 20));
    // An optional holding an empty byte array, which differs from the empty optional that a bad
    // request gets.
    EXPECT_EQ(RecordPicture(*Window().tbl, "dbimage:Picture"), QByteArray());
}

}  // namespace
}  // namespace koralind::app::testing
