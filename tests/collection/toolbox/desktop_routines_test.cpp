// The toolbox routines that lean on the desktop: waiting with events going on, rows of wrapped
// text, console programs and file-type icons.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <filesystem>

#include "collection/toolbox/console_process.h"
#include "collection/toolbox/delay.h"
#include "collection/toolbox/shell_icons.h"
#include "collection/toolbox/text_rows.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection::toolbox {
namespace {

using engine::test::ScratchFolder;

// Gives the file back byte for byte. A file that can't be opened reads as "<missing>", so a test
// that expects "" proves that the file exists and is empty.
std::string ReadAll(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    char buffer[4096];
    // The count from fread goes to append, so NUL bytes in the file are kept; a count of 0, at the
    // end or on an error, ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

class DesktopRoutines : public ::testing::Test {
protected:
    // Runs before each test body, as the timer, the text measuring and the pixmaps below rely on a
    // Qt application object.
    DesktopRoutines() { testing::EnsureApplication(); }
    ScratchFolder folder;
};

TEST_F(DesktopRoutines, DelayWaitsItsTimeWhileEventsAreProcessed) {
    bool fired = false;
    // A zero timer fires only from the event loop, so fired can become true only if Delay handles
    // events while it waits.
    QTimer::singleShot(0, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    Delay(30);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 30);
    // Zero and negative times have no result to check; the test passes when both calls return.
    Delay(0);
    Delay(-5);
}

TEST_F(DesktopRoutines, RowsAddATenthRoundedHalfToEvenAndOne) {
    struct Case {
        // The rows are lines + lines / 10, rounded, + 1. 5 lines give 5 + 0 + 1 = 6, as 0.5 goes
        // to the even 0; 15 give 15 + 2 + 1 = 18, as 1.5 goes to 2.
        std::int32_t lines, rows;
    } const cases[] = {{0, 1}, {1, 2}, {4, 5}, {5, 6}, {6, 8}, {14, 16}, {15, 18}, {25, 28}};
    for (const Case& c : cases) EXPECT_EQ(RowsForLines(c.lines), c.rows) << c.lines;
}

TEST_F(DesktopRoutines, RowsFollowTheLinesOfTheWrappedText) {
    EXPECT_EQ(countrows("one line", 2000), RowsForLines(1));
    EXPECT_EQ(countrows("a\nb\nc\nd\ne", 2000), RowsForLines(5));
    const std::string words = "word word word word word word word word word word word word";
    const std::int32_t narrow = countrows(words, 60);
    EXPECT_GT(narrow, countrows(words, 2000));
    // Each count has its own rounding and its own extra row, so twice the text need not give twice
    // the rows. If the words wrap to 6 lines, narrow is 8, and 12 lines give 14 = 2 * 8 - 2.
    EXPECT_GE(countrows(words + "\n" + words, 60), 2 * narrow - 2);
}

TEST_F(DesktopRoutines, AConsoleProgramRunsWithoutAShellAndItsOutputGoesToTheFile) {
    const std::string out = folder / "out.txt";
    // The quoted part reaches sh as one argument. The exit code comes back as the result, and both
    // output streams end up in the one file.
    EXPECT_EQ(ExecConsoleApp("sh -c \"echo to out; echo to err >&2; exit 3\"", out), 3u);
    EXPECT_EQ(ReadAll(out), "to out\nto err\n");

    // The words reach echo as they are: no shell reads ";", "$" or ">".
    const std::string marker = folder / "marker";
    EXPECT_EQ(ExecConsoleApp("echo $HOME; touch " + marker + " > x", out), 0u);
    EXPECT_EQ(ReadAll(out), "$HOME; touch " + marker + " > x\n");
    EXPECT_FALSE(std::filesystem::exists(marker));

    engine::test::WriteWholeFile(out, "old contents");
    // A program that can't be started answers 0, like one that exits with 0.
    EXPECT_EQ(ExecConsoleApp(folder / "no-such-program", out), 0u);
    EXPECT_EQ(ReadAll(out), "") << "the output file is truncated even when nothing runs";
    EXPECT_EQ(ExecConsoleApp("true", folder / "no/folder/out.txt"), 0u);
    // The inner sh replaces $$ with its own process id and kills itself. A process ended by a
    // signal has no exit code, and the result is then -1 as an unsigned number.
    EXPECT_EQ(ExecConsoleApp("sh -c \"kill -9 $$\"", out), 0xFFFFFFFFu);
}

// A small icon theme of one icon makes the lookups independent of the desktop the tests run on.
TEST_F(DesktopRoutines, FileTypeIconsComeFromTheIconThemeAsSmallIds) {
    const std::filesystem::path theme = std::filesystem::path(folder.Path()) / "icons" / "test";
    std::filesystem::create_directories(theme / "16x16" / "mimetypes");
    engine::test::WriteWholeFile(
        (theme / "index.theme").string(),
        "[Icon Theme]\nName=test\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\n"
        "Type=Fixed\n");
    QImage pdf(16, 16, QImage::Format_ARGB32);
    pdf.fill(Qt::red);
    ASSERT_TRUE(
        pdf.save(QString::fromStdString((theme / "16x16/mimetypes/application-pdf.png").string())));
    // The theme settings belong to the whole process, so they are kept here and put back at the
    // end. The last ASSERT stands before the change, as a failing one leaves the function and
    // would skip the restoring.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(folder / "icons")});
    QIcon::setThemeName("test");

    const std::int32_t small = GetIconIndirect(".pdf", TIconKind::ShellSmall);
    EXPECT_GT(small, 0);
    EXPECT_EQ(GetIconIndirect("PDF", TIconKind::ShellSmall), small);
    EXPECT_EQ(GetIconFromType("application/pdf", TIconKind::ShellSmall), small);
    const std::int32_t large = GetIconFromType("application/pdf", TIconKind::ShellLarge);
    EXPECT_GT(large, 0);
    // The size is part of what an id stands for, even though the theme holds a single 16 pixel
    // picture.
    EXPECT_NE(large, small);
    EXPECT_EQ(ShellIconPixmap(small).width(), 16);
    // 0 is the answer for "no icon", and an id that was never given out has no picture either.
    EXPECT_TRUE(ShellIconPixmap(0).isNull());
    EXPECT_TRUE(ShellIconPixmap(1000).isNull());

    EXPECT_EQ(GetIconIndirect("no-such-extension", TIconKind::ShellSmall), 0);
    EXPECT_EQ(GetIconIndirect("", TIconKind::ShellSmall), 0);
    EXPECT_EQ(GetIconFromType("no/such-type", TIconKind::ShellSmall), 0);
    EXPECT_EQ(GetIconFromType("text/x-csrc", TIconKind::ShellSmall), 0) << "no icon in the theme";

    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
}

}  // namespace
}  // namespace koralind::collection::toolbox
