// The tree list's cells and drawing geometry as plain functions, then the control itself: header
// clicks by section, a click on a row, and a rendering for review.

#include "collection/controls/tree/tree_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "collection/controls/tree/tree_list_layout.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

// Checks first the plain functions that split a node's text into cells and place cells, images,
// column lines and header sections, then a real TTreeList showing them. The function tests run
// tables of cases whose expected pixels follow from the running sums of the column widths. The
// control tests use columns of 120, 80 and 100, so their borders lie at 120, 200 and 300. Two
// tests render the widget into an image and read single pixels, which have to be mapped from the
// tree's viewport or the header into the whole widget.
struct TCellCase {
    const char* Text;
    const char* Separator;
    std::size_t Index;
    const char* Read;      // GetCell
    const char* Replaced;  // SetCell with "X"
};

TEST(TreeListCells, ReadAndReplace) {
    // A cell counts as readable once its separator closes it. Writing reaches one piece further:
    // in "a;b" index 1 reads as empty, but setting it gives "a;X;", which closes the piece. An
    // empty text has no piece to replace and stays empty.
    const TCellCase cases[] = {
        {"a;b;c;", ";", 1, "b", "a;X;c;"},
        {"a;b;c;", ";", 3, "", "a;b;c;"},  // no fourth cell
        {";;;", ";", 1, "", ";X;;"},
        {"a;b", ";", 1, "", "a;X;"},  // the unclosed piece is drawn, not read
        {"a;b", ";", 2, "", "a;b"},   // beyond it nothing changes
        {"a", ";", 0, "", "X;"},
        {"", ";", 0, "", ""},
        {"a||b||c", "||", 1, "b", "a||X||c"},  // a separator of several characters
        {"a||b||c", "||", 2, "", "a||b||X||"},
    };
    for (const TCellCase& c : cases) {
        // Several cases share a text, so the index is part of the trace that names a failing one.
        SCOPED_TRACE(std::string(c.Text) + " [" + std::to_string(c.Index) + "]");
        EXPECT_EQ(GetCell(c.Text, c.Separator, c.Index), c.Read);
        EXPECT_EQ(SetCell(c.Text, c.Separator, c.Index, "X"), c.Replaced);
    }
}

struct TPlaceCase {
    const char* Name;
    const char* Text;
    const char* Separator;
    bool ColumnLines;
    std::vector<std::string> Texts;
    std::vector<std::pair<int, int>> Spans;  // left, right of each cell
};

TEST(TreeListCells, Placement) {
    // Columns 100, 60, 50; the row's cells start at 20 (level 0, indent 20) and it ends at 400.
    const std::vector<int> widths = {100, 60, 50};
    // The sums 100, 160 and 210 are where the next column starts. A cell ends one gap before that,
    // so with a gap of 4 the second runs from 100 to 156. The first starts at CellStart instead of
    // its column's left edge. A fourth cell has no column: it starts at 210 and ends at the row's
    // right edge less the gap, 400 - 4 = 396.
    const TPlaceCase cases[] = {
        {"three cells in three columns",
         "a;b;c;",
         ";",
         true,
         {"a", "b", "c"},
         {{20, 96}, {100, 156}, {160, 206}}},
        {"trailing text drawn in the next column",
         "a;b",
         ";",
         true,
         {"a", "b"},
         {{20, 96}, {100, 156}}},
        {"no column lines: a gap of 2",
         "a;b;c;",
         ";",
         false,
         {"a", "b", "c"},
         {{20, 98}, {100, 158}, {160, 208}}},
        {"more cells than columns run to the row's edge",
         "a;b;c;d;",
         ";",
         true,
         {"a", "b", "c", "d"},
         {{20, 96}, {100, 156}, {160, 206}, {210, 396}}},
        {"empty cells keep their columns",
         ";;;",
         ";",
         true,
         {"", "", ""},
         {{20, 96}, {100, 156}, {160, 206}}},
        {"a separator of several characters",
         "a||b||",
         "||",
         true,
         {"a", "b"},
         {{20, 96}, {100, 156}}},
    };
    for (const TPlaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRowGeometry row;
        row.CellStart = 20;
        row.TreeLeft = 0;
        row.RowRight = 400;
        // The gap is 4 pixels with column lines and 2 without, which is the whole difference
        // between the first and third cases.
        row.Gap = CellGap(c.ColumnLines);
        const std::vector<TCellPlacement> cells = PlaceCells(c.Text, c.Separator, widths, row);
        // Stops the test on a wrong count, since the loop below indexes the expected lists by the
        // cells returned.
        ASSERT_EQ(cells.size(), c.Texts.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].Text, c.Texts[i]) << i;
            EXPECT_EQ(cells[i].Left, c.Spans[i].first) << i;
            EXPECT_EQ(cells[i].Right, c.Spans[i].second) << i;
        }
    }
}

