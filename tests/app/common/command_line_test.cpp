#include "app/common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koralind::app {
namespace {

TEST(CommandLineTest, SwitchesAreWholeArguments) {
    struct Case {
        std::vector<std::string> arguments;
        bool noLoad;
        bool noPreview;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"/noload"}, true, false},
        {{"--noload", "--nopreview"}, true, true},
        {{"x", "/nopreview"}, false, true},
        {{"/tmp/noload-x", "/tmp/x/nopreview"}, false, false},
        {{"/NOLOAD"}, false, false},
    };
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.NoLoad, c.noLoad) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.NoPreview, c.noPreview) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace koralind::app
