/*
 * Runs ParseCommandLine over a table of argument lists and compares its three flags and its list
 * of unknown arguments with each row, then checks the usage text and the message for an unknown
 * argument.
 */
#include "app/common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koralind::app {
namespace {

// Switches are whole arguments; everything else is kept as unknown, to be named on the terminal.
TEST(CommandLineTest, SwitchesAreWholeArgumentsAndTheRestIsNamed) {
    using Lines = std::vector<std::string>;
    struct Case {
        Lines arguments;
        bool noLoad;
        bool noPreview;
        bool help;
        Lines unknown;
    };
    // The lists hold no program name, so the first element already counts as an argument. A path
    // that merely contains or ends in a switch's name, such as "/tmp/x/nopreview", sets no flag
    // and stays in the unknown list unchanged; "/NOLOAD" does the same because case matters.
    const Case cases[] = {
        {{}, false, false, false, {}},
        {{"/noload"}, true, false, false, {}},
        {{"--noload", "--nopreview"}, true, true, false, {}},
        {{"x", "/nopreview"}, false, true, false, {"x"}},
        {{"/tmp/noload-x", "/tmp/x/nopreview"},
         false,
         false,
         false,
         {"/tmp/noload-x", "/tmp/x/nopreview"}},
        {{"/NOLOAD"}, false, false, false, {"/NOLOAD"}},
        {{"--help"}, false, false, true, {}},
        {{"--noload", "-h"}, true, false, true, {}},
        {{"/?"}, false, false, true, {}},
    };
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        // Expectations do not stop the loop, so the printed arguments tell which row failed.
        EXPECT_EQ(line.NoLoad, c.noLoad) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.NoPreview, c.noPreview) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.Help, c.help) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.Unknown, c.unknown) << ::testing::PrintToString(c.arguments);
    }
    EXPECT_NE(CommandLineUsage().find("--noload"), std::string::npos);
    EXPECT_EQ(UnknownArgumentMessage("--nolaod"),
              "koralind: ignoring the unknown argument \"--nolaod\" (koralind --help lists the "
              "switches)");
}

}  // namespace
}  // namespace koralind::app
