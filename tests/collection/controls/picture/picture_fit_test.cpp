// Where the picture control paints a picture: shrunk to fit keeping its aspect ratio, never
// enlarged, halves rounded to even, centred by integer halves.

#include <gtest/gtest.h>

#include "collection/controls/picture/picture_fit.h"

namespace koralind::collection {
namespace {

// Runs a table of picture and client sizes through PictureRect and compares the painted rectangle,
// with its name in the failure text. With stretch on, the side that overshoots more sets the
// scale: 400 x 1000 in 200 x 200 becomes 80 x 200.
TEST(PictureFitTest, PicturesShrinkToTheClientAndNeverGrow) {
    // Halving 101 gives 50.5, which becomes 50, and 103 gives 51.5, which becomes 52. Centring
    // drops the half: (200 - 51) / 2 is 74. A picture left larger than the client gets a negative
    // corner: (200 - 1000) / 2 is -400.
    struct Case {
        const char* name;
        QSize picture;
        QSize client;
        bool stretch;
        bool center;
        QRect painted;
    } cases[] = {
        {"wide, centred", {1000, 500}, {200, 200}, true, true, {0, 50, 200, 100}},
        {"wide, at the top", {1000, 500}, {200, 200}, true, false, {0, 0, 200, 100}},
        {"tall, centred", {300, 600}, {200, 200}, true, true, {50, 0, 100, 200}},
        {"small, not enlarged", {50, 40}, {200, 200}, true, false, {0, 0, 50, 40}},
        {"small, centred", {50, 40}, {200, 200}, true, true, {75, 80, 50, 40}},
        {"half rounds down to even", {400, 101}, {200, 200}, true, false, {0, 0, 200, 50}},
        {"half rounds up to even", {400, 103}, {200, 200}, true, false, {0, 0, 200, 52}},
        {"both sides too large", {400, 1000}, {200, 200}, true, false, {0, 0, 80, 200}},
        {"no stretch keeps the size", {1000, 500}, {200, 200}, false, false, {0, 0, 1000, 500}},
        {"no stretch, centred", {1000, 500}, {200, 200}, false, true, {-400, -150, 1000, 500}},
        {"odd free space", {51, 40}, {200, 200}, true, true, {74, 80, 51, 40}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureRect(c.picture, c.client, c.stretch, c.center), c.painted) << c.name;
    }
}

}  // namespace
}  // namespace koralind::collection
