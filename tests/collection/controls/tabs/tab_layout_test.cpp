// The tab strip's geometry as pure functions: strip height, tab widths with the lost pixel, the
// area the tabs lie in, hit-testing and accelerators.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection/controls/tabs/tab_layout.h"

namespace koralind::collection {
namespace {

TEST(TabLayoutTest, TheStripIsTheTextHeightPlusFiveOrTheImagesIfHigherThenPlusThree) {
    EXPECT_EQ(TabHeightFor(13, 0), 21);
    EXPECT_EQ(TabHeightFor(13, 16), 21);  // 18 beats 16
    EXPECT_EQ(TabHeightFor(13, 24), 27);
}

TEST(TabLayoutTest, WidthsShareTheAvailablePixels) {
    struct Case {
        const char* name;
        std::vector<int> natural;
        int available;
        std::vector<int> widths;
    } cases[] = {
        // A first pass keeps tab 0 (40 <= 100); the second share, 130, keeps nothing; 261 mod
        // 130 = 1 gives no tab a spare pixel.
        {"one fits, two share", {40, 200, 300}, 301, {40, 130, 130}},
        // 302 mod 100 = 2: only one tab gets the spare pixel, one pixel stays unused.
        {"the lost pixel", {150, 200, 300}, 302, {101, 100, 100}},
        {"all fit", {30, 40, 50}, 300, {30, 40, 50}},
        {"remainder 2 widens one", {90, 90, 90}, 89, {30, 29, 29}},
        {"remainder 3 of 4", {90, 90, 90, 90}, 103, {26, 26, 25, 25}},
        {"no tabs", {}, 300, {}},
        {"fewer pixels than tabs", {10, 10, 10}, 2, {}},
        {"as many pixels as tabs", {10, 10, 10}, 3, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcTabWidths(c.natural, c.available), c.widths) << c.name;
    }
}

TEST(TabLayoutTest, NaturalWidthsAndTheNarrowestDrawnTab) {
    EXPECT_EQ(NaturalTabWidth(50, 4, 0), 62);
    EXPECT_EQ(NaturalTabWidth(50, 4, 16), 78);
    EXPECT_FALSE(TabIsDrawn(11, 4));
    EXPECT_TRUE(TabIsDrawn(12, 4));
}

TEST(TabLayoutTest, TheTabAreaLiesInsideTheStripOnThePagesSide) {
    TTabStripGeometry top{200, 100, 21, 5, 5, TGSTabOrientation::toTop};
    EXPECT_EQ(TabStripRect(top), QRect(0, 0, 200, 21));
    EXPECT_EQ(TabAreaRect(top), RectLTRB(6, 4, 199, 20));
    TTabStripGeometry bottom = top;
    bottom.Orientation = TGSTabOrientation::toBottom;
    EXPECT_EQ(TabStripRect(bottom), QRect(0, 79, 200, 21));
    EXPECT_EQ(TabAreaRect(bottom), RectLTRB(6, 80, 199, 96));
    EXPECT_EQ(AvailableTabWidth(top), 190);
}

TEST(TabLayoutTest, HitTestingIncludesLeftAndTopEdgesOnly) {
    const QRect area = RectLTRB(6, 4, 199, 20);
    const std::vector<int> widths = {40, 50};
    struct Case {
        QPoint point;
        int tab;
    } cases[] = {
        {{6, 4}, 0},   {{45, 19}, 0}, {{46, 10}, 1}, {{95, 10}, 1}, {{96, 10}, -1},
        {{10, 3}, -1}, {{10, 20}, -1}, {{5, 10}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitTestTabs(area, widths, c.point), c.tab) << c.point.x() << "," << c.point.y();
    }
    EXPECT_EQ(HitTestTabs(area, {}, {10, 10}), -1);
}

TEST(TabLayoutTest, AcceleratorsAreTheCharacterAfterASingleAmpersand) {
    EXPECT_EQ(AcceleratorOf("&General"), QChar(u'G'));
    EXPECT_EQ(AcceleratorOf("Save && E&xit"), QChar(u'x'));
    EXPECT_TRUE(AcceleratorOf("Plain").isNull());
    EXPECT_TRUE(AcceleratorOf("Ends&").isNull());
    const std::vector<std::string> captions = {"&Items", "Ex&tras", "&Tools"};
    EXPECT_EQ(FindAcceleratorTab(captions, QChar(u'T')), 1);  // the first caption that has it
    EXPECT_EQ(FindAcceleratorTab(captions, QChar(u'i')), 0);  // without regard to case
    EXPECT_EQ(FindAcceleratorTab(captions, QChar(u'q')), -1);
}

}  // namespace
}  // namespace koralind::collection
