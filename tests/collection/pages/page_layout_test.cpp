// The arithmetic of edit pages: columns, placement offsets per kind, the re-flow of a resized
// group and the toolbar's buttons, without a window.

#include "collection/pages/page_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace koralind::collection {
namespace {

// Checks the layout arithmetic of edit pages on plain integers, with no controls created.
// PlaceField gives a new field its position and hands back the column's next free top, which the
// caller passes in for the field below; ResizedFieldWidth, ResizedLeft and ResizedHeight then
// recompute a group that changed size. The label and edit heights are fixed here so that the
// expected pixels do not depend on a font.
constexpr int kLabel = 13;
constexpr int kEdit = 21;

TEST(PageLayoutTest, PlacementPutsEachColumnAtItsLeft) {
    struct Case {
        const char* name;
        TFieldKind kind;
        int groupWidth, columns, column;
        int controlLeft, labelLeft, width;
    };
    // The width is the column's share less 12, and each further column starts one share to the
    // right of 4. For 500 wide with 3 columns the share is 166 in whole numbers, so the width is
    // 154 and column 3 starts at 4 + 2 * 166 = 336.
    const Case cases[] = {
        {"400 wide, column 1", TFieldKind::Money, 400, 2, 1, 4, 4, 188},
        {"400 wide, column 2", TFieldKind::Money, 400, 2, 2, 204, 204, 188},
        {"500 wide, column 3", TFieldKind::Money, 500, 3, 3, 336, 336, 154},
        {"text edit label one to the left", TFieldKind::Text, 400, 2, 2, 204, 203, 188},
        {"column 4 gets the left of column 4", TFieldKind::Memo, 400, 2, 4, 604, 604, 188},
        {"check list in a one-column group", TFieldKind::CheckList, 400, 1, 2, 4, 4, 388},
        {"picture in a one-column group", TFieldKind::Picture, 400, 1, 3, 4, 4, 388},
        {"memo in a one-column group keeps its column", TFieldKind::Memo, 400, 1, 2, 404, 404, 388},
        {"columns 0 count as one", TFieldKind::Money, 400, 0, 1, 4, 4, 388},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFieldPlacement placement =
            PlaceField(c.kind, c.groupWidth, c.columns, c.column, kFirstColumnTop, kLabel, kEdit);
        EXPECT_EQ(placement.ControlLeft, c.controlLeft);
        EXPECT_EQ(placement.LabelLeft, c.labelLeft);
        EXPECT_EQ(placement.Width, c.width);
    }
}

TEST(PageLayoutTest, EachKindStacksLabelAndControlWithItsOffsets) {
    struct Case {
        const char* name;
        TFieldKind kind;
        int column;
        int controlHeight;
        std::optional<int> labelTop, controlTop;
        int next;
    };
    // Tops start at 26. A text edit in column 1 lands at 26 + 13 - 2 = 37, and its next top is 37
    // + 21 + 1 = 59; money adds 2 and gives 60. Columns outside 1 to 3 get no tops and leave the
    // next top at 26.
    const Case cases[] = {
        {"text edit, column 1 (a -2)", TFieldKind::Text, 1, kEdit, 26, 37, 59},
        {"text edit, column 2 (a +1): three lower", TFieldKind::Text, 2, kEdit, 26, 40, 62},
        {"text edit, column 3", TFieldKind::Text, 3, kEdit, 26, 40, 62},
        {"money", TFieldKind::Money, 1, kEdit, 26, 37, 60},
        {"radio group sits 5 higher", TFieldKind::RadioGroup, 1, 120, 26, 32, 159},
        {"check box has no label", TFieldKind::Checkbox, 2, 17, std::nullopt, 26, 45},
        {"memo", TFieldKind::Memo, 2, 150, 26, 37, 189},
        {"column 4: no vertical placement", TFieldKind::Text, 4, kEdit, std::nullopt, std::nullopt,
         26},
        {"column 0 is left alone too", TFieldKind::Memo, 0, 150, std::nullopt, std::nullopt, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFieldPlacement placement =
            PlaceField(c.kind, 400, 3, c.column, kFirstColumnTop, kLabel, c.controlHeight);
        // A check box carries its own caption, so its label top has no meaning and is not
        // compared.
        if (c.kind != TFieldKind::Checkbox) {
            EXPECT_EQ(placement.LabelTop, c.labelTop);
        }
        EXPECT_EQ(placement.ControlTop, c.controlTop);
        EXPECT_EQ(placement.NextColumnTop, c.next);
    }
}

TEST(PageLayoutTest, FieldsOfOneColumnStackFromItsNextTop) {
    TFieldPlacement first = PlaceField(TFieldKind::Text, 400, 2, 1, kFirstColumnTop, kLabel, kEdit);
    TFieldPlacement second =
        PlaceField(TFieldKind::Money, 400, 2, 1, first.NextColumnTop, kLabel, kEdit);
    EXPECT_EQ(second.LabelTop, 59);
    EXPECT_EQ(second.ControlTop, 70);
    // The first edit covers pixels 37 to 57, so the second label at 59 clears it.
    EXPECT_GT(*second.LabelTop, *first.ControlTop + kEdit - 1);  // no overlap
}

TEST(PageLayoutTest, AResizeReflowsByColumn) {
    struct Case {
        const char* name;
        int groupWidth, columns, column, left, width;
    };
    // From column 2 on, the left is (column - 1) * (width + 8) + 8, while column 1 stays at 4.
    // Column 3 of 500/3 gives 2 * 162 + 8 = 332, which is 4 less than at its first placement.
    const Case cases[] = {
        {"400 wide, column 1", 400, 2, 1, 4, 188},
        {"400 wide, column 2", 400, 2, 2, 204, 188},
        {"500 wide, column 3", 500, 3, 3, 332, 154},
        {"500 wide, column 2", 500, 3, 2, 170, 154},
        {"column 4 of 400/2", 400, 2, 4, 596, 188},
        {"column 0 counts as the first", 400, 2, 0, 4, 188},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = ResizedFieldWidth(c.groupWidth, c.columns);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(ResizedLeft(c.column, width), c.left);
    }
}

TEST(PageLayoutTest, TallFieldsFillTheGroupWhenTheirColumnHoldsFewerThanThreeChildren) {
    struct Case {
        const char* name;
        TFieldKind kind;
        int children;
        std::optional<int> height;
    };
    // A captioned field counts as two children, its label and its control, so 4 means two fields.
    // A memo placed at 37 with height 247 ends at 284; a radio group starts 5 higher, at 32, and
    // its 252 reach the same bottom.
    const Case cases[] = {
        {"memo alone", TFieldKind::Memo, 2, 247},
        {"radio group alone gets 5 more", TFieldKind::RadioGroup, 2, 252},
        {"picture alone", TFieldKind::Picture, 2, 247},
        {"column list alone", TFieldKind::ColumnList, 2, 247},
        {"check list alone", TFieldKind::CheckList, 2, 247},
        {"memo without a caption label", TFieldKind::Memo, 1, 247},
        {"two fields in the column keep their heights", TFieldKind::Memo, 4, std::nullopt},
        {"three children are enough", TFieldKind::RadioGroup, 3, std::nullopt},
        {"a text edit never stretches", TFieldKind::Text, 2, std::nullopt},
        {"nor a check box", TFieldKind::Checkbox, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResizedHeight(c.kind, c.children, 300, kLabel), c.height);
    }
}

TEST(PageLayoutTest, ToolbarButtonsSitSideBySide) {
    // The left is 1 + 25 * index, counted from zero.
    EXPECT_EQ(ToolbarButtonLeft(0), 1);
    EXPECT_EQ(ToolbarButtonLeft(1), 26);
    EXPECT_EQ(ToolbarButtonLeft(2), 51);
}

}  // namespace
}  // namespace koralind::collection
