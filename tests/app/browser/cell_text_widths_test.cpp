// Cell texts measured for fitting the grid's columns: Latin text from its characters' cached
// advances, anything else whole, both as wide as the font lays the text out.

#include "app/browser/cell_text_widths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <cmath>

#include "tests/collection/support/qt_application.h"

namespace koralind::app {
namespace {

TEST(CellTextWidthsTest, TextsAreAsWideAsTheFontLaysThemOut) {
    collection::testing::EnsureApplication();
    const QFont font = QApplication::font();
    const QFontMetricsF whole(font);
    TCellTextWidths widths(font);
    const struct {
        const char* Name;
        QString Text;
        bool Simple;
    } cases[] = {
        {"empty", QString(), true},
        {"digits and signs", QStringLiteral("1,000,000.00 $"), true},
        {"letters of both cases", QStringLiteral("Penny Black, Great Britain"), true},
        {"accented Latin", QStringLiteral("Österreich Åland Łódź Ærø"), true},
        {"the same letters again, from the cache", QStringLiteral("Penny Black, Great Britain"),
         true},
        {"a combining mark", QStringLiteral("Cafe\u0301"), false},
        {"Arabic letters that join", QStringLiteral("\u0645\u0635\u0631"), false},
        {"Chinese", QStringLiteral("\u4e2d\u56fd\u90ae\u7968"), false},
        {"a tab", QStringLiteral("a\tb"), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const qreal laidOut = whole.horizontalAdvance(test.Text);
        const int measured = widths.Of(test.Text);
        if (test.Simple) {
            // Kerning pairs only narrow a text laid out whole: the sum of advances is never less,
            // and no more than a pixel a character more.
            EXPECT_GE(measured, std::floor(laidOut));
            EXPECT_LE(measured, std::ceil(laidOut) + test.Text.size());
        } else {
            EXPECT_EQ(measured, static_cast<int>(std::ceil(laidOut)));
        }
    }
}

}  // namespace
}  // namespace koralind::app
