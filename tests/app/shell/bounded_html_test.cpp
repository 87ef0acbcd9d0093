// The report viewer lays out a bounded part of a very long text: a record's 10 MB memo kept the
// window busy for minutes.

#include "app/shell/bounded_html.h"

#include <gtest/gtest.h>

namespace koralind::app {
namespace {

TEST(BoundedHtml, LongTextsBetweenTagsAreCutWithANoteAndTheRestIsKept) {
    struct Case {
        const char* name;
        QString html;
        QString bounded;
    };
    const QString note =
        QStringLiteral(" &hellip; <i>[%1 more characters of this text are not shown here]</i>");
    const Case cases[] = {
        {"short texts", "<p>Pen <b>Black</b></p>", "<p>Pen <b>Black</b></p>"},
        {"a run at the bound", "<p>abcde</p>", "<p>abcde</p>"},
        {"a long run", "<p>abcdefghij</p><p>xy</p>", "<p>abcde" + note.arg(5) + "</p><p>xy</p>"},
        {"no tags at all", "abcdefg", "abcde" + note.arg(2)},
        {"a reference not cut in halves", "<p>abc&amp;defgh</p>", "<p>abc" + note.arg(10) + "</p>"},
        {"a whole reference kept", "<p>&lt;bcdefgh</p>", "<p>&lt;b" + note.arg(6) + "</p>"},
        {"an unclosed tag", "<p>ab<b", "<p>ab<b"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundLongTexts(c.html, 5), c.bounded) << c.name;
    }
    EXPECT_EQ(BoundLongTexts(QString(12345678, QLatin1Char('x'))).size(),
              kMaxShownTextRun + note.arg(QStringLiteral("12,325,678")).size());
}

}  // namespace
}  // namespace koralind::app
