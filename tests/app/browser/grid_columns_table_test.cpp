// The grid layout of a collection in the system table fields: rows become columns, columns go
// back into the rows they came from.

#include <gtest/gtest.h>

#include "app/browser/grid_columns_table.h"
#include "tests/app/support/system_database.h"

namespace koralind::app::test {
namespace {

class GridColumnsTableTest : public SystemDatabaseTest {
protected:
    void AddRow(int cid, const std::string& field, const std::string& caption, int width, int group, int index) {
        Exec("insert into fields (cid,fieldname,fieldcaption,columnwidth,groupindex,columnindex) values (" +
             std::to_string(cid) + ",'" + field + "','" + caption + "'," + std::to_string(width) + "," +
             std::to_string(group) + "," + std::to_string(index) + ")");
    }
    std::vector<TGridColumn> Read(int cid) {
        auto rows = collection::NewQuery(*database_, GridColumnsSelect(cid));
        rows->Open();
        return ReadGridColumns(*rows);
    }
    std::string Rows() {
        auto rows = collection::NewQuery(
            *database_, "select cid,fieldname,fieldcaption,columnwidth,groupindex,columnindex from fields "
                        "order by cid,fieldname,columnindex");
        rows->Open();
        std::string text;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            for (std::size_t i = 0; i < rows->FieldCount(); ++i) text += (i ? "|" : "") + rows->Fields()[i]->AsString();
            text += "\n";
        }
        return text;
    }
};

TEST_F(GridColumnsTableTest, RowsBecomeColumnsInColumnOrder) {
    AddRow(7, "Year", "Year", 50, -1, 2);
    AddRow(7, "Title", "Title", 200, -1, 0);
    AddRow(7, "Country", "Country", 0, 0, 1);   // width 0 but grouped: shows
    AddRow(7, "Notes", "Notes", 0, -1, 3);      // width 0, not grouped: hidden
    AddRow(7, "Picture", "Picture", 80, -1, -1);  // no grid column
    AddRow(8, "Title", "Other collection", 90, -1, 0);
    const std::vector<TGridColumn> expected = {
        {"Title", "Title", 200, -1, true},
        {"Country", "Country", 0, 0, true},
        {"Year", "Year", 50, -1, true},
        {"Notes", "Notes", 0, -1, false},
    };
    EXPECT_EQ(Read(7), expected);
    EXPECT_TRUE(Read(99).empty());
}

// The second pass gives every column bound to a grouped field that row's group index, also a
// column made from an earlier row of the same field.
TEST_F(GridColumnsTableTest, GroupIndexesAreSetAgainOnEveryColumnOfTheField) {
    AddRow(7, "Country", "Country", 100, -1, 0);
    AddRow(7, "Country", "Country again", 60, 1, 1);
    const std::vector<TGridColumn> columns = Read(7);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].GroupIndex, 1);
    EXPECT_EQ(columns[1].GroupIndex, 1);
    EXPECT_TRUE(columns[0].Visible);
}

TEST_F(GridColumnsTableTest, ColumnsGoBackIntoTheirRowsOnly) {
    AddRow(7, "Title", "Title", 200, -1, 0);
    AddRow(7, "Country", "Country", 110, 0, 1);
    AddRow(7, "Year", "Year", 50, -1, 2);
    AddRow(7, "Picture", "Picture", 80, -1, -1);  // no grid column: never written
    AddRow(8, "Title", "Title", 90, -1, 0);      // another collection's
    WriteGridColumns(*database_, 7,
                     {{{"Year", "Year of issue", 70, -1, true}, 0},
                      {{"Title", "Title", 250, -1, false}, 1},  // hidden: width 0
                      {{"Country", "Country", 120, -1, true}, 2},
                      {{"Picture", "Picture", 300, -1, true}, 3},  // its row is no grid column
                      {{"Missing", "Missing", 10, -1, true}, 4}});  // no row: left alone
    EXPECT_EQ(Rows(),
              "7|Country|Country|120|-1|2\n"
              "7|Picture|Picture|80|-1|-1\n"
              "7|Title|Title|0|-1|1\n"
              "7|Year|Year of issue|70|-1|0\n"
              "8|Title|Title|90|-1|0\n");
}

TEST_F(GridColumnsTableTest, WrittenColumnsReadBackAsTheyWere) {
    AddRow(7, "Title", "Title", 200, -1, 0);
    AddRow(7, "Country", "Country", 110, 0, 1);
    AddRow(7, "Year", "Year", 50, -1, 2);
    std::vector<TGridColumn> columns = Read(7);
    columns[2].Visible = false;
    columns[1].GroupIndex = -1;
    columns[0].GroupIndex = 0;
    WriteGridColumns(*database_, 7, {{columns[2], 0}, {columns[0], 1}, {columns[1], 2}});
    columns[2].Width = 0;  // hidden columns keep no width
    EXPECT_EQ(Read(7), (std::vector<TGridColumn>{columns[2], columns[0], columns[1]}));
}

}  // namespace
}  // namespace koralind::app::test
