#include "app/common/window_layout.h"

#include <gtest/gtest.h>

namespace koralind::app {
namespace {

TEST(WindowLayoutTest, WindowsAreKeptOnTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    struct Case {
        QRect window;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},
        {{-50, -20, 800, 600}, {0, 0, 800, 600}},
        {{900, 700, 800, 600}, {224, 168, 800, 600}},
        {{10, 10, 2000, 1500}, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepOnScreen(c.window, screen), c.expected) << c.window.x();
    EXPECT_EQ(KeepOnScreen(QRect(5000, 5000, 10, 10), QRect()), QRect(5000, 5000, 10, 10));
}

TEST(WindowLayoutTest, ProportionsOfTheMainWindow) {
    EXPECT_EQ(CentredOn(QRect(100, 100, 800, 600), QSize(200, 100)), QRect(400, 350, 200, 100));
    EXPECT_EQ(FirstMainWindowSize(QSize(1920, 1080)), QSize(1400, 864));
    EXPECT_EQ(FirstMainWindowSize(QSize(640, 480)), QSize(800, 600));
    EXPECT_EQ(SidePanelWidth(1000), 250);
    EXPECT_EQ(SidePanelWidth(600), 200);
    EXPECT_EQ(SidePanelWidth(2000), 320);
    EXPECT_EQ(BrowserAndPagesHeights(600), std::make_pair(240, 360));
    EXPECT_EQ(BrowserAndPagesHeights(250), std::make_pair(120, 130));
    EXPECT_EQ(BrowserAndPagesHeights(100), std::make_pair(50, 50));
}

TEST(WindowLayoutTest, ABarWrapsOntoNewLinesAndKeepsItsStretchedTailRight) {
    const QSize button(40, 20);
    const QSize box(60, 30);
    const std::vector<TBarItem> items = {{button}, {button}, {{}, true}, {box}, {button}};
    struct Case {
        int width;
        std::vector<QRect> places;
    };
    const Case cases[] = {
        // One line: the tail after the stretch stands at the right end.
        {300, {{0, 5, 40, 20}, {45, 5, 40, 20}, {}, {195, 0, 60, 30}, {260, 5, 40, 20}}},
        // The box just fits the first line; the last button goes down, still at the right.
        {150, {{0, 5, 40, 20}, {45, 5, 40, 20}, {}, {90, 0, 60, 30}, {110, 35, 40, 20}}},
        // Two lines: the tail that went down is pushed right on its own line.
        {140, {{0, 0, 40, 20}, {45, 0, 40, 20}, {}, {35, 25, 60, 30}, {100, 30, 40, 20}}},
        // Narrower than any item: one item a line, none lost.
        {10, {{0, 0, 40, 20}, {0, 25, 40, 20}, {}, {0, 50, 60, 30}, {0, 85, 40, 20}}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapBarItems(items, c.width, 5), c.places) << c.width;
}

TEST(WindowLayoutTest, ThumbnailSizeComesFromItsSettingText) {
    struct Case {
        const char* text;
        QSize size;
    };
    const Case cases[] = {{"64 * 64", {64, 64}},   {"128*96", {128, 96}}, {" 32 *  48 ", {32, 48}},
                          {"", {64, 64}},          {"0 * 10", {64, 64}},  {"big * small", {64, 64}},
                          {"-5 * 20", {64, 64}},   {"48", {64, 64}}};
    for (const Case& c : cases) EXPECT_EQ(ThumbnailSize(c.text), c.size) << c.text;
}

}  // namespace
}  // namespace koralind::app
