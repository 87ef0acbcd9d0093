/*
 * Checks sessions, the directories they open, transactions that span a directory's tables, and the
 * start and stop of the engine as a whole. Control runs from a session to a directory to its
 * tables, and closing runs the other way, with a directory counted by reference. Failures come
 * back in two forms: create, close, delete and rename give a negated error code, while a failed
 * transaction start or a missing engine is caught through CodeOf as the plain code. The file list
 * belongs to the process and not to a session, so the tests that create tables empty it at their
 * end.
 */
#include "engine/table/data_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/table/data_directory.h"
#include "engine/table/engine_globals.h"
#include "tests/engine/table/data_table_fixture.h"

namespace koralind::engine {
namespace {

using tableops::CodeOf;
using test::ScratchFolder;
using test::WriteWholeFile;

TEST(DataSessionTest, StartsWithTheDefaultSettings) {
    TDataSession session;
    EXPECT_EQ(session.LockRetryCount, 15);
    EXPECT_EQ(session.LockWaitTime, 100);
    EXPECT_FALSE(session.ForceBufferFlush);
    EXPECT_FALSE(session.StrictChangeDetection);
    EXPECT_EQ(session.SortID, 0);
    // current_path() has no slash at its end, while the session's folders carry one. Until
    // SetPrivateDir is called the private directory equals the startup directory.
    EXPECT_EQ(session.StartupDir(), std::filesystem::current_path().string() + "/");
    EXPECT_EQ(session.GetPrivateDir(), session.StartupDir());
}

// The user's locale stands in for the system's default language id.
TEST(DataSessionTest, NewTablesDefaultToTheLanguageOfTheUsersLocale) {
    struct Case {
        const char* locale;
        std::uint16_t language;
    };
    // An unknown territory falls back to its language, so fr_XX gives 0x040C; a locale with no
    // known language gives 0.
    const Case cases[] = {
        {"fr_CA.UTF-8", 0x0C0C},  // the exact locale
        {"fr_XX.UTF-8", 0x040C},  // the first entry of its language
        {"C", 0},
        {"POSIX", 0},
        {"xx_YY", 0},
    };
    const char* saved = std::getenv("LC_ALL");
    // The text is copied because a later setenv may invalidate the pointer from getenv. After
    // this, saved only tells whether the variable was set at all.
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.locale);
        ::setenv("LC_ALL", test.locale, 1);
        // The session is built after setenv, and anew for each case, so that it sees this case's
        // locale. EXPECT lets the loop run on, so a mismatch still reaches the restore below.
        EXPECT_EQ(TDataSession().LanguageID, test.language);
    }
    if (saved != nullptr)
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST(DataSessionTest, PrivateDirectoryIsTrimmedAndAnEmptyOneIgnored) {
    TDataSession session;
    session.SetPrivateDir("  /tmp/private ");
    EXPECT_EQ(session.GetPrivateDir(), "/tmp/private/");
    // Blanks trim to an empty path, which leaves the previous directory in place.
    session.SetPrivateDir("   ");
    EXPECT_EQ(session.GetPrivateDir(), "/tmp/private/");
    // A path that already ends in a slash gets no second one.
    session.SetPrivateDir("/tmp/other/");
    EXPECT_EQ(session.GetPrivateDir(), "/tmp/other/");
}

TEST(DataSessionTest, PasswordsAreExactCaseSensitiveAndNeverDuplicated) {
    TDataSession session;
    session.AddPassword("Secret");
    session.AddPassword("Secret");
    session.AddPassword("secret");
    session.AddPassword("");
    // Of four additions two count: the repeated "Secret" and the empty password are dropped.
    EXPECT_EQ(session.PasswordCount(), 2u);
    EXPECT_TRUE(session.HasPassword("Secret"));
    EXPECT_TRUE(session.HasPassword("secret"));
    EXPECT_FALSE(session.HasPassword("SECRET"));
    // Passwords are not trimmed, unlike directory paths, so a trailing blank makes a different
    // one.
    EXPECT_FALSE(session.HasPassword("Secret "));

    session.RemovePassword("SECRET");
    EXPECT_EQ(session.PasswordCount(), 2u);
    session.RemovePassword("Secret");
    EXPECT_FALSE(session.HasPassword("Secret"));
    EXPECT_TRUE(session.HasPassword("secret"));
    session.RemoveAllPasswords();
    EXPECT_EQ(session.PasswordCount(), 0u);
}

// ---- directories ---------------------------------------------------------------------------

TEST(DataDirectoryTest, TheMemoryDatabaseIsOneDirectoryPerSessionAndKeepsItsTables) {
    TDataSession session;
    TDataDirectory* first = session.OpenDirectory("MEMORY", "");
    // The name matches after trimming and without regard to case, and the path given with it is
    // ignored: Path() stays empty.
    TDataDirectory* second = session.OpenDirectory(" memory ", "/tmp");
    ASSERT_EQ(first, second);
    EXPECT_TRUE(first->IsMemory());
    EXPECT_EQ(first->Path(), "");
    EXPECT_EQ(first->ReferenceCount(), 2);

    const std::string name = "KEPT" + std::to_string(::getpid());
    int result = 0;
    TDataTable* table =
        first->CreateTable(name, true, false, tableops::NameTableDefinition(), result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(session.CloseDirectory(first), 0);
    EXPECT_EQ(first->TableCount(), 1u) << "one close of two keeps the tables";
    // With the table object closed, the check below can only be met by the memory file itself.
    first->CloseTable(table, false);
    EXPECT_TRUE(first->TableExists(name, true)) << "the memory file outlives the table object";
    EXPECT_EQ(session.CloseDirectory(first), 0);
    EXPECT_EQ(session.DirectoryCount(), 0u);
    // The second close took the count from 1 to 0 and the directory out of the session, so one
    // close too many is answered with an error code.
    EXPECT_EQ(session.CloseDirectory(first), -errAccessDenied);

    TDataSession otherSession;
    EXPECT_NE(otherSession.OpenDirectory("MEMORY", ""), nullptr);
    EXPECT_EQ(otherSession.DirectoryCount(), 1u);
    ProcessFileList().Clear();
}

TEST(DataDirectoryTest, TwoSpellingsOfOneFolderAreOneDirectoryButCaseMatters) {
    ScratchFolder root;
    std::filesystem::create_directory(root / "Books");
    // Needs a file system that tells case apart; elsewhere this second folder could not be
    // created.
    std::filesystem::create_directory(root / "books");
    std::filesystem::create_directory_symlink(root / "Books", root / "Link");
    TDataSession session;

    TDataDirectory* real = session.OpenDirectory("one", root / "Books");
    // Each open uses another database name, so a match can only come from the folder, once links
    // and ".." are resolved.
    EXPECT_EQ(session.OpenDirectory("two", root / "Link"), real);
    EXPECT_EQ(session.OpenDirectory("three", root / "books/../Books/"), real);
    EXPECT_EQ(real->ReferenceCount(), 3);
    EXPECT_EQ(real->Path(), root / "Books/");
    EXPECT_NE(session.OpenDirectory("four", root / "books"), real);
    EXPECT_EQ(session.DirectoryCount(), 2u);
}

TEST(DataDirectoryTest, AnEmptyPathOpensTheStartupDirectoryNotThePrivateOne) {
    TDataSession session;
    // Sets the two directories apart, as they start out equal.
    session.SetPrivateDir("/tmp");
    TDataDirectory* directory = session.OpenDirectory("here", "");
    EXPECT_EQ(directory->Path(), session.StartupDir());
}

TEST(DataDirectoryTest, TemporaryNamesSkipTakenOnesAndStartWithTheThreadId) {
    ScratchFolder folder;
    TDataSession session;
    TDataDirectory* directory = session.OpenDirectory("temp", folder.Path());
    // At most five digits of the thread id are used: thread 1234567 gives the prefix 12345 and the
    // first name 123450.DAT.
    const std::string prefix = std::to_string(::gettid()).substr(0, 5);

    const std::string first = directory->GetTempTableName(false);
    EXPECT_EQ(first, prefix + "0.DAT");
    WriteWholeFile(folder / first, "taken");
    EXPECT_EQ(directory->GetTempTableName(false), prefix + "1.DAT");
    EXPECT_EQ(directory->GetTempTableName(true), prefix + "0.DAT") << "memory files apart";
}

TEST(DataDirectoryTest, ListsTheDataFilesOfItsFolder) {
    ScratchFolder folder;
    for (const char* name : {"ONE.DAT", "TWO.DAT", "TWO.IDX", "notes.txt"})
        WriteWholeFile(folder / name, "x");
    TDataSession session;
    TDataDirectory* directory = session.OpenDirectory("list", folder.Path());
    // The entry already there shows that names are appended and the caller's list is not cleared.
    std::vector<std::string> names{"kept"};
    directory->GetTableNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "ONE.DAT", "TWO.DAT"}));
}

