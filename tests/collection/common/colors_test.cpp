/*
 * Checks how colour numbers turn into text, into Qt colours and back, and how doubles become pixel
 * counts. A colour is either an own colour with red in its lowest byte or a system colour looked
 * up in a palette. The tests run tables of cases through the conversions, then try the edges:
 * unknown names, no colour at all, and numbers too large for an integer.
 */
#include "collection/common/colors.h"

#include <gtest/gtest.h>

#include <QPalette>

#include "collection/common/rounding.h"
#include "collection/common/system_colors.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

// Each row is checked in both directions, so a colour with a name must be written by that name and
// others as eight hexadecimal digits. Reading is more lenient than writing: case is ignored and
// plain decimal numbers are taken.
TEST(Colors, NamesAndHexadecimalFormsRoundTrip) {
    struct Case {
        TColor color;
        const char* text;
    } const cases[] = {
        {clBlack, "clBlack"},    {clLime, "clLime"},        {clNavy, "clNavy"},
        {clWhite, "clWhite"},    {clWindow, "clWindow"},    {clBtnFace, "clBtnFace"},
        {0x888888, "$00888888"}, {0x00ABCDEF, "$00ABCDEF"}, {-1, "$FFFFFFFF"},
        {clNone, "clNone"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
    EXPECT_EQ(StringToColor("CLRED"), clRed);
    EXPECT_EQ(StringToColor("255"), 255);
    EXPECT_FALSE(StringToColor("reddish"));
    EXPECT_FALSE(StringToColor(""));
}

TEST(Colors, OwnColoursAreBgrAndSystemColoursComeFromThePalette) {
    testing::EnsureApplication();
    // The lowest byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    EXPECT_EQ(ToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(ToQColor(clWindow), QGuiApplication::palette().color(QPalette::Base));
    // -1 is no own colour; it reads as the window colour.
    EXPECT_EQ(ToQColor(-1), QGuiApplication::palette().color(QPalette::Base));
    EXPECT_EQ(ToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
}

// Templates, scripts and the charts meet in one colour number: a system colour written in either
// form is taken from the palette given, never painted as an own colour of its low bytes.
TEST(Colors, BothSystemColourFormsReadTheGivenPalette) {
    testing::EnsureApplication();
    QPalette palette;
    // The two roles get different colours that no low byte produces, so a mixed-up role or a
    // system number painted as an own colour fails.
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(4, 5, 6));
    struct Case {
        TColor color;
        QColor expected;
    } const cases[] = {
        {clBtnFace, QColor(1, 2, 3)}, {static_cast<TColor>(0x8000000Fu), QColor(1, 2, 3)},
        {clWindow, QColor(4, 5, 6)},  {static_cast<TColor>(0x80000005u), QColor(4, 5, 6)},
        {-1, QColor(4, 5, 6)},        {0x0000FF, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(ToQColor(c.color, palette), c.expected) << c.color;
    EXPECT_EQ(FromQColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
}

TEST(Rounding, HalvesGoToTheEvenNeighbourAndPixelsStayInRange) {
    struct Case {
        double value;
        std::int32_t rounded;
    } const cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.6, 3}};
    for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
    EXPECT_EQ(RoundToInt(1e300), INT32_MAX);
    // The second argument limits both signs, so -1e300 stops at -1000.
    EXPECT_EQ(RoundToInt(-1e300, 1000), -1000);
    EXPECT_EQ(RoundToInt(std::nan("")), 0);
    // The double version has no range to keep to and returns a huge value unchanged.
    EXPECT_EQ(RoundHalfEven(1e300), 1e300);
}

}  // namespace
}  // namespace koralind::collection
