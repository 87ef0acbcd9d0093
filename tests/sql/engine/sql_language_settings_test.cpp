// Date constants of a statement are read in the session's language, whatever the process-wide
// format settings hold, and those settings stay as they were.

#include <gtest/gtest.h>

#include <string>

#include "platform/format_settings.h"
#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

constexpr std::uint16_t kGerman = 0x0407;

class SqlLanguageSettingsTest : public SqlStatementTest {
protected:
    SqlLanguageSettingsTest() : saved_(platform::CurrentFormatSettings()) {
        session_.SetPrivateDir(folder_.Path());
        // Settings of no language the tests use: a conversion reading them would fail.
        platform::CurrentFormatSettings().DateSeparator = "/";
        platform::CurrentFormatSettings().ShortDateFormat = "mm/dd/yyyy";
        unrelated_ = platform::CurrentFormatSettings();
    }
    ~SqlLanguageSettingsTest() override { platform::CurrentFormatSettings() = saved_; }

    platform::FormatSettings saved_;
    platform::FormatSettings unrelated_;
};

TEST_F(SqlLanguageSettingsTest, DateConstantsAreReadInTheSessionsLanguage) {
    session_.LanguageID = kGerman;
    Run("CREATE TABLE days (k INTEGER, d DATE)");
    Run("INSERT INTO days VALUES (1, '24.12.2026')");
    Run("INSERT INTO days VALUES (2, '31.12.2026')");
    Run("UPDATE days SET d = '25.12.2026' WHERE d = '24.12.2026'");
    EXPECT_EQ(Select("SELECT k FROM days WHERE d < '26.12.2026'"), "1\n");
    EXPECT_EQ(Select("SELECT k FROM days WHERE d = '31.12.2026' OR k = 1 ORDER BY k"), "1\n2\n");
    EXPECT_EQ(
        Select("SELECT k, MIN(d) FROM days GROUP BY k HAVING MIN(d) > '30.12.2026'").substr(0, 2),
        "2|");
    EXPECT_EQ(platform::CurrentFormatSettings(), unrelated_);

    session_.LanguageID = 0;
    EXPECT_EQ(Raised([&] { Select("SELECT k FROM days WHERE d = '31.12.2026'"); }).Message,
              "SQL error - Date, time, or timestamp expression expected, instead found "
              "'31.12.2026' in WHERE or JOIN clause");
    EXPECT_EQ(Select("SELECT k FROM days WHERE d = '2026-12-31'"), "2\n");
    EXPECT_EQ(platform::CurrentFormatSettings(), unrelated_);
}

}  // namespace
}  // namespace koralind::sql::statement_test