TEST(DataDirectoryTest, NamesAreCheckedOnCreateAndTablesInUseRefused) {
    ScratchFolder folder;
    test::QuickSession local;
    TDataDirectory* directory = local.session.OpenDirectory("d", folder.Path());
    int result = 0;
    EXPECT_EQ(directory->CreateTable(" ", false, false, {}, result), nullptr);
    EXPECT_EQ(result, -errInvalidPath);
    // Without its folder and extension nothing is left of this name, so it is refused like the
    // blank one.
    EXPECT_EQ(directory->CreateTable("/some/folder/.DAT", false, false, {}, result), nullptr);
    EXPECT_EQ(result, -errInvalidPath);

    TDataTable* table =
        directory->CreateTable("Books", false, false, tableops::NameTableDefinition(), result);
    ASSERT_EQ(result, 0);
    // Case and extension do not matter here, so this is the open table Books. Delete and rename
    // below are refused for the same reason, while it is open.
    EXPECT_EQ(directory->CreateTable("BOOKS.dat", false, false, {}, result), nullptr);
    EXPECT_EQ(result, -errAccessDenied);
    EXPECT_EQ(directory->DeleteTable(" books ", false), -errAccessDenied);
    EXPECT_EQ(directory->RenameTable("Books", "Other", false, false), -errAccessDenied);
    EXPECT_TRUE(directory->TableExists("BOOKS", false));
    EXPECT_FALSE(directory->TableExists("BOOKS", true));
    EXPECT_EQ(directory->CloseTable(table, false), 0);
    // The directory no longer holds the table after the first close, so the second finds nothing
    // to close.
    EXPECT_EQ(directory->CloseTable(table, false), -errInvalidPath);
    local.session.CloseDirectory(directory);
    ProcessFileList().Clear();
}

