// The report viewer lays out a bounded part of a very long text: a record's 10 MB memo kept the
// window busy for minutes.

#include "app/shell/bounded_html.h"

#include <gtest/gtest.h>

namespace koralind::app {
namespace {

// Checks how a long HTML text is shortened: a run of text between tags keeps its beginning up to
// the bound, and a note with the hidden count replaces the rest. Note builds that expected
// wording, so the cases differ only in the count.
std::string Note(const std::string& hidden) {
    return " &hellip; <i>[" + hidden + " more characters of this text are not shown here]</i>";
}

TEST(BoundedHtml, LongTextsBetweenTagsAreCutWithANoteAndTheRestIsKept) {
    struct Case {
        const char* name;
        std::string html;
        std::string bounded;
    };
    // A reference counts by its written characters: in the ampersand case the fifth character
    // falls inside the reference, so the cut moves back to 3 and 10 of 13 are hidden.
    const Case cases[] = {
        {"short texts", "<p>Pen <b>Black</b></p>", "<p>Pen <b>Black</b></p>"},
        {"a run at the bound", "<p>abcde</p>", "<p>abcde</p>"},
        {"a long run", "<p>abcdefghij</p><p>xy</p>", "<p>abcde" + Note("5") + "</p><p>xy</p>"},
        {"no tags at all", "abcdefg", "abcde" + Note("2")},
        {"a reference not cut in halves", "<p>abc&amp;defgh</p>", "<p>abc" + Note("10") + "</p>"},
        {"a whole reference kept", "<p>&lt;bcdefgh</p>", "<p>&lt;b" + Note("6") + "</p>"},
        {"characters, not bytes, counted", "<p>\u00e9\u20ac\u00e9\u20ac\u00e9</p>",
         "<p>\u00e9\u20ac\u00e9\u20ac\u00e9</p>"},
        {"no character cut in its bytes", "<p>abcd\u20ac\u00e9fg</p>",
         "<p>abcd\u20ac" + Note("3") + "</p>"},
        {"an unclosed tag", "<p>ab<b", "<p>ab<b"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundLongTexts(c.html, 5), c.bounded) << c.name;
    }
    // The expected count holds only while kMaxShownTextRun is 20,000: 12,345,678 less 20,000 is
    // 12,325,678.
    EXPECT_EQ(BoundLongTexts(std::string(12345678, 'x')),
              std::string(kMaxShownTextRun, 'x') + Note("12,325,678"));
}

}  // namespace
}  // namespace koralind::app
