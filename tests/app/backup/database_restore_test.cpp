/*
 * Runs the restore command on archives from a real backup, from chosen files or built by hand, and
 * compares the data folder byte for byte with an expected state. Most tests take a snapshot of the
 * folder, edit it into what the restore should leave and look for differences afterwards. They all
 * go through one helper, which checks what success, refusal and failure have in common: tables
 * closed, reopened and refreshed, and no working folder left in the temp folder.
 */
#include "app/backup/database_restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/backup/database_backup.h"
#include "backup_fixture.h"
#include "handmade_cabinet.h"
#include "platform/text_compare.h"

namespace koralind::app::backup::test {
namespace {

using engine::test::ReadWholeFile;
using engine::test::WriteWholeFile;

class DatabaseRestoreTest : public BackupTest {
protected:
    // Every question is answered with Yes unless a test changes this.
    DatabaseRestoreTest() { messages_.Answer = true; }

    void AddLink(const std::string& group) {
        // GROUP is a keyword of SQL, so the column name has to stand in quotes.
        Exec("INSERT INTO weblinks (CID, \"Group\", Link, Text) VALUES (1, '" + group +
             "', 'http://example.org', 'Example')");
    }
    // Restores and checks what every restore ends with, whatever it did.
    void Restore() {
        // A backup made earlier in the test has logged its own closing and reopening, which must
        // not count here.
        Window().Log.clear();
        RunRestore(setting_);
        EXPECT_EQ(Window().Log, (std::vector<std::string>{"close", "reopen", "refresh"}));
        EXPECT_TRUE(Window().TablesOpen());
        // Searching backwards from position 0 matches only at the start of the name. Names that
        // begin with "restore-" must be gone, while copies left by a backup may stay.
        for (const auto& item : std::filesystem::directory_iterator(TempFolder()))
            EXPECT_NE(item.path().filename().string().rfind("restore-", 0), 0u) << item.path();
    }
    // The file's copy in a folder of its own, for an archive of chosen files.
    std::string Kept(const std::string& name) {
        // The copy lies outside the data folder, so later changes to the tables and the restore
        // itself do not touch it.
        std::filesystem::create_directories(folder_ / "kept");
        const std::string copy = folder_ / ("kept/" + name);
        std::filesystem::copy_file(DataFolder() + "/" + name, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy;
    }
    // Finds the spelling a file has on disk, ignoring case, and gives an empty string when there
    // is none.
    std::string DataFileNamed(const std::string& name) {
        for (const auto& [file, bytes] : FolderState(DataFolder()))
            if (platform::SameText(file, name)) return file;
        return {};
    }
};

// The item table of the last collection and the system tables come back byte for byte.
TEST_F(DatabaseRestoreTest, BringsTheDataFolderBackToTheBackup) {
    Exec("CREATE TABLE items (ID INTEGER, Picture BLOB(0,1), PRIMARY KEY (ID))");
    Exec("INSERT INTO items (ID, Picture) VALUES (1, '" + std::string(3000, 'p') + "')");
    // Tells the commands which item table is in use through the window, as the fixture starts
    // without one.
    Window().ItemTable = "items";
    AddLink("Before");
    RunBackup(setting_);
    // The snapshot is taken after the backup and before the changes, so it shows the state the
    // archive holds.
    const auto backedUp = FolderState(DataFolder());
    AddLink("After");
    Exec("DELETE FROM weblinks WHERE \"Group\" = 'Before'");
    Exec("DELETE FROM items WHERE ID = 1");
    Exec("INSERT INTO items (ID, Picture) VALUES (2, 'q')");
    // The changes must have reached the files; otherwise the comparison after the restore would
    // pass even if nothing had been restored.
    ASSERT_NE(Differences(backedUp, FolderState(DataFolder())), std::vector<std::string>{});

    Restore();
    EXPECT_EQ(Differences(backedUp, FolderState(DataFolder())), std::vector<std::string>{});
    ASSERT_GE(messages_.Messages.size(), 2u);
    // Counted from the end, the question comes second to last and the result last; messages of the
    // backup stand before them.
    EXPECT_EQ(messages_.Messages.rbegin()[1], kRestoreQuestion);
    EXPECT_EQ(messages_.Messages.back().rfind(
                  "The database is restored from \"" + *ArchiveChoice + "\" (", 0),
              0u)
        << messages_.Messages.back();
    EXPECT_EQ(OpenDialogs, 1);
    std::vector<std::string> extracting;
    for (const auto& [file, bytes] : backedUp) extracting.push_back("Extracting " + file);
    extracting.push_back(" ");
    // The backup has left status texts of its own, so there must be more than the restore's share.
    // This also keeps the step back from the end, used in the next check, inside the list.
    EXPECT_EQ(Window().Statuses.size() > extracting.size(), true);
    EXPECT_TRUE(
        std::equal(extracting.begin(), extracting.end(),
                   Window().Statuses.end() - static_cast<std::ptrdiff_t>(extracting.size())));
}

TEST_F(DatabaseRestoreTest, NoExtractsNothingAndReopensTheTables) {
    RunBackup(setting_);
    // Makes the folder differ from the archive, so that an extraction despite the answer No would
    // show.
    AddLink("After");
    const auto current = FolderState(DataFolder());
    messages_.Answer = false;
    Restore();
    EXPECT_EQ(Differences(current, FolderState(DataFolder())), std::vector<std::string>{});
    // The question comes before the file dialog, so No means the dialog is never opened.
    EXPECT_EQ(OpenDialogs, 0);
}

// An archive of the reports table alone: the reports come back, the web links stay current.
TEST_F(DatabaseRestoreTest, FilesTheArchiveLacksStay) {
    std::vector<std::pair<std::string, std::string>> reportFiles;
    for (const auto& [file, bytes] : FolderState(DataFolder()))
        if (file.rfind("reports.", 0) == 0) reportFiles.push_back({Kept(file), ""});
    // The table must have brought more than one file, so that the archive holds a whole table and
    // not just a part of it.
    ASSERT_GE(reportFiles.size(), 2u);
    WriteArchive(folder_ / "reports.cab", reportFiles);
    AddLink("Current");
    Exec("INSERT INTO reports (CID, Name) VALUES (1, 'Current')");
    // The expected state starts from the folder with both tables changed, then takes the report
    // files back to their kept copies. The new web link remains, the new report does not.
    auto expected = FolderState(DataFolder());
    for (const auto& [copy, prefix] : reportFiles)
        expected[std::filesystem::path(copy).filename().string()] = ReadWholeFile(copy);
    ArchiveChoice = folder_ / "reports.cab";

    Restore();
    EXPECT_EQ(Differences(expected, FolderState(DataFolder())), std::vector<std::string>{});
}

TEST_F(DatabaseRestoreTest, AnEntryWithAFolderLandsInThatSubfolder) {
    WriteWholeFile(folder_ / "notes.txt", "notes");
    WriteArchive(folder_ / "notes.cab", {{folder_ / "notes.txt", "extra\\more"}});
    auto expected = FolderState(DataFolder());
    // The prefix "extra\\more" turns into two nested folders, neither of which exists before the
    // restore.
    expected["extra/more/notes.txt"] = "notes";
    ArchiveChoice = folder_ / "notes.cab";

    Restore();
    EXPECT_EQ(Differences(expected, FolderState(DataFolder())), std::vector<std::string>{});
}

// One table's files never stand side by side in two spellings: the archive's spelling wins.
TEST_F(DatabaseRestoreTest, AnotherSpellingReplacesTheTableFile) {
    const std::string templates = DataFileNamed("templates.dat");
    // The test makes sense only if the spelling on disk differs from the archive's "Templates.dat"
    // by case alone.
    ASSERT_EQ(templates, "templates.DAT");
    std::filesystem::copy_file(DataFolder() + "/" + templates, folder_ / "Templates.dat");
    WriteArchive(folder_ / "spelling.cab", {{folder_ / "Templates.dat", ""}});
    auto expected = FolderState(DataFolder());
    // The bytes are the same under both names, so only the key moves: the new spelling takes over
    // the content before the old one is erased.
    expected["Templates.dat"] = expected[templates];
    expected.erase(templates);
    ArchiveChoice = folder_ / "spelling.cab";

    Restore();
    EXPECT_EQ(Differences(expected, FolderState(DataFolder())), std::vector<std::string>{});
}

// A damaged archive, or one whose entry would land outside the data folder, changes nothing in
// the data folder and says so.
TEST_F(DatabaseRestoreTest, ADamagedOrHostileArchiveChangesNothing) {
    RunBackup(setting_);
    const std::string good = ReadWholeFile(*ArchiveChoice);
    // Added after the backup, so any file taken from the archive would show as a difference from
    // the current state.
    AddLink("Current");
    const auto current = FolderState(DataFolder());

    std::string flipped = good;
    // Flips a single bit and keeps the length, so this case differs from the truncated one in that
    // nothing is missing.
    flipped[flipped.size() - 200] ^= 0x20;
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 1000)},
        {"flipped byte", flipped},
        {"leaves the folder",
         HandmadeCabinet({{"weblinks.dat", "x"}, {"..\\escaped.txt", "evil"}})},
        {"absolute", HandmadeCabinet({{"/tmp/escaped.txt", "evil"}})},
        {"no cabinet", "just text"},
        {"empty", HandmadeCabinet({})},
    };
    for (const auto& row : cases) {
        WriteWholeFile(folder_ / "damaged.cab", row.archive);
        ArchiveChoice = folder_ / "damaged.cab";
        // The last message must belong to this case and not to the one before.
        messages_.Messages.clear();
        Restore();
        EXPECT_EQ(Differences(current, FolderState(DataFolder())), std::vector<std::string>{})
            << row.what;
        EXPECT_NE(LastMessage().find("Nothing was restored"), std::string::npos)
            << row.what << ": " << LastMessage();
        EXPECT_FALSE(std::filesystem::exists(folder_ / "escaped.txt"));
    }
}