// ---- transactions over a directory ---------------------------------------------------------

class DirectoryTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = local_.session.OpenDirectory("d", folder_.Path());
        // A second session on the same folder competes for locks. It opens no table here, so each
        // test chooses which ones it holds.
        other_ = otherSession_.session.OpenDirectory("o", folder_.Path());
        for (const char* name : {"FIRST", "SECOND"}) {
            int result = 0;
            TDataTable* created = directory_->CreateTable(name, false, false,
                                                          tableops::NameTableDefinition(), result);
            // CreateTable returns the table already open; it is closed so that the tests work on
            // one from OpenTable. FIRST ends up at index 0 of tables_, SECOND at index 1.
            directory_->CloseTable(created, false);
            tables_.push_back(directory_->OpenTable(name, TTableOpenRequest{}, result));
        }
    }
    void TearDown() override {
        // Both directories close their tables before the file list is emptied. The pointers in
        // tables_ are not freed here.
        otherSession_.session.CloseDirectory(other_);
        local_.session.CloseDirectory(directory_);
        ProcessFileList().Clear();
    }

    // Members are destroyed in reverse order, so the sessions go before the folder their files are
    // in.
    test::ShortStructuralLocks shortLocks_;
    ScratchFolder folder_;
    test::QuickSession local_;
    test::QuickSession otherSession_;
    TDataDirectory* directory_ = nullptr;
    TDataDirectory* other_ = nullptr;
    std::vector<TDataTable*> tables_;
};

