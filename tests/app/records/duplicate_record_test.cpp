// Duplicate record: the copy's caption, every value of the source byte for byte under a new item
// id, and the source's list rows.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "collection/install/database_access.h"
#include "tests/app/records/records_fixture.h"

namespace koralind::app::testing {
namespace {

class DuplicateRecordTest : public RecordsTest {
protected:
    // Every field of the item's row as text (BLOBs as their bytes), by field name.
    std::map<std::string, std::string> Row(std::int32_t itemId) {
        // A table object of its own reads the row, so the window's table keeps its position and
        // the test sees posted values rather than an edit buffer.
        auto table = collection::NewTable(*Window().Koralind, ItemTable());
        table->Open();
        EXPECT_TRUE(table->Locate("ITEMID", platform::Variant(itemId), {}));
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < table->FieldCount(); ++i) {
            const platform::db::TField& field = *table->Fields()[i];
            // Null gets a marker of its own; otherwise a copy that turned null into an empty
            // string would compare equal.
            row[field.FieldName()] = field.IsNull() ? "<null>" : field.AsString();
        }
        return row;
    }
};

// The start of a JPEG file: bytes that no text conversion leaves alone.
std::string JpegBytes() {
    // The length is given because the literal contains zero bytes; without it the string would end
    // after the fourth byte.
    std::string bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14);
    // Every byte value occurs once here, so a conversion that alters even one of them shows up in
    // the comparison.
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes + std::string("\xFF\xD9", 2);
}

TEST_F(DuplicateRecordTest, TheCopyHasEveryValueOfTheSourceUnderANewItemId) {
    TForm1& form = Window();
    SetOption(form.frmOptions->cbxCopyof, true);
    const std::int32_t sourceId = AddStamp("Penny Black", "United Kingdom");
    // The fields cover text, integer, float, date with time, boolean and binary data, so a copy
    // that goes through the wrong type for one of them is noticed.
    Tbl().Edit();
    Tbl().FieldByName("Year").SetAsInteger(1840);
    Tbl().FieldByName("FaceValue").SetAsFloat(0.01);
    Tbl().FieldByName("Acquired").SetAsDateTime(45123.5);
    Tbl().FieldByName("Mounted").SetAsBoolean(true);
    Tbl().FieldByName("Notes").SetAsString("Plate 1a\r\nlight cancellation");
    Tbl().FieldByName("Picture").SetAsString(JpegBytes());
    // Drops the first three bytes so that the two pictures differ; a copy that mixed up the fields
    // would otherwise pass.
    Tbl().FieldByName("CachedPreview").SetAsString(JpegBytes().substr(3));
    Tbl().FieldByName("CachePreviewSize").SetAsString("64 * 64");
    Tbl().Post();

    Records().DuplicateRecord();

    const std::int32_t copyId = CurrentItemId();
    EXPECT_GT(copyId, sourceId);
    // Browse state means that the copy has been posted and is not left open for editing.
    EXPECT_EQ(Tbl().State(), platform::db::dsBrowse);
    std::map<std::string, std::string> source = Row(sourceId);
    std::map<std::string, std::string> copy = Row(copyId);
    EXPECT_EQ(copy.at("Picture"), JpegBytes());
    EXPECT_EQ(copy.at("Title"), "Copy of Penny Black");
    EXPECT_EQ(copy.at("ITEMID"), std::to_string(copyId));
    // Only the item id and the caption may differ. With both removed, the whole rows are compared,
    // so a field that the test never names is covered too.
    for (const char* own : {"ITEMID", "Title"}) source.erase(own), copy.erase(own);
    EXPECT_EQ(copy, source);
    EXPECT_FALSE(Groups().Records->Duplicating());
    EXPECT_FALSE(form.Loading);
    EXPECT_FALSE(form.InDataChange);
    EXPECT_TRUE(form.grdreport->updatesEnabled());
}

