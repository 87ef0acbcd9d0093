/*
 * Seeds a program folder inside a scratch folder, then checks which files are on disk and what the
 * seeded tables answer to SQL. Three starting states are covered: no folder yet, a staging folder
 * left beside a file of the user's, and a folder seeded before. Each check uses the same k/ folder
 * under the fixture's own, and the template query reads the data folder, so it makes sense only
 * after seeding has run.
 */
#include "app/program/folder_seeding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/program/program_folder.h"
#include "platform/text_compare.h"
#include "collection/install/system_tables.h"
#include "sql/session_list.h"
#include "tests/collection/support/database_fixture.h"

namespace koralind::app {
namespace {
namespace fs = std::filesystem;

class FolderSeedingTest : public collection::testing::DatabaseTest {
protected:
    std::string App() const { return folder_.Path() + "/k/"; }
    // The templates row ids, one line each, read from the seeded data folder.
    std::string TemplateIds() {
        // The database is pointed at the seeded folder on each call, so this must follow
        // SeedProgramFolder.
        database_->SetDirectory(DataFolder(App()));
        return Select("select tid from templates order by tid");
    }
};

TEST_F(FolderSeedingTest, AFreshFolderGetsTheDatabaseTheSampleTemplatesAndTheSeedFiles) {
    SeedProgramFolder(App());
    EXPECT_TRUE(HasSystemTables(App()));
    EXPECT_FALSE(fs::exists(SeedingFolder(App())));
    for (const std::string& table : collection::SystemTableNames()) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(DataFolder(App()))) {
            // The folder is scanned and names compared with SameText because the files can differ
            // in letter case from table + ".dat", as Collections.DAT does.
            found |= platform::SameText(entry.path().filename().string(), table + ".dat");
        }
        EXPECT_TRUE(found) << table;
    }
    for (const char* file : {"tips.txt", "icons/noicon.ico", "collection.html",
                             "icons/koralind-stamps.ico", "icons/koralind-trading-cards.ico"}) {
        EXPECT_GT(fs::file_size(App() + file), 0u) << file;
    }
    EXPECT_EQ(TemplateIds(), "koralind-stamps\nkoralind-trading-cards\n");
}

// A start cut short while building the database left its staging folder: the next start builds
// it anew; files the user changed are kept.
TEST_F(FolderSeedingTest, AnInterruptedSeedingIsDoneAgainAndKeepsTheUsersFiles) {
    fs::create_directories(SeedingFolder(App()));
    std::ofstream(SeedingFolder(App()) + "Collections.DAT") << "half a table";
    std::ofstream(App() + "tips.txt") << "My own tip.\n";
    SeedProgramFolder(App());
    EXPECT_FALSE(fs::exists(SeedingFolder(App())));
    EXPECT_EQ(TemplateIds(), "koralind-stamps\nkoralind-trading-cards\n");
    std::ifstream tips(App() + "tips.txt");
    std::string line;
    std::getline(tips, line);
    EXPECT_EQ(line, "My own tip.");
}

TEST_F(FolderSeedingTest, ASeededFolderIsLeftAsItIs) {
    SeedProgramFolder(App());
    sql::FreeSessions();
    const auto written = fs::last_write_time(DataFolder(App()) + "Collections.DAT");
    SeedProgramFolder(App());
    // An equal write time shows the table was not rewritten; comparing contents would miss a
    // rewrite with the same bytes.
    EXPECT_EQ(fs::last_write_time(DataFolder(App()) + "Collections.DAT"), written);
}

}  // namespace
}  // namespace koralind::app