TEST(TreeListCells, ImagePlacement) {
    // Columns 100, 60, 50; images 16 wide; the cells start at 20 unless a case says otherwise.
    const std::vector<int> widths = {100, 60, 50};
    struct {
        const char* Name;
        int CellStart;
        int ImageWidth;
        std::vector<bool> ImageColumns;
        std::vector<int> ImageLefts;  // of each cell of "a;b;c;"
        std::vector<int> Lefts;
    } const cases[] = {
        {"first column: a box at the start, the cells after it", 20, 16, {true, false, false},
         {20, -1, -1}, {36, 100, 160}},
        {"first column too narrow for it: not drawn, the cells still after it", 90, 16,
         {true, false, false}, {-1, -1, -1}, {106, 100, 160}},
        {"a later column: at its left, the text 2 further on", 20, 16, {false, true, false},
         {-1, 100, -1}, {20, 118, 160}},
        {"a later column no wider than the image: none", 20, 50, {false, false, true},
         {-1, -1, -1}, {20, 100, 160}},
        {"a node without an image", 20, 0, {true, true, true}, {-1, -1, -1}, {20, 100, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRowGeometry row;
        row.CellStart = c.CellStart;
        row.RowRight = 400;
        row.ImageWidth = c.ImageWidth;
        row.ImageColumns = c.ImageColumns;
        const std::vector<TCellPlacement> cells = PlaceCells("a;b;c;", ";", widths, row);
        ASSERT_EQ(cells.size(), 3u);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].ImageLeft, c.ImageLefts[i]) << i;
            EXPECT_EQ(cells[i].Left, c.Lefts[i]) << i;
        }
        // The image never moves the cell's right end. Gap is not set in this test, so 96 also
        // shows that its default is 4.
        EXPECT_EQ(cells[0].Right, 96);
    }
}

TEST(TreeListCells, LinesHeaderAndMinimumWidth) {
    const std::vector<int> widths = {100, 60, 50};
    // Lines after every column but the last, at the summed widths less the scroll less 2.
    EXPECT_EQ(ColumnLineXs(widths, 0), (std::vector<int>{98, 158}));
    // Scrolling by 30 moves every line left by 30: 100 - 2 - 30 = 68 and 160 - 2 - 30 = 128.
    EXPECT_EQ(ColumnLineXs(widths, 30), (std::vector<int>{68, 128}));
    EXPECT_TRUE(ColumnLineXs({80}, 0).empty());

    struct {
        int X;
        // The pixel on a border belongs to the section left of it: 100 is still section 0, 101 is
        // section 1. Anything beyond the last border counts as the last section.
        int Section;
    } const clicks[] = {{0, 0}, {100, 0}, {101, 1}, {160, 1}, {161, 2}, {210, 2}, {500, 2}};
    for (const auto& click : clicks)
        EXPECT_EQ(HeaderSectionAt(widths, click.X), click.Section) << click.X;
    EXPECT_EQ(HeaderSectionAt({}, 10), -1);

    const std::vector<TSectionSpan> spans = HeaderSectionSpans(widths, 300);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[2].Left, 160);
    EXPECT_EQ(spans[2].Right, 300);  // the last runs to the header's edge
    // 100 + 99 = 199 is one short of the header's 200, so the second section is stretched to 200
    // and the third gets no span.
    const std::vector<TSectionSpan> near = HeaderSectionSpans({100, 99, 50}, 200);
    ASSERT_EQ(near.size(), 2u);  // the second ends within a pixel of the edge and takes it
    EXPECT_EQ(near[1].Right, 200);

    // The least width is indent plus image, 19 + 16 = 35: 10 is raised to it, 80 is kept.
    EXPECT_EQ(ClampFirstColumnWidth(10, 19, 16), 35);
    EXPECT_EQ(ClampFirstColumnWidth(80, 19, 16), 80);
}

