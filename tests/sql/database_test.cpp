/*
 * Exercises database components together with the sessions that list them, from naming and opening
 * to shared handles and transactions. Two counts run through the tests: a component's RefCount,
 * raised by OpenDatabase and by attached datasets, and the engine session's directories with their
 * own reference counts. At no reference a temporary database may be freed, while a component made
 * by the test is at most closed. Most state hangs on the default session, reached through
 * Session(), so databases created without an owner on the heap are deleted before their test ends.
 */
#include "sql/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "platform/variant_convert.h"
#include "session_fixture.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/peers/table_operations.h"

namespace koralind::sql::sessions_test {
namespace {

using engine::test::ScratchFolder;

// A database component of the default session named name on folder.
TOSTRELDatabase* NewDatabase(platform::TComponent* owner, const std::string& name,
                             const std::string& folder = {}) {
    // The component is left closed, so a test can still change its settings before Open. With a
    // null owner the calling test has to delete it; otherwise it goes with its owner.
    auto* database = new TOSTRELDatabase(owner);
    database->SetDatabaseName(name);
    database->SetDirectory(folder);
    return database;
}

// ---- names and connecting ------------------------------------------------------------------

using DatabaseTest = SessionsTest;

TEST_F(DatabaseTest, NamesFollowTheRulesOfAnAlias) {
    // An empty name is accepted, which is how a name is cleared. The refused ones start with a
    // digit, a space or a hyphen, or contain a colon or a path separator, so a folder path cannot
    // pass as an alias.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Koralind", true},  {"_data", true},       {"\xC3\x84pfel", true}, {"", true},
        {"1st", false},      {" lead", false},      {"-x", false},          {"a:b", false},
        {"C:\\data", false}, {"/home/data", false}, {"data/sub", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new component, so the empty name expected after a refusal cannot be
        // confused with a name left by the case before.
        TOSTRELDatabase database(nullptr);
        const std::string error = ErrorText([&] { database.SetDatabaseName(c.name); });
        if (c.valid) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(database.DatabaseName(), c.name);
        } else {
            EXPECT_EQ(error, std::string("Database name ") + c.name + " is not valid.");
            EXPECT_EQ(database.DatabaseName(), "");
        }
    }
}

TEST_F(DatabaseTest, ANewDatabaseBindsToItsSessionOwnerOrTheDefaultSession) {
    TOSTRELDatabase plain(nullptr);
    EXPECT_EQ(plain.Session(), &Session());
    EXPECT_EQ(plain.SessionName(), "Default");
    EXPECT_TRUE(plain.KeepConnection());
    EXPECT_EQ(plain.EngineVersion(), "2.08");

    TOSTRELSession session(nullptr);
    session.SetSessionName("Owner");
    auto* owned = new TOSTRELDatabase(&session);
    EXPECT_EQ(owned->Session(), &session);
    EXPECT_EQ(owned->SessionName(), "Owner");
    EXPECT_EQ(session.DatabaseCount(), 1u);
    // The default session still counts just plain: the owned database was entered in its owner's
    // list and not in both.
    EXPECT_EQ(Session().DatabaseCount(), 1u);
}

TEST_F(DatabaseTest, PublishesItsProperties) {
    TOSTRELDatabase database(nullptr);
    const platform::TClassInfo& info = database.ClassInfo();
    for (const char* name : {"EngineVersion", "Connected", "DatabaseName", "Directory",
                             "HandleShared", "KeepConnection", "SessionName"}) {
        const platform::TPropInfo* prop = info.FindProperty(name);
        ASSERT_NE(prop, nullptr) << name;
        // EngineVersion is writable too, although it cannot be changed: further down, setting it
        // to "1" is accepted without an error and it still reads "2.08".
        EXPECT_TRUE(prop->IsWritable()) << name;
    }
    ASSERT_NE(info.FindProperty("BeforeConnect"), nullptr);
    EXPECT_EQ(info.FindProperty("BeforeConnect")->Kind, platform::TTypeKind::tkMethod);

    // The name goes first because connecting without one fails with "Database name is missing."
    info.FindProperty("DatabaseName")->SetValue(database, platform::Variant(std::string("MEMORY")));
    info.FindProperty("Connected")->SetValue(database, platform::Variant(true));
    EXPECT_TRUE(database.Connected());
    info.FindProperty("EngineVersion")->SetValue(database, platform::Variant(std::string("1")));
    EXPECT_EQ(platform::VarToStr(info.FindProperty("EngineVersion")->GetValue(database)), "2.08");
}

TEST_F(DatabaseTest, OpensAFolderOnDiskAndNotifiesItsSession) {
    ScratchFolder folder;
    std::vector<TOSTRELDatabaseEvent> events;
    // The recorder is installed before the database is created, otherwise the dbAdd event would be
    // lost.
    Session().OnDBNotify = [&](TOSTRELDatabaseEvent event, TOSTRELDatabase*) {
        events.push_back(event);
    };
    TOSTRELDatabase* database = NewDatabase(nullptr, "Koralind", folder.Path());
    int connects = 0;
    database->BeforeConnect = [&](platform::TObject*) { ++connects; };
    database->Open();
    // Connecting a database that is already open does nothing more: BeforeConnect has still run
    // once and a single dbOpen is recorded.
    database->SetConnected(true);
    ASSERT_TRUE(database->Connected());
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(Session().Active());
    EXPECT_EQ(database->Handle()->Path(), folder.Path() + "/");
    EXPECT_EQ(database->Handle()->DatabaseName(), "Koralind");
    EXPECT_FALSE(database->Handle()->IsMemory());

    database->SetConnected(false);
    EXPECT_EQ(database->Handle(), nullptr);
    EXPECT_EQ(Session().Handle()->DirectoryCount(), 0u);
    // Deleted before the comparison, because dbRemove is sent when the component leaves its
    // session.
    delete database;
    using E = TOSTRELDatabaseEvent;
    EXPECT_EQ(events, (std::vector<E>{E::dbAdd, E::dbOpen, E::dbClose, E::dbRemove}));
}

TEST_F(DatabaseTest, MemoryInAnyCaseIsTheInMemoryDatabaseWhateverItsDirectory) {
    ScratchFolder folder;
    // A directory is given on purpose: the name decides, and the folder is ignored.
    TOSTRELDatabase* upper = NewDatabase(nullptr, "MEMORY", folder.Path());
    upper->Open();
    EXPECT_TRUE(upper->Handle()->IsMemory());
    TOSTRELSession other(nullptr);
    other.SetSessionName("Other");
    TOSTRELDatabase* lower = NewDatabase(&other, "memory");
    lower->Open();
    EXPECT_TRUE(lower->Handle()->IsMemory());
    EXPECT_NE(lower->Handle(), upper->Handle()) << "one in-memory database per session";
    delete upper;
}

TEST_F(DatabaseTest, MisuseIsReportedWithThePlatformTexts) {
    TOSTRELDatabase database(nullptr);
    EXPECT_EQ(ErrorText([&] { database.Open(); }), "Database name is missing.");
    database.SetDatabaseName("Data");
    // The session name is not looked up while the database is closed, so an unknown one is stored
    // and the error comes from Open instead. This lets a database be set up before its session
    // exists.
    database.SetSessionName("Missing");
    EXPECT_EQ(database.SessionName(), "Missing") << "a closed database names any session";
    EXPECT_EQ(ErrorText([&] { database.Open(); }), "Session name Missing is not valid.");
    database.SetSessionName("Default");
    database.Open();

    // Once the component has a name, its messages start with it, as "Db: " does here. Even setting
    // the session name it already has is refused while it is open.
    database.SetName("Db");
    const std::string open = "Db: Cannot perform this operation on an open database.";
    EXPECT_EQ(ErrorText([&] { database.SetDatabaseName("Other"); }), open);
    EXPECT_EQ(ErrorText([&] { database.SetDirectory("/tmp"); }), open);
    EXPECT_EQ(ErrorText([&] { database.SetSessionName("Default"); }), open);
    EXPECT_EQ(ErrorText([&] { database.SetHandleShared(true); }), open);
}

TEST_F(DatabaseTest, NamesMatchWithoutRegardToCaseAndDuplicatesAreRefused) {
    TOSTRELDatabase* first = NewDatabase(nullptr, "Koralind");
    EXPECT_EQ(Session().FindDatabase("KORALIND"), first);
    TOSTRELDatabase second(nullptr);
    EXPECT_EQ(ErrorText([&] { second.SetDatabaseName("koralind"); }),
              "Database name koralind already exists.");

    // Sharing is switched on in both components before the name is repeated; without it the same
    // call was refused just above.
    first->SetHandleShared(true);
    second.SetHandleShared(true);
    second.SetDatabaseName("koralind");
    EXPECT_EQ(second.DatabaseName(), "koralind") << "databases that share handles share names";
    delete first;
}

TEST_F(DatabaseTest, ATemporaryDatabaseWithoutReferencesGivesWayToANewName) {
    // No component is called "Books", so the session makes a temporary database with one
    // reference. KeepConnection then lets it outlive the drop to zero, which leaves an unused
    // database still holding the name.
    TOSTRELDatabase& temporary = Session().OpenDatabase("Books");
    EXPECT_TRUE(temporary.Temporary());
    temporary.SetKeepConnection(true);
    Session().CloseDatabase(&temporary);
    ASSERT_EQ(Session().DatabaseCount(), 1u);

    TOSTRELDatabase named(nullptr);
    // Taking the name frees the unused temporary database, so the reference called temporary is
    // dangling from here on and must not be read.
    named.SetDatabaseName("BOOKS");
    EXPECT_EQ(Session().DatabaseCount(), 1u) << "the temporary database was freed";
    EXPECT_EQ(Session().FindDatabase("books"), &named);
}

TEST_F(DatabaseTest, StreamedConnectedIsAppliedInLoaded) {
    TOSTRELDatabase database(nullptr);
    database.BeginLoading();
    database.SetDatabaseName("MEMORY");
    // While loading, the request is just remembered, so the order in which properties are streamed
    // does not matter; EndLoading carries it out.
    database.SetConnected(true);
    EXPECT_FALSE(database.Connected());
    database.EndLoading();
    EXPECT_TRUE(database.Connected());
}

TEST_F(DatabaseTest, KeepConnectionOffClosesADatabaseWithoutReferences) {
    TOSTRELDatabase database(nullptr);
    database.SetDatabaseName("MEMORY");
    database.Open();
    // Open by itself does not count as a reference, so the database has no users and closes as
    // soon as the setting is turned off.
    database.SetKeepConnection(false);
    EXPECT_FALSE(database.Connected());
}

// ---- databases opened on demand ------------------------------------------------------------

using OpenDatabaseTest = SessionsTest;

TEST_F(OpenDatabaseTest, AFolderGetsATemporaryDatabaseOfThatFolder) {
    ScratchFolder folder;
    TOSTRELDatabase& database = Session().OpenDatabase(folder.Path());
    EXPECT_TRUE(database.Temporary());
    EXPECT_EQ(database.Owner(), &Session());
    EXPECT_EQ(database.DatabaseName(), folder.Path());
    EXPECT_EQ(database.Handle()->Path(), folder.Path() + "/");
    EXPECT_EQ(database.Handle()->DatabaseName(), "") << "a folder is no alias";
    EXPECT_EQ(database.RefCount(), 1);

    // The second request finds the same database by its folder and adds a reference, so two
    // CloseDatabase calls would be needed to release it.
    EXPECT_EQ(&Session().OpenDatabase(folder.Path()), &database);
    EXPECT_EQ(database.RefCount(), 2);
    // The list starts with an entry to show that GetDatabaseNames replaces the contents instead of
    // appending to them.
    std::vector<std::string> names{"stale"};
    Session().GetDatabaseNames(names);
    EXPECT_TRUE(names.empty()) << "folders are not listed";
}

TEST_F(OpenDatabaseTest, ReferencesDecideWhenATemporaryDatabaseGoes) {
    Session().SetKeepConnections(false);
    TOSTRELDatabase& database = Session().OpenDatabase("memory");
    EXPECT_FALSE(database.KeepConnection()) << "taken from the session";
    EXPECT_EQ(&Session().OpenDatabase("MEMORY"), &database);
    // Two opens made two references. The first close goes from 2 to 1 and keeps the database; the
    // second reaches 0 and frees it, after which the reference database is dangling.
    Session().CloseDatabase(&database);
    EXPECT_EQ(Session().DatabaseCount(), 1u);
    Session().CloseDatabase(&database);
    EXPECT_EQ(Session().DatabaseCount(), 0u) << "freed at no reference";
}

TEST_F(OpenDatabaseTest, KeptTemporaryDatabasesGoWithDropConnections) {
    TOSTRELDatabase& kept = Session().OpenDatabase("memory");
    TOSTRELDatabase& used = Session().OpenDatabase("Used");
    Session().CloseDatabase(&kept);
    // One close more than there were opens: the count stays at 0, so a later open starts from a
    // correct value.
    Session().CloseDatabase(&kept);
    EXPECT_EQ(kept.RefCount(), 0) << "never below 0";
    EXPECT_TRUE(kept.Connected()) << "the session keeps connections";
    // This frees the kept database, which has no references, and leaves "Used", which still has
    // the one from OpenDatabase.
    Session().DropConnections();
    ASSERT_EQ(Session().DatabaseCount(), 1u);
    EXPECT_EQ(Session().Databases(0), &used);
}

TEST_F(OpenDatabaseTest, AnExistingComponentIsClosedNotFreedAtNoReference) {
    TOSTRELDatabase* component = NewDatabase(nullptr, "Koralind");
    component->SetKeepConnection(false);
    EXPECT_EQ(&Session().OpenDatabase("koralind"), component);
    // The only reference goes, and with KeepConnection off the component is closed. It stays in
    // the list because it is not temporary, so the test has to delete it.
    Session().CloseDatabase(component);
    EXPECT_FALSE(component->Connected());
    EXPECT_EQ(Session().DatabaseCount(), 1u);
    delete component;
}

TEST_F(OpenDatabaseTest, AFailedOpenLeavesNoDatabaseBehind) {
    Session().Open();
    // The exception is thrown from within the opening, when the temporary database and its
    // directory already exist. Both have to be undone, which the two counts at the end check.
    Session().OnDBNotify = [](TOSTRELDatabaseEvent event, TOSTRELDatabase*) {
        if (event == TOSTRELDatabaseEvent::dbOpen) throw std::runtime_error("refused");
    };
    EXPECT_THROW(Session().OpenDatabase("Refused"), std::runtime_error);
    Session().OnDBNotify = nullptr;
    EXPECT_EQ(Session().DatabaseCount(), 0u);
    EXPECT_EQ(Session().Handle()->DirectoryCount(), 0u);
}

TEST_F(OpenDatabaseTest, TheRequestersSharedDatabaseComesFirst) {
    Form form;
    auto* plain = new TOSTRELDatabase(nullptr);
    plain->SetHandleShared(true);
    plain->SetDatabaseName("Shared");
    auto* owned = new TOSTRELDatabase(&form);
    owned->SetHandleShared(true);
    owned->SetDatabaseName("Shared");
    // Both databases carry the same name, which sharing allows. Passing the form picks the one it
    // owns; without a requester the ownerless one, which was also added first, is returned.
    EXPECT_EQ(&Session().OpenDatabase("shared", &form), owned);
    EXPECT_EQ(&Session().OpenDatabase("shared"), plain);
    delete plain;
}

TEST_F(OpenDatabaseTest, DatabaseAndTableNamesAreListed) {
    ScratchFolder folder;
    // Created in reverse order, so the expected list shows that the names are sorted.
    TOSTRELDatabase* zebra = NewDatabase(nullptr, "zebra", folder.Path());
    TOSTRELDatabase* apple = NewDatabase(nullptr, "Apple", folder.Path());
    std::vector<std::string> names;
    Session().GetDatabaseNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Apple", "zebra"}));

    apple->Open();
    int result = 0;
    engine::TDataTable* table = apple->Handle()->CreateTable(
        "Books", false, false, engine::tableops::NameTableDefinition(), result);
    ASSERT_EQ(result, 0);
    apple->Handle()->CloseTable(table, false);
    apple->Close();

    // The folder path matches neither component's name, so a temporary database is opened for it
    // and kept afterwards: 2 components + 1 temporary = 3.
    Session().GetTableNames(folder.Path(), names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "Books.DAT");
    EXPECT_EQ(Session().DatabaseCount(), 3u) << "the session keeps connections";
    delete zebra;
    delete apple;
}

// ---- datasets, shared handles and the end of sessions --------------------------------------

using DatabaseLifetimeTest = SessionsTest;

TEST_F(DatabaseLifetimeTest, CloseDisconnectsTheDataSetsLastFirst) {
    std::vector<std::string> log;
    Form form;
    TOSTRELDatabase* database = NewDatabase(&form, "Koralind");
    for (const char* name : {"First", "Second", "Third"}) {
        auto* dataSet = new FakeDataSet(&form, &log);
        dataSet->SetName(name);
        dataSet->Attach(Session(), "Koralind");
    }
    EXPECT_EQ(database->DataSetCount(), 3u);
    EXPECT_EQ(database->RefCount(), 3);
    // Each Attach added a dataset and a reference. Close works from the end of the list and each
    // release takes one reference back, so both counts end at 0.
    database->Close();
    EXPECT_EQ(log, (std::vector<std::string>{"Third", "Second", "First"}));
    EXPECT_EQ(database->DataSetCount(), 0u);
    EXPECT_EQ(database->RefCount(), 0);
}

TEST_F(DatabaseLifetimeTest, ClosingATemporaryDatabaseItsDataSetsReleaseKeepsIt) {
    Session().SetKeepConnections(false);
    FakeDataSet dataSet(nullptr);
    dataSet.Attach(Session(), "memory");
    TOSTRELDatabase* database = dataSet.Database();
    // With connections not kept, the dataset's release takes the last reference and would normally
    // free the database. Here that happens inside the database's own Close, which still needs the
    // object, so it remains listed, closed, until DropConnections.
    database->Close();
    EXPECT_EQ(Session().DatabaseCount(), 1u) << "not freed under its own Close";
    EXPECT_FALSE(database->Connected());
    Session().DropConnections();
    EXPECT_EQ(Session().DatabaseCount(), 0u);
}

TEST_F(DatabaseLifetimeTest, ABorrowedHandleLeavesTheOwnersDirectoryOpen) {
    auto* owner = new TOSTRELDatabase(nullptr);
    owner->SetHandleShared(true);
    owner->SetDatabaseName("Shared");
    auto* borrower = new TOSTRELDatabase(nullptr);
    borrower->SetHandleShared(true);
    borrower->SetDatabaseName("shared");
    // The owner opens first, so the borrower finds an open directory under the shared name and
    // uses it instead of opening another.
    owner->Open();
    borrower->Open();
    EXPECT_EQ(borrower->Handle(), owner->Handle());
    EXPECT_TRUE(borrower->HandleBorrowed());
    EXPECT_FALSE(owner->HandleBorrowed());

    // The pointer is kept because Handle() gives null once the component is closed, while the
    // directory itself lives on.
    engine::TDataDirectory* directory = owner->Handle();
    borrower->Close();
    EXPECT_FALSE(borrower->HandleBorrowed());
    EXPECT_EQ(Session().Handle()->DirectoryCount(), 1u);
    EXPECT_EQ(directory->ReferenceCount(), 1);

    borrower->Open();
    // The reverse order: the component that opened the directory leaves first. The borrower's own
    // reference keeps it open, and deleting the borrower releases the last one.
    owner->Close();
    ASSERT_EQ(Session().Handle()->DirectoryCount(), 1u) << "the borrower still uses it";
    EXPECT_EQ(directory->ReferenceCount(), 1);
    delete borrower;
    EXPECT_EQ(Session().Handle()->DirectoryCount(), 0u);
    delete owner;
}

TEST_F(DatabaseLifetimeTest, AnAttachedHandleMustComeFromTheSameSession) {
    Session().Open();
    engine::TDataDirectory* directory = Session().Handle()->OpenDirectory("MEMORY", "");
    TOSTRELDatabase database(nullptr);
    database.SetDatabaseName("Attached");
    // SetHandle takes a reference of its own. That is why CloseDirectory below, which gives back
    // the one from OpenDirectory, leaves the directory open until SetHandle(nullptr).
    database.SetHandle(directory);
    EXPECT_TRUE(database.Connected());
    EXPECT_TRUE(database.HandleBorrowed());
    Session().Handle()->CloseDirectory(directory);
    EXPECT_EQ(Session().Handle()->DirectoryCount(), 1u) << "the component still holds it";
    database.SetHandle(nullptr);
    EXPECT_EQ(Session().Handle()->DirectoryCount(), 0u);

    TOSTRELSession other(nullptr);
    other.SetSessionName("Other");
    engine::TDataDirectory* foreign = other.Handle()->OpenDirectory("MEMORY", "");
    EXPECT_EQ(ErrorText([&] { database.SetHandle(foreign); }),
              "Database handle owned by a different session");
    EXPECT_FALSE(database.Connected());
    // The refused handle was never taken over, so the test still holds its reference and closes
    // it.
    other.Handle()->CloseDirectory(foreign);
}

TEST_F(DatabaseLifetimeTest, DeactivatingASessionFreesTemporaryAndClosesOtherDatabases) {
    TOSTRELSession session(nullptr);
    session.SetSessionName("Ending");
    auto* component = new TOSTRELDatabase(&session);
    component->SetDatabaseName("Kept");
    component->Open();
    // The reference taken here is not given back: ending the session frees a temporary database
    // even while it is in use, whereas the component just closes and stays listed.
    session.OpenDatabase("memory");
    EXPECT_EQ(session.DatabaseCount(), 2u);
    session.Close();
    ASSERT_EQ(session.DatabaseCount(), 1u);
    EXPECT_EQ(session.Databases(0), component);
    EXPECT_FALSE(component->Connected());
}

TEST_F(DatabaseLifetimeTest, ADatabaseForgetsASessionThatGoes) {
    auto* session = new TOSTRELSession(nullptr);
    session->SetSessionName("Going");
    TOSTRELDatabase database(nullptr);
    database.SetSessionName("Going");
    database.SetDatabaseName("MEMORY");
    database.Open();
    EXPECT_EQ(database.Session(), session);
    delete session;
    // The session pointer is cleared but the name "Going" is kept, so the next Open looks it up
    // again and fails. Choosing an existing name is enough to make the database usable.
    EXPECT_EQ(database.Session(), nullptr);
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(ErrorText([&] { database.Open(); }), "Session name Going is not valid.");
    database.SetSessionName("Default");
    database.Open();
    EXPECT_EQ(database.Session(), &Session());
}

TEST_F(DatabaseLifetimeTest, ADatabaseForgetsItsSessionRemovedFromTheForm) {
    Form form;
    auto* session = new TOSTRELSession(&form);
    session->SetSessionName("FormSession");
    auto* database = new TOSTRELDatabase(&form);
    database->SetSessionName("FormSession");
    database->SetDatabaseName("MEMORY");
    database->Open();
    // Removing the session from the form does not destroy it, yet the database has to let go of it
    // as if it were gone. The form no longer owns the session, so the test deletes it.
    form.RemoveComponent(session);
    EXPECT_EQ(database->Session(), nullptr);
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(session->DatabaseCount(), 0u);
    delete session;
}

// ---- transactions --------------------------------------------------------------------------

using DatabaseTransactionTest = SessionsTest;

TEST_F(DatabaseTransactionTest, TransactionsNeedAnOpenDatabaseAndTheRightState) {
    TOSTRELDatabase database(nullptr);
    database.SetDatabaseName("MEMORY");
    const std::string closed = "Cannot perform this operation on a closed database.";
    EXPECT_EQ(ErrorText([&] { database.StartTransaction(); }), closed);
    EXPECT_EQ(ErrorText([&] { database.Commit(); }), closed);
    EXPECT_EQ(ErrorText([&] { database.Rollback(); }), closed);
    // Asking for the state is allowed on a closed database and gives false, unlike the three calls
    // above, which report an error.
    EXPECT_FALSE(database.InTransaction());

    database.Open();
    EXPECT_EQ(ErrorText([&] { database.Commit(); }), "Database MEMORY has no active transaction.");
    EXPECT_EQ(ErrorText([&] { database.Rollback(); }),
              "Database MEMORY has no active transaction.");
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    EXPECT_EQ(ErrorText([&] { database.StartTransaction(); }),
              "Database MEMORY already has an active transaction.");
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
}

// Two sessions, each with a database on one folder, open the same two tables.
class TableTransactionTest : public SessionsTest {
protected:
    void SetUp() override {
        // shortLocks_ holds the settings as they were before the change, and TearDown puts them
        // back, since they are shared by the whole process. Three attempts without a wait make a
        // lock conflict fail at once instead of slowing the test.
        shortLocks_ = engine::CurrentEngineSettings();
        engine::CurrentEngineSettings().structuralLockAttempts = 3;
        engine::CurrentEngineSettings().structuralLockWaitMs = 0;
        // Freed with the session list.
        other_ = new TOSTRELSession(nullptr);
        other_->SetSessionName("Other");
        database_ = OpenTables(Session(), "Mine");
        otherDatabase_ = OpenTables(*other_, "Theirs");
    }
    void TearDown() override {
        // The tables are closed through their databases' handles, so this has to come before the
        // base TearDown, while the databases are still open.
        for (auto& [database, table] : tables_) database->Handle()->CloseTable(table, false);
        tables_.clear();
        engine::CurrentEngineSettings() = shortLocks_;
        SessionsTest::TearDown();
    }