TEST_F(DirectoryTransactionTest, AnIntermediateCommitKeepsEveryTableInTheTransaction) {
    directory_->StartTransaction();
    tableops::WriteRecord(*tables_[0], 1);
    // False commits what was written but stays in the transaction, and so does SECOND, to which
    // nothing was written.
    directory_->Commit(false);
    EXPECT_TRUE(directory_->InTransaction());
    EXPECT_TRUE(tables_[0]->InTransaction());
    EXPECT_TRUE(tables_[1]->InTransaction());
    directory_->Commit(true);
    EXPECT_FALSE(directory_->InTransaction());
    EXPECT_FALSE(tables_[0]->HeaderLockHeld());
    EXPECT_FALSE(tables_[1]->HeaderLockHeld());
}

TEST_F(DirectoryTransactionTest, ATableOpenedDuringTheTransactionJoinsIt) {
    // Leaves only FIRST open at the start of the transaction. tables_[1] must not be used after
    // this.
    directory_->CloseTable(tables_[1], false);
    directory_->StartTransaction();
    int result = 0;
    TDataTable* second = directory_->OpenTable("SECOND", TTableOpenRequest{}, result);
    EXPECT_TRUE(second->InTransaction());
    directory_->Rollback();
    EXPECT_FALSE(second->InTransaction());
}

TEST_F(DirectoryTransactionTest, AStartThatFailsOnOneTableLeavesNoTableInATransaction) {
    int result = 0;
    // The other session opens SECOND alone, so FIRST is free and the start below fails because of
    // SECOND.
    TDataTable* otherSecond = other_->OpenTable("SECOND", TTableOpenRequest{}, result);
    other_->StartTransaction();
    ASSERT_TRUE(otherSecond->InTransaction());

    EXPECT_EQ(CodeOf([&] { directory_->StartTransaction(); }), errGeneralLockFailure);
    EXPECT_FALSE(directory_->InTransaction());
    for (TDataTable* table : tables_) {
        EXPECT_FALSE(table->InTransaction());
        EXPECT_FALSE(table->HeaderLockHeld());
    }
    other_->Rollback();
    TDataTable* otherFirst = other_->OpenTable("FIRST", TTableOpenRequest{}, result);
    // This start covers both tables. It would fail if directory_ still held the header lock of
    // FIRST after its own failed start.
    other_->StartTransaction();
    EXPECT_TRUE(otherFirst->InTransaction()) << "the first table's header was given back";
    other_->Commit(true);
}

// ---- engine globals ------------------------------------------------------------------------

TEST(EngineGlobalsTest, SessionsExistOnlyBetweenInitializeAndFinalize) {
    // An earlier test may have started the engine, so it is stopped first to begin from a known
    // state.
    FinalizeEngine();
    EXPECT_EQ(CodeOf([] { GetEngineSession(); }), errEngineNotInitialized);

    InitializeEngine();
    TDataSession* standard = GetEngineSession();
    ASSERT_NE(standard, nullptr);
    InitializeEngine();
    EXPECT_EQ(GetEngineSession(), standard) << "later calls do nothing";

    TDataSession* other = CreateEngineSession();
    EXPECT_EQ(SetEngineSession(other), other);
    EXPECT_EQ(GetEngineSession(), other);
    // Freeing the current session makes the standard one current again.
    FreeEngineSession(other);
    EXPECT_EQ(GetEngineSession(), standard);
    FreeEngineSession(nullptr);

    // The directory is left open on purpose: FinalizeEngine has to cope with a session still in
    // use. The standard pointer is not to be used after it.
    standard->OpenDirectory("MEMORY", "");
    FinalizeEngine();
    EXPECT_FALSE(EngineInitialized());
    EXPECT_EQ(CodeOf([] { GetEngineSession(); }), errEngineNotInitialized);
}

}  // namespace
}  // namespace koralind::engine