class TreeListControl : public testing::QtTest {
protected:
    TreeListControl() {
        list_.resize(360, 160);
        list_.AddColumn("Country", 120);
        list_.AddColumn("Year", 80);
        list_.AddColumn("Username", 100);
        // The rows have three, two and four cells for three columns, so both missing and surplus
        // cells get drawn.
        for (const char* text : {"Peru;1950;ana;", "Chile;1962;", "Bolivia;1930;bo;extra;"}) {
            // Constructing an item with a parent inserts it there, and the parent owns it from
            // then on, so nothing here is deleted by hand.
            auto* node = new QTreeWidgetItem(&list_.Tree(), QStringList{QString::fromUtf8(text)});
            new QTreeWidgetItem(node, QStringList{QStringLiteral(";1950;child;")});
        }
        // Items under a collapsed node have no visible rectangle, and the rendering tests need
        // those of the children.
        list_.Tree().expandAll();
        list_.show();
    }
    TTreeList list_;
};

TEST_F(TreeListControl, HeaderClicksReportTheSectionAndARowClickSelects) {
    QSignalSpy clicks(&list_, &TTreeList::HeaderClicked);
    QSignalSpy rightClicks(&list_, &TTreeList::HeaderRightClicked);
    list_.SetAllowResize(false);
    // x 150 lies between the borders 120 and 200, which is section 1.
    QTest::mouseClick(&list_.Header(), Qt::LeftButton, {}, QPoint(150, 8));
    QTest::mouseClick(&list_.Header(), Qt::RightButton, {}, QPoint(350, 8));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 1);
    ASSERT_EQ(rightClicks.size(), 1);
    EXPECT_EQ(rightClicks[0][0].toInt(), 2);  // beyond the sections: the last

    QTreeWidgetItem* second = list_.Tree().topLevelItem(1);
    const QRect row = list_.Tree().visualItemRect(second);
    // visualItemRect is given in viewport coordinates, so the click goes to the viewport. x 300 is
    // right of the row's two cells, which end before 200: a click anywhere along the row selects
    // it.
    QTest::mouseClick(list_.Tree().viewport(), Qt::LeftButton, {}, QPoint(300, row.center().y()));
    EXPECT_EQ(list_.Tree().currentItem(), second);
    EXPECT_EQ(list_.GetCell(second, 0), "Chile");
    EXPECT_EQ(list_.GetCell(nullptr, 0), "");
}

TEST_F(TreeListControl, DraggingTheFirstBorderStopsAtTheIndent) {
    // No images are set here, so the least width is the indentation alone; the second column takes
    // its 40 unchanged.
    list_.ResizeColumnByUser(0, 3);
    EXPECT_EQ(list_.Columns()[0].Width, list_.Tree().indentation());
    list_.ResizeColumnByUser(1, 40);
    EXPECT_EQ(list_.Columns()[1].Width, 40);
}