    TOSTRELDatabase* OpenTables(TOSTRELSession& session, const std::string& name) {
        auto* database = new TOSTRELDatabase(&session);
        database->SetDatabaseName(name);
        database->SetDirectory(folder_.Path());
        database->Open();
        for (const char* tableName : {"FIRST", "SECOND"}) {
            int result = 0;
            engine::TDataTable* table = nullptr;
            // The first session finds no tables and creates them; the second finds them on the
            // shared folder. A new table is closed again so that both sessions get theirs through
            // the same OpenTable call.
            if (!database->Handle()->TableExists(tableName, false)) {
                table = database->Handle()->CreateTable(
                    tableName, false, false, engine::tableops::NameTableDefinition(), result);
                database->Handle()->CloseTable(table, false);
            }
            table = database->Handle()->OpenTable(tableName, engine::TTableOpenRequest{}, result);
            // An ASSERT cannot be used here, because it returns without a value and this function
            // returns a pointer.
            EXPECT_EQ(result, 0);
            tables_.emplace_back(database, table);
        }
        return database;
    }

    engine::EngineSettings shortLocks_;
    ScratchFolder folder_;
    TOSTRELSession* other_ = nullptr;
    TOSTRELDatabase* database_ = nullptr;
    TOSTRELDatabase* otherDatabase_ = nullptr;
    std::vector<std::pair<TOSTRELDatabase*, engine::TDataTable*>> tables_;
};

TEST_F(TableTransactionTest, AStartTheEngineCannotMakeIsReported) {
    // The other session's transaction holds the locks, so the start below fails at the first
    // table, FIRST.DAT.
    otherDatabase_->StartTransaction();
    try {
        database_->StartTransaction();
        FAIL() << "no error";
    } catch (const engine::EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), engine::errGeneralLockFailure);
        EXPECT_STREQ(error.what(),
                     "OSTREL Engine Error # 10249 General lock failure with table "
                     "'FIRST.DAT'");
    }
    // The failed start must leave no half-open transaction behind; once the other session rolls
    // back, the same call succeeds.
    EXPECT_FALSE(database_->InTransaction());
    otherDatabase_->Rollback();
    database_->StartTransaction();
    EXPECT_TRUE(database_->InTransaction());
    database_->Commit();
}

TEST_F(TableTransactionTest, ACommitAfterAnIntermediateCommitStillFindsTheTransaction) {
    database_->StartTransaction();
    // This commit goes to the engine directly, past the component, and with false the transaction
    // stays active. The component must therefore ask for the current state and still be able to
    // end it.
    database_->Handle()->Commit(false);
    EXPECT_TRUE(database_->InTransaction());
    database_->Commit();
    EXPECT_FALSE(database_->InTransaction());
    for (const auto& [database, table] : tables_) EXPECT_FALSE(table->InTransaction());
}

}  // namespace
}  // namespace koralind::sql::sessions_test
