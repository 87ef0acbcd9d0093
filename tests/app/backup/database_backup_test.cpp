/*
 * Runs the backup command on the fixture's data folder and checks the archive, the copies in the
 * temp folder, the messages and the window's status and gauge. A snapshot of the folder taken
 * before the run is the expectation, and its order by name is also the order expected of the
 * entries and status texts. The other tests answer No or cancel, write over an existing file and
 * make the run fail at two different stages.
 */
#include "app/backup/database_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/backup/cab_file.h"
#include "backup_fixture.h"
#include "platform/date_time.h"

namespace koralind::app::backup::test {
namespace {

using engine::test::ReadWholeFile;
using engine::test::WriteWholeFile;

using DatabaseBackupTest = BackupTest;

// The local time of a file's last change, to the two seconds an archive keeps.
platform::TDateTime ArchiveDateOf(const std::string& path) {
    const auto at = std::filesystem::last_write_time(path);
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(at));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The year counts from 1900 and the month from 0. Integer division rounds the seconds down to
    // an even number: 37 / 2 * 2 gives 36.
    return platform::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           platform::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec / 2 * 2, 0);
}

TEST_F(DatabaseBackupTest, ArchivesEveryFileOfTheDataFolderUnderItsBareName) {
    WriteWholeFile(DataFolder() + "/notes.txt", "no table, but part of the folder");
    // An empty subfolder is no regular file, so the snapshot leaves it out and the entry count
    // below demands that the archive does too.
    std::filesystem::create_directories(DataFolder() + "/folder");
    const auto state = FolderState(DataFolder());
    messages_.Answer = true;

    RunBackup(setting_);

    EXPECT_EQ(messages_.Messages,
              (std::vector<std::string>{kBackupQuestion,
                                        BackupDoneMessage(*ArchiveChoice, state.size())}));
    EXPECT_EQ(Proposed, "DORezozu.DID");
    EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen"}));
    EXPECT_TRUE(Window().TablesOpen());
    TCABFile archive;
    archive.SetCABFile(*ArchiveChoice);
    ASSERT_TRUE(archive.ListContents());
    std::vector<std::string> statuses;
    auto file = state.begin();
    // The counts have to agree before the loop, which moves an iterator through the snapshot in
    // step with the entries and would otherwise run past its end.
    ASSERT_EQ(archive.CABFileContents().Count(), state.size());
    for (const TCABFileEntry& entry : archive.CABFileContents()) {
        EXPECT_EQ(entry.Name, file->first);
        EXPECT_EQ(entry.FileSize, static_cast<std::int64_t>(file->second.size()));
        EXPECT_DOUBLE_EQ(entry.FileDate, ArchiveDateOf(DataFolder() + "/" + file->first));
        // The copies stay in the temp folder until the program shuts down.
        EXPECT_EQ(ReadWholeFile(TempFolder() + "/" + entry.Name), file->second);
        statuses.push_back("Preparing " + file->first);
        ++file;
    }
    statuses.push_back("Compressing backup..");
    // The last status is a single space, which replaces the compression text once the work is
    // over.
    statuses.push_back(" ");
    EXPECT_EQ(Window().Statuses, statuses);
    // Two values are needed for the checks that follow: the gauge reaches 100 and is then set back
    // to 0.
    ASSERT_GE(Window().Gauges.size(), 2u);
    EXPECT_EQ(Window().Gauges[Window().Gauges.size() - 2], 100);
    EXPECT_EQ(Window().Gauges.back(), 0);
}

TEST_F(DatabaseBackupTest, NoOrCancelTouchesNothing) {
    // The first round answers No to the question; the second answers Yes but gets no file name
    // from the dialog, which stands for Cancel. In both, the tables are not closed and the temp
    // folder is not even created.
    for (const bool answer : {false, true}) {
        messages_.Answer = answer;
        ArchiveChoice.reset();
        RunBackup(setting_);
        EXPECT_TRUE(Window().Log.empty());
        EXPECT_FALSE(std::filesystem::exists(TempFolder()));
    }
}

TEST_F(DatabaseBackupTest, ReplacesAnArchiveOfTheChosenName) {
    // The old content is no cabinet, so a listing that succeeds can only come from the new
    // archive.
    WriteWholeFile(*ArchiveChoice, "an older backup");
    messages_.Answer = true;
    RunBackup(setting_);
    TCABFile archive;
    archive.SetCABFile(*ArchiveChoice);
    ASSERT_TRUE(archive.ListContents());
    EXPECT_TRUE(archive.CABFileContents().HasEntry("weblinks.dat"));
}

// A backup that fails, at the copy or in the compression, says so, keeps the last good archive
// and leaves the window's tables open.
TEST_F(DatabaseBackupTest, FailuresKeepTheOldArchiveAndReopenTheTables) {
    WriteWholeFile(*ArchiveChoice, "the last good backup");
    messages_.Answer = true;
    const std::string blocked = FolderState(DataFolder()).begin()->first;

    // A folder under the name of the first file stands in the way of its copy in the temp folder.
    // It is removed after the checks so that the second run gets past this point.
    std::filesystem::create_directories(TempFolder() + "/" + blocked);
    RunBackup(setting_);
    EXPECT_NE(LastMessage().find("\"" + blocked + "\" could not be copied"), std::string::npos)
        << LastMessage();
    EXPECT_EQ(ReadWholeFile(*ArchiveChoice), "the last good backup");
    EXPECT_TRUE(Window().TablesOpen());
    std::filesystem::remove(TempFolder() + "/" + blocked);

    // From here the fake window throws at the first gauge value above 0, and the text of that
    // exception must reach the user as the message.
    Window().FailAtProgress = true;
    RunBackup(setting_);
    EXPECT_EQ(LastMessage(), "Injected failure");
    EXPECT_EQ(ReadWholeFile(*ArchiveChoice), "the last good backup");
    EXPECT_TRUE(Window().TablesOpen());
    EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen", "close", "reopen"}));
    // An unfinished archive would lie next to the chosen one, so the whole program folder is
    // listed. The temp folder is expected there, since the copies stay.
    std::vector<std::string> besideTheArchive;
    for (const auto& item : std::filesystem::directory_iterator(folder_.Path()))
        besideTheArchive.push_back(item.path().filename().string());
    std::sort(besideTheArchive.begin(), besideTheArchive.end());
    EXPECT_EQ(besideTheArchive,
              (std::vector<std::string>{"DORezozu.DID", "data", "private", "temp"}));
}

}  // namespace
}  // namespace koralind::app::backup::test