// Moving files into the data folder never follows a link: a link in a file's place is replaced,
// and a link in a folder's place stops the restore before anything is written through it.
TEST_F(DatabaseRestoreTest, LinksInTheDataFolderAreNeverFollowed) {
    std::filesystem::create_directories(folder_ / "outside");
    WriteWholeFile(folder_ / "outside/target.txt", "keep");
    // The first link stands where a file will be restored, the second where a folder is expected.
    // Both lead to a folder outside the data folder.
    std::filesystem::create_symlink(folder_ / "outside/target.txt", DataFolder() + "/notes.txt");
    std::filesystem::create_directory_symlink(folder_ / "outside", DataFolder() + "/extra");
    WriteWholeFile(folder_ / "notes.txt", "restored");

    WriteArchive(folder_ / "file.cab", {{folder_ / "notes.txt", ""}});
    ArchiveChoice = folder_ / "file.cab";
    Restore();
    // The link itself has given way to an ordinary file with the restored text, and the file it
    // pointed to keeps its content.
    EXPECT_FALSE(std::filesystem::is_symlink(DataFolder() + "/notes.txt"));
    EXPECT_EQ(ReadWholeFile(DataFolder() + "/notes.txt"), "restored");
    EXPECT_EQ(ReadWholeFile(folder_ / "outside/target.txt"), "keep");

    // The prefix puts the same file below "extra", which is the linked folder, so writing it would
    // mean passing through the link.
    WriteArchive(folder_ / "folder.cab", {{folder_ / "notes.txt", "extra"}});
    ArchiveChoice = folder_ / "folder.cab";
    messages_.Messages.clear();
    Restore();
    EXPECT_NE(LastMessage().find("The restore stopped"), std::string::npos) << LastMessage();
    // Had the link been followed, the file would have appeared in the outside folder under its own
    // name.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "outside/notes.txt"));
}

}  // namespace
}  // namespace koralind::app::backup::test
