/*
 * Checks that the online settings are read from an ini file, first with nothing written and then
 * with values in the Online section. Both reads use the same file object, so the second also shows
 * that written values take effect on the next call.
 */
#include "online/online_settings.h"

#include <gtest/gtest.h>

#include "collection/common/ini_file.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::online {
namespace {

TEST(OnlineSettings, ReadFromTheOnlineSectionWithDefaultsForWhatIsMissingOrUnreadable) {
    engine::test::ScratchFolder folder;
    collection::TIniFile file(folder.Path() + "/koralind.ini");
    // Nothing has been written yet, so each value here is a built-in default.
    const TOnlineSettings defaults = ReadOnlineSettings(file);
    EXPECT_EQ(defaults.OnlineServiceHost, "");
    EXPECT_EQ(defaults.HttpPort, 80);
    EXPECT_EQ(defaults.LinePort, 1008);
    EXPECT_EQ(defaults.TimeOut, std::chrono::seconds(60));
    EXPECT_EQ(defaults.SearchNamesUserId, "Tasu");
    EXPECT_EQ(defaults.SearchNamesPassword, "t7fexnod");

    file.WriteString("Online", "OnlineServiceHost", "127.0.0.1");
    file.WriteString("Online", "HttpPort", "41234");
    // The highest port number is 65535, so 70000 must be rejected while its neighbours in the
    // section are still read.
    file.WriteString("Online", "LinePort", "70000");
    file.WriteString("Online", "TimeOutSeconds", "15");
    file.WriteString("Online", "SearchNamesUserId", "guest");
    file.WriteString("Online", "SearchNamesPassword", "other");
    const TOnlineSettings read = ReadOnlineSettings(file);
    EXPECT_EQ(read.OnlineServiceHost, "127.0.0.1");
    EXPECT_EQ(read.HttpPort, 41234);
    EXPECT_EQ(read.LinePort, 1008) << "a port out of range keeps the default";
    EXPECT_EQ(read.TimeOut, std::chrono::seconds(15));
    EXPECT_EQ(read.SearchNamesUserId, "guest");
    EXPECT_EQ(read.SearchNamesPassword, "other");
}

}  // namespace
}  // namespace koralind::online