TEST_F(TreeListControl, RendersForReview) {
    list_.Tree().setCurrentItem(list_.Tree().topLevelItem(0)->child(0));
    // Saving an image does not create missing directories.
    QDir().mkpath(QStringLiteral(KORALIND_SCREENSHOT_DIR));
    QImage image(list_.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    image.fill(Qt::white);
    list_.render(&image);
    const QString path = QStringLiteral(KORALIND_SCREENSHOT_DIR "/tree_list.png");
    ASSERT_TRUE(image.save(path));
    // A column line is silver where no text is drawn.
    const int lineX = ColumnLineXs(list_.ColumnWidths(), 0)[0];
    const QPoint inTree = list_.Tree().viewport()->mapTo(
        &list_, QPoint(lineX, list_.Tree().viewport()->height() - 2));
    EXPECT_EQ(image.pixelColor(inTree), QColor(192, 192, 192));
}

}  // namespace
}  // namespace koralind::collection

namespace koralind::collection {
namespace {

// A node's image shows in the columns that draw images and a column's header image before its
// title; the first column cannot be dragged narrower than the indent plus the image.
TEST_F(TreeListControl, ImagesAreDrawnInTheirColumnsAndHeader) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    list_.SetImages({red});
    // This is a copy of the columns: the changes take effect only through SetColumns below.
    std::vector<TColumnItem> columns = list_.Columns();
    columns[1].Image = true;
    columns[2].HeaderImage = 0;
    list_.SetColumns(columns);
    QTreeWidgetItem* first = list_.Tree().topLevelItem(0);
    TTreeList::SetImageIndex(*first, 0);
    // The image index belongs to one node and is not passed on to its children.
    EXPECT_EQ(TTreeList::ImageIndex(*first->child(0)), -1);

    QImage image(list_.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    list_.render(&image);
    const QRect row = list_.Tree().visualItemRect(first);
    // The image covers the whole control, so positions inside the viewport or the header are first
    // mapped to it.
    const auto at = [&](QWidget* widget, int x, int y) {
        return image.pixelColor(widget->mapTo(&list_, QPoint(x, y)));
    };
    // The second column starts at 120 and its image is 16 wide, so 8 further on is the middle of
    // the image.
    EXPECT_EQ(at(list_.Tree().viewport(), 120 + 8, row.center().y()), QColor(Qt::red));
    const QRect child = list_.Tree().visualItemRect(first->child(0));
    EXPECT_NE(at(list_.Tree().viewport(), 120 + 8, child.center().y()), QColor(Qt::red));
    // The third section starts at 200 and its image 2 pixels in, so 8 more is again the middle.
    // The second section has no header image and must not be red at the same place.
    EXPECT_EQ(at(&list_.Header(), 200 + 2 + 8, 9), QColor(Qt::red));
    EXPECT_NE(at(&list_.Header(), 120 + 2 + 8, 9), QColor(Qt::red));

    list_.ResizeColumnByUser(0, 3);
    // Now that there are images 16 wide, the least width of the first column grows by 16.
    EXPECT_EQ(list_.Columns()[0].Width, list_.Tree().indentation() + 16);
}

TEST_F(TreeListControl, ColumnsWiderThanTheViewScrollWithTheirHeader) {
    QSignalSpy clicks(&list_, &TTreeList::HeaderClicked);
    list_.SetAllowResize(false);
    list_.SetColumnWidth(2, 400);  // 600 in all, in a view of 360
    list_.Tree().doItemsLayout();  // what the view does once control returns to the event loop
    QScrollBar& bar = *list_.Tree().horizontalScrollBar();
    // A scroll bar clamps its value to its maximum, so with nothing to scroll the next step would
    // leave it at 0.
    ASSERT_GT(bar.maximum(), 0);
    bar.setValue(200);
    EXPECT_EQ(list_.ScrollPosition(), 200);
    // Without the scroll of 200, x 10 would fall into the first section; with it the click lies
    // just past the border at 200.
    QTest::mouseClick(&list_.Header(), Qt::LeftButton, {}, QPoint(10, 8));  // x 210: the third
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
}

}  // namespace
}  // namespace koralind::collection