TEST_F(DuplicateRecordTest, CopyOfIsPrependedOnceAndOnlyWhenSetTo) {
    struct Case {
        const char* caption;
        bool copyOf;
        const char* expected;
    };
    // The second caption already starts with "Copy of " and stays as it is. "Copy ofInverted"
    // lacks the space after "of", so it does not count as a copy and gets the prefix. With the
    // option off the caption is left alone.
    for (const Case& c : {Case{"Inverted Jenny", true, "Copy of Inverted Jenny"},
                          Case{"Copy of Inverted Jenny", true, "Copy of Inverted Jenny"},
                          Case{"Copy ofInverted", true, "Copy of Copy ofInverted"},
                          Case{"Inverted Jenny", false, "Inverted Jenny"}}) {
        SCOPED_TRACE(c.caption);
        SetOption(Window().frmOptions->cbxCopyof, c.copyOf);
        AddStamp(c.caption);
        Records().DuplicateRecord();
        EXPECT_EQ(Select("select Title from " + ItemTable() +
                         " where ITEMID=" + std::to_string(CurrentItemId())),
                  std::string(c.expected) + "\n");
    }
}

TEST_F(DuplicateRecordTest, TheSourcesListRowsAreCopiedUnderTheNewItemId) {
    const std::int32_t sourceId = AddStamp("Blue Mauritius");
    const std::string source = std::to_string(sourceId);
    // A neighbouring collection id, for a row that shares the item id but belongs to another
    // collection. Item ids alone do not identify list rows; CID has to match as well.
    const std::string other = std::to_string(cid_ + 1);
    Exec("insert into listdata (CID, FldName, ItemID, Column1, Column2, imageindex) values (" +
         Cid() + ", 'Provenance', " + source + ", 'Ferrary', '1893', 2)");
    // Column2 and imageindex are left out, and the copy must leave them without a value too: the
    // expected row ends in "Burrus||".
    Exec("insert into listdata (CID, FldName, ItemID, Column1) values (" + Cid() +
         ", 'Provenance', " + source + ", 'Burrus')");
    Exec("insert into listdata (CID, FldName, ItemID, Column1) values (" + other +
         ", 'Provenance', " + source + ", 'another collection')");

    Records().DuplicateRecord();

    const std::string copy = std::to_string(CurrentItemId());
    ASSERT_NE(copy, source);
    // Two rows are expected, not three: the other collection's row must not be copied. Burrus
    // comes first because of the order by.
    EXPECT_EQ(
        Select("select CID, FldName, Column1, Column2, imageindex from listdata where ItemID=" +
               copy + " order by Column1"),
        Cid() + "|Provenance|Burrus||\n" + Cid() + "|Provenance|Ferrary|1893|2\n");
    // Two rows of this collection and one of the other: copying adds rows and moves none away from
    // the source.
    EXPECT_EQ(Select("select count(*) from listdata where ItemID=" + source), "3\n");
}

TEST_F(DuplicateRecordTest, AFailedDuplicateRestoresTheFlagsAndTheFilter) {
    TForm1& form = Window();
    AddStamp("Treskilling Yellow", "Sweden");
    // The filter is one the current record satisfies, and it is set on the table as well, so there
    // is a real value to restore after the failure.
    form.Collection.BaseFilter = "cid=" + Cid() + " and (Country='Sweden')";
    Tbl().SetFilter(form.Collection.BaseFilter);
    int posts = 0;
    // The copy gets its item id, then its values fail to post.
    Tbl().BeforePost = [&posts](platform::db::TDataSet*) {
        // Duplicating posts twice, first for the item id and then for the values. Throwing at the
        // second post stops it when a half-made copy already exists, the point where most state
        // has to be put back.
        if (++posts == 2) throw std::runtime_error("disk full");
    };

    EXPECT_THROW(Records().DuplicateRecord(), std::runtime_error);

    EXPECT_EQ(Tbl().Filter(), form.Collection.BaseFilter);
    // The failed post must not leave the table in edit or insert state, or the next command would
    // start inside the unfinished copy.
    EXPECT_EQ(Tbl().State(), platform::db::dsBrowse);
    EXPECT_FALSE(Groups().Records->Duplicating());
    EXPECT_FALSE(form.Loading);
    EXPECT_FALSE(form.InDataChange);
    // Painting of the grid has to be switched on again after an error too, or the grid would stay
    // frozen.
    EXPECT_TRUE(form.grdreport->updatesEnabled());
}

// With no current record the command stops with a message: no row is inserted and the Duplicating
// flag is not left set.
TEST_F(DuplicateRecordTest, AnEmptyCollectionHasNothingToDuplicate) {
    Records().DuplicateRecord();
    EXPECT_EQ(Select("select count(*) from " + ItemTable()), "0\n");
    EXPECT_FALSE(Groups().Records->Duplicating());
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"There is no record to duplicate."});
}

}  // namespace
}  // namespace koralind::app::testing
