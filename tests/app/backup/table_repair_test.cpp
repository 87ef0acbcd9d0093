/*
 * Runs the repair over real files in the fixture's data folder, once with a sound table full of
 * deleted records and once with a file that is no table. Each test then checks the files left
 * behind, the messages shown, and what the window recorded. In both, the tables must be closed
 * before the work and open again after it.
 */
#include "app/backup/table_repair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup_fixture.h"

namespace koralind::app::backup::test {
namespace {

using engine::test::WriteWholeFile;

using TableRepairTest = BackupTest;

// A table with deleted records shrinks, and the optimisation keeps no backup files.
TEST_F(TableRepairTest, RepairAndOptimiseShrinkTablesAndKeepNoBackups) {
    Exec("CREATE TABLE items (ID INTEGER, Name CHARACTER(200), Notes BLOB(0,1), PRIMARY KEY (ID))");
    for (int id = 1; id <= 200; ++id) {
        Exec("INSERT INTO items (ID, Name, Notes) VALUES (" + std::to_string(id) + ", 'item " +
             std::to_string(id) + "', '" + std::string(600, 'n') + "')");
    }
    // Leaves 20 of the 200 records, so the file has plenty of space to give back.
    Exec("DELETE FROM items WHERE ID > 20");
    const std::string table = DataFolder() + "/items.DAT";
    ASSERT_TRUE(std::filesystem::exists(table));
    // Measured after the deletion, so a smaller file later is the work of the run and not of the
    // DELETE.
    const auto sizeBefore = std::filesystem::file_size(table);

    RunRepairAndOptimise(setting_);

    // The message carries the number of tables, counted here from the folder so that the test does
    // not depend on which other tables the fixture puts there.
    std::size_t tables = 0;
    for (const auto& item : std::filesystem::directory_iterator(DataFolder())) {
        const std::string extension = item.path().extension().string();
        if (extension == ".DAT" || extension == ".dat") ++tables;
    }
    // Comparing the whole list also proves that no table was reported as faulty.
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{RepairDoneMessage(tables)});
    EXPECT_LT(std::filesystem::file_size(table), sizeBefore);
    for (const auto& item : std::filesystem::directory_iterator(DataFolder())) {
        const std::string extension = item.path().extension().string();
        EXPECT_TRUE(extension != ".DBK" && extension != ".IBK" && extension != ".BBK")
            << item.path();
    }
    EXPECT_NE(
        std::find(Window().Statuses.begin(), Window().Statuses.end(), "Repairing - items.DAT"),
        Window().Statuses.end());
    EXPECT_NE(
        std::find(Window().Statuses.begin(), Window().Statuses.end(), "Optimizing - items.DAT"),
        Window().Statuses.end());
    // The run ends by setting the status to a single space, not to an empty text.
    EXPECT_EQ(Window().Statuses.back(), " ");
    EXPECT_NE(std::find(Window().Gauges.begin(), Window().Gauges.end(), 100),
              Window().Gauges.end());
    EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen"}));
    EXPECT_TRUE(Window().TablesOpen());
}

TEST_F(TableRepairTest, ATableBeyondRepairIsNamedAndTheRunReopensTheTables) {
    WriteWholeFile(DataFolder() + "/broken.dat", "no table at all");
    RunRepairAndOptimise(setting_);
    // An assertion that stops the test, because the lines below index both messages.
    ASSERT_EQ(messages_.Messages.size(), 2u);
    EXPECT_NE(messages_.Messages[0].find("\"broken.dat\" has faults the repair could not mend"),
              std::string::npos)
        << messages_.Messages[0];
    EXPECT_NE(messages_.Messages[1].find("repaired and optimised"), std::string::npos);
    // A file that cannot be mended is reported but stays in the folder, and the closing message
    // still comes.
    EXPECT_TRUE(std::filesystem::exists(DataFolder() + "/broken.dat"));
    EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen"}));
    EXPECT_TRUE(Window().TablesOpen());
}

}  // namespace
}  // namespace koralind::app::backup::test
