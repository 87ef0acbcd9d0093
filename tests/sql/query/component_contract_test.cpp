// What the collection engine, the application and the online client rely on of the database,
// table and query components and of the SQL dialect, one test per promise, so that those layers
// can count on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/engine_error.h"
#include "platform/db/blob_fields.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/memory_stream.h"
#include "sql/blob_stream.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

// Gives the message of the database error, or an empty string if the action succeeds. Engine
// errors derive from EDatabaseError and are caught here too; other exceptions pass through and
// fail the test.
std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& error) {
        return error.what();
    }
    return {};
}

// Zero stands for "no engine error". A plain EDatabaseError isn't caught here, so a test that
// expects an engine code can't pass on a mere component error.
int EngineCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::EOSTRELEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

// The program's one database "Koralind", whose folder the before-connect handler sets, as the
// main window's handler does.
class ComponentContract : public ::testing::Test {
protected:
    // With no lock retries and no waiting, a conflict between two openings fails at once instead
    // of delaying the test. The handler must be in place before Open, since it alone supplies the
    // folder.
    ComponentContract() {
        Session().SetLockRetryCount(0);
        Session().SetLockWaitTime(0);
        Session().SetPrivateDir(folder_.Path());
        database_ = new TOSTRELDatabase(&Session());
        database_->SetDatabaseName("Koralind");
        database_->BeforeConnect = [this](platform::TObject*) {
            database_->SetDirectory(folder_.Path());
        };
        database_->Open();
    }
    // Runs before the members are destroyed, so the sessions end while the scratch folder still
    // exists. The fixture itself never deletes database_.
    ~ComponentContract() override { FreeSessions(); }

    // A query in the database as the collection engine makes it: the database's name copied.
    std::unique_ptr<TOSTRELQuery> Query(std::string_view sql = {}) {
        auto query = std::make_unique<TOSTRELQuery>(nullptr);
        query->SetDatabaseName(database_->DatabaseName());
        // Without text the statement is left untouched, which lets a test look at the defaults of
        // a new query.
        if (!sql.empty()) query->SetSQL(sql);
        return query;
    }
    void Exec(std::string_view sql) { Query(sql)->ExecSQL(); }
    // The database is named in lower case here although the fixture calls it "Koralind", so the
    // tests that open such a table also depend on names matching in any case. The table is
    // returned closed.
    std::unique_ptr<TOSTRELTable> Table(const std::string& name) {
        auto table = std::make_unique<TOSTRELTable>(nullptr);
        table->SetDatabaseName("koralind");
        table->SetTableName(name);
        return table;
    }
    // Moves the data set's own cursor from the first row to the end. Fields are joined by "|",
    // nulls are written as NULL and each row ends in a line feed, so two columns might give
    // "5|NULL\n"; no rows give an empty string.
    static std::string Rows(TDataSet& dataSet) {
        std::string rows;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            for (std::size_t i = 0; i < dataSet.FieldCount(); ++i) {
                if (i > 0) rows += '|';
                rows += dataSet.Fields()[i]->IsNull() ? "NULL" : dataSet.Fields()[i]->AsString();
            }
            rows += '\n';
        }
        return rows;
    }
    // A new query for each call, so the answer doesn't depend on the cursor, filter or edit state
    // of a table the test holds open.
    std::string Select(std::string_view sql) {
        auto query = Query(sql);
        query->Open();
        return Rows(*query);
    }
    // The collections table as the collection engine creates it.
    void CreateCollections() {
        Exec(
            "CREATE TABLE Collections (cid AUTOINC, name CHARACTER(40), online Boolean, "
            "notes BLOB(0,1), picture BLOB(0,5), price Money, created timestamp, "
            "PRIMARY KEY (cid))");
        // The three rows get cid 1, 2 and 3 in this order, and the tests rely on those numbers.
        // Only Detail has a null price; notes and picture start null in all three.
        Exec("INSERT INTO collections (name, online, price) VALUES ('Stamps', TRUE, 2.5)");
        Exec("INSERT INTO collections (name, online, price) VALUES ('Cards', FALSE, 1)");
        Exec("INSERT INTO collections (name, online, price) VALUES ('Detail', FALSE, NULL)");
    }

    engine::test::ScratchFolder folder_;
    TOSTRELDatabase* database_ = nullptr;
};

TEST_F(ComponentContract, OneDatabaseIsReachedByItsNameInAnyCase) {
    EXPECT_EQ(database_->DatabaseName(), "Koralind");
    Exec("CREATE TABLE t (a INTEGER)");
    auto query = std::make_unique<TOSTRELQuery>(nullptr);
    query->SetDatabaseName("koralind");
    query->SetSQL("SELECT COUNT(*) FROM t");
    query->Open();
    // Compares pointers: the lower-case name must lead to the very same component, not to a second
    // database of an equal name.
    EXPECT_EQ(query->Database(), database_);
    auto table = Table("t");
    table->Open();
    EXPECT_EQ(table->Database(), database_);
}

TEST_F(ComponentContract, TablesAndQueriesAreDataSetsOfTheComponents) {
    // Neither is opened, so the table "t" need not exist.
    auto table = Table("t");
    auto query = Query();
    EXPECT_NE(dynamic_cast<TOSTRELDataSet*>(table.get()), nullptr);
    EXPECT_NE(dynamic_cast<TOSTRELDataSet*>(query.get()), nullptr);
    EXPECT_NE(dynamic_cast<TOSTRELDBDataSet*>(query.get()), nullptr);
}

TEST_F(ComponentContract, DirectoryNamesTheFolderOfTheTableFiles) {
    EXPECT_EQ(database_->Directory(), folder_.Path());
    Exec("CREATE TABLE items (a INTEGER)");
    EXPECT_TRUE(std::filesystem::exists(database_->Directory() + "/items.DAT"));
    // The path now holds two slashes in a row, as when a caller adds its own separator to a name
    // that already starts with one; the file must still be found.
    EXPECT_TRUE(std::filesystem::exists(database_->Directory() + "/" + "/items.DAT"));
    EXPECT_EQ(ErrorText([&] { database_->SetDirectory("/elsewhere"); }),
              "Cannot perform this operation on an open database.");
    database_->Close();
    // Once closed, the database takes the new folder. It isn't opened again, because the fixture's
    // handler would set the scratch folder back.
    database_->SetDirectory("/elsewhere");
    EXPECT_EQ(database_->Directory(), "/elsewhere");
}

TEST_F(ComponentContract, BeforeConnectRunsBeforeEveryConnect) {
    int calls = 0;
    // The constructor has already connected once, so the database is closed first. The new handler
    // replaces the fixture's and must set the folder itself; that it may do so shows the database
    // still counts as closed while the handler runs.
    database_->Close();
    database_->BeforeConnect = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, database_);
        ++calls;
        database_->SetDirectory(folder_.Path());
    };
    database_->Open();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(database_->Connected());
}

TEST_F(ComponentContract, ClosingTheDatabaseClosesItsDataSets) {
    Exec("CREATE TABLE t (a INTEGER)");
    auto table = Table("t");
    auto query = Query("SELECT * FROM t");
    table->Open();
    query->Open();
    // Only the database is closed. The table and the query must follow by themselves, and the
    // engine handle must be gone.
    database_->Close();
    EXPECT_FALSE(table->Active());
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(database_->Handle(), nullptr);
}

TEST_F(ComponentContract, DataSetDatabaseNameChangesOnlyWhileClosed) {
    Exec("CREATE TABLE t (a INTEGER)");
    auto query = Query("SELECT * FROM t");
    query->SetDatabaseName("Koralind");  // equal: no effect
    // Preparing is enough to tie the query to its database: the rename is refused before the query
    // has been opened.
    query->Prepare();
    EXPECT_EQ(ErrorText([&] { query->SetDatabaseName("Other"); }),
              "Cannot perform this operation on an open database.");
    query->Open();
    // Once the query is open the wording of the refusal is left free; what counts is that there is
    // one and that the old name stays.
    EXPECT_FALSE(ErrorText([&] { query->SetDatabaseName("Other"); }).empty());
    EXPECT_EQ(query->DatabaseName(), "Koralind");
}

TEST_F(ComponentContract, PictureFieldsKnowTheirDataSetClass) {
    CreateCollections();
    auto table = Table("collections");
    table->Open();
    TField& picture = table->FieldByName("picture");
    // Code that holds nothing but a field can get back to its data set and tell from the class
    // whether it is one of these components.
    EXPECT_NE(dynamic_cast<TOSTRELDataSet*>(picture.DataSet()), nullptr);
}

TEST_F(ComponentContract, DataSetContractOfBrowsingAndFields) {
    CreateCollections();
    // The table was created as Collections without an extension; the name with ".DAT" must open
    // the same files.
    auto table = Table("Collections.DAT");
    table->Open();
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->RecordCount(), 3);
    table->First();
    EXPECT_EQ(table->RecNo(), 1);
    table->Next();
    EXPECT_EQ(table->RecNo(), 2);
    // Back on record 1, which the field checks below read: Stamps, cid 1, online true, notes null.
    table->Prior();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "Stamps");
    EXPECT_EQ(table->FindField("missing"), nullptr);
    EXPECT_FALSE(ErrorText([&] { table->FieldByName("missing"); }).empty());
    TField& first = *table->Fields()[0];
    EXPECT_EQ(first.FieldName(), "cid");
    EXPECT_EQ(first.DataType(), ftAutoInc);
    EXPECT_EQ(first.AsInteger(), 1);
    EXPECT_TRUE(table->FieldByName("online").AsBoolean());
    EXPECT_TRUE(table->FieldByName("notes").IsBlob());
    EXPECT_TRUE(table->FieldByName("picture").IsBlob());
    EXPECT_FALSE(table->FieldByName("name").IsBlob());
    EXPECT_TRUE(table->FieldByName("notes").IsNull());

    const TBookmark mark = table->GetBookmark();
    table->Last();
    // Either answer is accepted after Last: standing on record 3 or already reporting the end.
    EXPECT_TRUE(table->Eof() || table->RecNo() == 3);
    table->GotoBookmark(mark);
    EXPECT_EQ(table->RecNo(), 1);
    // The bookmark is freed through a copy because mark is const.
    TBookmark freed = mark;
    table->FreeBookmark(freed);

    // Edit, post, insert, cancel, delete; State tells the edit state.
    table->Edit();
    EXPECT_EQ(table->State(), dsEdit);
    table->FieldByName("price").SetAsString("7.25");
    // The length 9 (3 + 1 + 5) is given so that the zero byte is stored too. A memo must return it
    // unchanged, both as a string and through a stream.
    table->FieldByName("notes").SetAsString(std::string("raw\0bytes", 9));
    table->Post();
    // Reads the record again, so the checks that follow don't rest on what was left over from
    // editing.
    table->Refresh();
    EXPECT_EQ(table->FieldByName("price").AsFloat(), 7.25);
    EXPECT_EQ(table->FieldByName("notes").AsString(), std::string("raw\0bytes", 9));
    platform::TMemoryStream saved;
    // The cast is unchecked and relies on notes being a blob field, which IsBlob confirmed above.
    static_cast<TBlobField&>(table->FieldByName("notes")).SaveToStream(saved);
    EXPECT_EQ(saved.Size(), 9u);
    table->Insert();
    table->FieldByName("name").SetAsString("Scrap");
    // The new record was never posted, so the count is still 3. The deletion after it removes
    // Detail, the last row, and leaves 2.
    table->Cancel();
    EXPECT_EQ(table->RecordCount(), 3);
    table->Last();
    table->Delete();
    EXPECT_EQ(table->RecordCount(), 2);

    auto empty = Query("SELECT * FROM collections WHERE cid > 100");
    empty->Open();
    // An empty result stands at its end straight after Open, so a loop that tests Eof first never
    // touches a missing row.
    EXPECT_TRUE(empty->Eof());
}

TEST_F(ComponentContract, DataSetEventsAndAutoIncrementAfterInsert) {
    CreateCollections();
    auto table = Table("collections");
    std::string log;
    table->OnNewRecord = [&](TDataSet*) { log += "new "; };
    table->BeforePost = [&](TDataSet*) { log += "beforePost "; };
    table->BeforeDelete = [&](TDataSet*) { log += "beforeDelete "; };
    table->AfterScroll = [&](TDataSet*) { log += "scroll "; };
    std::int32_t newId = 0;
    // Posting inside the handler makes the engine assign the number, so cid can be read at once:
    // three rows exist and the new one gets 4. The Edit at the end is why Append returns with the
    // table in dsEdit, not in an insert state.
    table->AfterInsert = [&](TDataSet* dataSet) {
        log += "afterInsert ";
        dataSet->FieldByName("name").SetAsString("Fresh");
        dataSet->Post();
        newId = dataSet->FieldByName("cid").AsInteger();
        dataSet->Edit();
    };
    table->Open();
    // Drops what opening has logged, so that the scroll found below must come from the later
    // calls.
    log.clear();
    table->Append();
    EXPECT_EQ(newId, 4);
    EXPECT_EQ(table->State(), dsEdit);
    table->Post();
    table->First();
    table->Delete();
    // Each search proves that an event fired at least once; neither the order nor the number of
    // events is checked.
    EXPECT_NE(log.find("new "), std::string::npos);
    EXPECT_NE(log.find("afterInsert "), std::string::npos);
    EXPECT_NE(log.find("beforePost "), std::string::npos);
    EXPECT_NE(log.find("beforeDelete "), std::string::npos);
    EXPECT_NE(log.find("scroll "), std::string::npos);
}

TEST_F(ComponentContract, FiltersOfTheFormsTheCallersWrite) {
    CreateCollections();
    auto table = Table("collections");
    table->Open();
    // Filtering is switched on before any filter text is set, so each SetFilter in the loop takes
    // effect on the open table at once.
    table->SetFiltered(true);
    const struct {
        const char* filter;
        int count;
    } cases[] = {
        {"cid=2", 1},
        {"name='Detail'", 1},
        {"name='detail'", 1},  // with the case-insensitive option below
        {"cid>1 and name<>'Cards'", 1},
        {"(cid=1) and (online=TRUE)", 1},
        {"price is null", 1},
        {"cid in (1,5,9)", 1},
        {"", 3},
    };
    // Needed for 'detail' to match the stored 'Detail'. In the combined case, "cid>1" leaves Cards
    // and Detail and the second condition drops Cards, which gives 1. The empty text lets all
    // three rows through although filtering stays on.
    table->SetFilterOptions(TFilterOptions{foCaseInsensitive});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        table->SetFilter(c.filter);
        EXPECT_EQ(table->RecordCount(), c.count);
    }
    // An unknown column is reported by SetFilter itself, not at some later read.
    EXPECT_NE(EngineCode([&] { table->SetFilter("nocolumn=1"); }), 0);
}

TEST_F(ComponentContract, FindFirstAndLocate) {
    CreateCollections();
    auto table = Table("collections");
    table->Open();
    // Filtered stays false, so the text serves FindFirst as a search condition without narrowing
    // the table.
    table->SetFilter("name='Cards'");
    EXPECT_FALSE(table->Filtered());
    EXPECT_TRUE(table->FindFirst());
    EXPECT_EQ(table->FieldByName("cid").AsInteger(), 2);
    table->SetFilter("name='None'");
    EXPECT_FALSE(table->FindFirst());

    table->First();
    EXPECT_TRUE(table->Locate("name", platform::Variant("Detail"), {}));
    EXPECT_EQ(table->FieldByName("cid").AsInteger(), 3);
    EXPECT_FALSE(table->Locate("name", platform::Variant("None"), {}));
    // A failed Locate leaves the cursor where it was, still on Detail with cid 3.
    EXPECT_EQ(table->FieldByName("cid").AsInteger(), 3);
}

TEST_F(ComponentContract, FlushBuffersNeedsAnOpenDataSet) {
    CreateCollections();
    auto table = Table("collections");
    // The table is closed here, and the call must raise an error instead of quietly doing nothing.
    EXPECT_EQ(ErrorText([&] { table->FlushBuffers(); }),
              "Cannot perform this operation on a closed dataset");
    table->Open();
    table->Edit();
    table->FieldByName("name").SetAsString("Flushed");
    table->Post();
    table->FlushBuffers();
    // Read through a separate query while the table is still open, so the change must have got
    // beyond the table component.
    EXPECT_EQ(Select("SELECT name FROM collections WHERE cid = 1"), "Flushed\n");
}

TEST_F(ComponentContract, TableNamesAndOpeningOptions) {
    CreateCollections();
    TOSTRELTable noOwner(nullptr);
    EXPECT_FALSE(noOwner.InMemory());
    for (const char* name : {"collections", "Collections.DAT", "collections.dat"}) {
        SCOPED_TRACE(name);
        auto table = Table(name);
        table->Open();
        EXPECT_EQ(table->RecordCount(), 3);
    }
    auto pathed = std::make_unique<TOSTRELTable>(nullptr);
    // A full path is split at its last slash: the folder, slash included, becomes the database
    // name and "Collections.DAT" the table name. The table then opens without naming "Koralind".
    pathed->SetTableName(folder_.Path() + "/Collections.DAT");
    EXPECT_EQ(pathed->DatabaseName(), folder_.Path() + "/");
    EXPECT_EQ(pathed->TableName(), "Collections.DAT");
    pathed->Open();
    EXPECT_EQ(pathed->RecordCount(), 3);
    // pathed lives until the end of the test, so it is closed here to leave the table free for the
    // new index and the exclusive opening.
    pathed->Close();

    Exec("CREATE INDEX ByName ON collections (name)");
    auto table = Table("collections");
    // In name order the first record is Cards; in cid order it would be Stamps, so the check below
    // shows that the index is in use.
    table->SetIndexName("ByName");
    table->SetExclusive(true);
    table->Open();
    EXPECT_EQ(table->FieldByName("name").AsString(), "Cards");
    EXPECT_EQ(ErrorText([&] { table->SetTableName("other"); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorText([&] { table->SetExclusive(false); }),
              "Cannot perform this operation on an open dataset");
    auto second = Table("collections");
    // The first table holds the files exclusively. With the fixture's zero retries, the second
    // opening fails straight away.
    EXPECT_NE(EngineCode([&] { second->Open(); }), 0);
}

TEST_F(ComponentContract, TableMaintenanceTheApplicationCalls) {
    CreateCollections();
    auto table = Table("collections");
    int repairReports = 0;
    table->OnRepairProgress = [&](platform::TObject*, std::int32_t, std::uint16_t) {
        ++repairReports;
    };
    // Repair and optimization both run on a closed table. How often progress is reported is left
    // open; one report is enough.
    table->RepairTable();
    EXPECT_GT(repairReports, 0);
    int optimizeReports = 0;
    table->OnOptimizeProgress = [&](platform::TObject*, std::int32_t, std::uint16_t) {
        ++optimizeReports;
    };
    // The component's flag says "no backup": false keeps the old files beside the new ones.
    table->OptimizeTable("", false);
    EXPECT_GT(optimizeReports, 0);
    // The files take the name as the component gives it.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "collections.DBK"));
    // The rows must have survived the repair and the rebuilding of the files.
    EXPECT_EQ(Select("SELECT COUNT(*) FROM collections"), "3\n");
    table->Open();
    EXPECT_EQ(ErrorText([&] { table->DeleteTable(); }),
              "Cannot perform this operation on an open dataset");
    table->Close();
    // The refused attempt above must have left the table whole, so that the same call works after
    // closing.
    table->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "collections.DAT"));
}

TEST_F(ComponentContract, NewQueryDefaultsAndTheLinesOfItsStatement) {
    auto query = Query();
    EXPECT_EQ(query->SQL().Count(), 0u);
    EXPECT_FALSE(query->RequestLive());
    EXPECT_EQ(query->MaxRowCount(), -1);
    EXPECT_TRUE(query->ParamCheck());

    CreateCollections();
    // The lines form one statement, and the parameters are kept up to date as lines are added.
    // They stand in text order, so "second" comes before "first".
    query->SQL().Add("SELECT name");
    query->SQL().Add("FROM collections");
    query->SQL().Add("WHERE cid = :second OR cid = :first");
    ASSERT_EQ(query->Params().Count(), 2u);
    EXPECT_EQ(query->Params().Items(0).Name(), "second");
    EXPECT_EQ(query->Params().Items(1).Name(), "first");
    // Parameters are found in any case, "FIRST" for ":first", and through the query as well as
    // through its list. The two values select cid 1 and 2.
    query->ParamByName("FIRST").SetAsInteger(1);
    query->Params().ParamByName("second").SetAsInteger(2);
    query->Open();
    EXPECT_EQ(Rows(*query), "Stamps\nCards\n");
    EXPECT_EQ(ErrorText([&] { query->ParamByName("third"); }), "Parameter 'third' not found");
}

TEST_F(ComponentContract, OpenAndExecSQLRaiseEngineErrors) {
    CreateCollections();
    for (const char* sql : {"SELECT * FROM nothing", "SELECT nocolumn FROM collections",
                            "SELECT * FROM collections WHERE"}) {
        SCOPED_TRACE(sql);
        auto query = Query(sql);
        // The query stays usable after a failed Open: ExecSQL on the same object must raise an
        // engine error again for the missing table, the unknown column and the unfinished
        // condition.
        EXPECT_NE(EngineCode([&] { query->Open(); }), 0);
        EXPECT_NE(EngineCode([&] { query->ExecSQL(); }), 0);
    }
    const struct {
        const char* sql;
        const char* value;
    } statements[] = {
        {"INSERT INTO collections (name) VALUES (:name)", "Gone"},
        {"UPDATE collections SET name = :name WHERE cid = 4", "Kept"},
        {"DELETE FROM collections WHERE name = :name", "Gone"},
        {"CREATE TABLE extra (a INTEGER)", nullptr},
        {"CREATE INDEX ByPrice ON collections (price)", nullptr},
        {"DROP TABLE extra", nullptr},
    };
    // The order matters. The insert gets cid 4, the update turns that row's name from Gone into
    // Kept, and the delete then finds no Gone and must still succeed. Likewise, extra has to be
    // created before it can be dropped.
    for (const auto& statement : statements) {
        SCOPED_TRACE(statement.sql);
        auto query = Query(statement.sql);
        // A null value marks a statement without parameters; asking it for "name" would raise an
        // error.
        if (statement.value != nullptr) query->ParamByName("name").SetAsString(statement.value);
        query->ExecSQL();
        EXPECT_FALSE(query->Active());
    }
    EXPECT_EQ(Select("SELECT COUNT(*) FROM collections WHERE name = 'Gone'"), "0\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "extra.DAT"));
}

TEST_F(ComponentContract, ParameterWritersTheCallersUse) {
    CreateCollections();
    auto insert = Query("INSERT INTO collections (name, online, notes) VALUES (:n, :o, :m)");
    // Stops the test here if the count is wrong, since the lines below reach the parameters by
    // position.
    ASSERT_EQ(insert->Params().Count(), 3u);
    insert->Params().Items(0).SetAsString("Coins");
    insert->Params().Items(1).SetAsBoolean(true);
    const std::string notes(300, 'n');
    insert->Params().Items(2).SetAsBlob(notes);
    insert->ExecSQL();
    auto update = Query("UPDATE collections SET notes = :m WHERE name = :n");
    // SetValue picks the type from the value: the string of 251 characters becomes a blob, the
    // five of "Cards" a plain string. Where the boundary lies isn't tested.
    update->ParamByName("m").SetValue(platform::Variant(std::string(251, 'v')));
    EXPECT_EQ(update->ParamByName("m").DataType(), ftBlob);
    update->ParamByName("n").SetValue(platform::Variant("Cards"));
    EXPECT_EQ(update->ParamByName("n").DataType(), ftString);
    update->ExecSQL();
    auto check = Query("SELECT notes, online FROM collections WHERE cid = :id");
    // Coins is the fourth row, so it has cid 4.
    check->ParamByName("id").SetAsInteger(4);
    check->Open();
    EXPECT_EQ(check->FieldByName("notes").AsString(), notes);
    EXPECT_TRUE(check->FieldByName("online").AsBoolean());
    EXPECT_EQ(Select("SELECT notes FROM collections WHERE cid = 2"), std::string(251, 'v') + "\n");
}

TEST_F(ComponentContract, SqlDialectTheCallersIssue) {
    Exec(
        "CREATE TABLE items (ITEMID AUTOINC, cid INTEGER, title CHARACTER(60), year INTEGER, "
        "flag Boolean, memo BLOB(0,1), value Money, added timestamp, PRIMARY KEY (ITEMID))");
    // Uniqueness covers the pair of cid and title, so a title may recur under another cid.
    // Repeating (5, 'Penny Black') near the end of the test must fail.
    Exec("CREATE UNIQUE INDEX ByTitle ON items (cid, title) COMPRESS FULL");
    Exec("create table pick (lid CHARACTER(20), choice CHARACTER(20))");
    Exec("INSERT INTO items (cid, title, year) VALUES (5, 'Penny Black', 1840)");
    // Inside the literal a doubled quote stands for one, so the stored title is Inverted 'Jenny'.
    Exec("INSERT INTO items (cid, title, year) VALUES (5, 'Inverted ''Jenny''', 1918)");
    Exec("insert into ITEMS (CID, TITLE, YEAR) values (6, 'Blue Mauritius', 1847)");
    Exec("INSERT INTO pick VALUES ('Penny Black', 'rare')");
    // The keyword follows the number without a space, and "5and" must still be read as 5 and AND.
    // Of the two rows with cid 5, only the one from 1918 is later than 1900.
    EXPECT_EQ(Select("SELECT title FROM items WHERE cid=5and year>1900"), "Inverted 'Jenny'\n");
    EXPECT_EQ(Select("select count(*) as cnt from items where cid = 5"), "2\n");
    auto counted = Query("select count(*) as cnt from items");
    counted->Open();
    EXPECT_EQ(counted->Fields()[0]->FieldName(), "cnt");
    EXPECT_EQ(Select("SELECT distinct cid FROM items ORDER BY cid"), "5\n6\n");
    // DESC applies to year alone: cid rises from 5 to 6, while within cid 5 the year 1918 comes
    // before 1840.
    EXPECT_EQ(Select("SELECT cid, year, COUNT(*) FROM items GROUP BY cid, year ORDER BY cid, "
                     "year DESC"),
              "5|1918|1\n5|1840|1\n6|1847|1\n");
    // Here double quotes enclose a string, not a column name. LOWER brings the title into the case
    // of the pattern.
    EXPECT_EQ(Select("SELECT title FROM items WHERE LOWER(title) like \"%black%\""),
              "Penny Black\n");
    EXPECT_EQ(Select("SELECT i.title, p.choice FROM items i, pick p WHERE i.title = p.lid"),
              "Penny Black|rare\n");
    // Only the start of the row is compared: 3 is the ITEMID of the third insert.
    EXPECT_EQ(Select("SeLeCt * FrOm ItEmS wHeRe CiD = 6").substr(0, 2), "3|");
    // Flags the rows of 1840 and 1847. Deleting cid 6 removes the latter, so one flagged row is
    // left to count.
    Exec("UPDATE items SET flag = TRUE WHERE year < 1900");
    Exec("DELETE FROM items WHERE cid = 6");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM items WHERE flag = TRUE"), "1\n");
    EXPECT_NE(EngineCode([&] { Exec("INSERT INTO items (cid, title) VALUES (5, 'Penny Black')"); }),
              0);
    Exec("drop table pick");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "pick.DAT"));
}

TEST_F(ComponentContract, BlobStreamsWriteOnlyInEditStates) {
    CreateCollections();
    auto table = Table("collections");
    table->Open();
    TField& picture = table->FieldByName("picture");
    // The error comes from the constructor, before anything can be written.
    EXPECT_EQ(ErrorText([&] { TOSTRELBlobStream stream(picture, bmWrite); }),
              "Dataset not in edit or insert mode");
    table->Edit();
    {
        // The inner block ends the stream's life before the record is posted. The data are two
        // bytes and "jpeg", six in all.
        TOSTRELBlobStream stream(picture, bmWrite);
        stream.WriteBuffer("\xFF\xD8jpeg", 6);
        EXPECT_EQ(stream.Size(), 6u);
    }
    EXPECT_TRUE(table->Modified());
    table->Post();
    {
        TOSTRELBlobStream stream(picture, bmRead);
        EXPECT_EQ(stream.Size(), 6u);
        // Skips the two leading bytes, so the four that remain are exactly "jpeg".
        stream.Seek(2, platform::TSeekOrigin::soBeginning);
        char bytes[4] = {};
        EXPECT_EQ(stream.Read(bytes, 4), 4u);
        EXPECT_EQ(std::string(bytes, 4), "jpeg");
    }
    table->Edit();
    {
        TOSTRELBlobStream stream(picture, bmWrite);  // write mode starts empty
        EXPECT_EQ(stream.Size(), 0u);
    }
    table->Cancel();
    // The stream had emptied the picture, but only in the edit that was cancelled; the posted six
    // bytes are back.
    EXPECT_EQ(picture.AsString().size(), 6u);
    // A read-only field refuses the writing stream even though the table is in edit state, and
    // with a message of its own.
    picture.SetReadOnly(true);
    table->Edit();
    EXPECT_EQ(ErrorText([&] { TOSTRELBlobStream stream(picture, bmWrite); }),
              "Field 'picture' cannot be modified");
}

TEST_F(ComponentContract, EngineErrorsCarryCodeAndMessage) {
    auto query = Query("SELECT * FROM");
    try {
        query->Open();
        FAIL() << "no error";
    } catch (const engine::EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), engine::errSql);
        // A search backwards from position 0 can match only at the very start, so this tests the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(error.Errors(0).Message.rfind("SQL error - ", 0), 0u) << error.what();
        // Callers that catch just EDatabaseError therefore see engine errors as well, as ErrorText
        // does.
        EXPECT_NE(dynamic_cast<const EDatabaseError*>(&error), nullptr);
    }
}

}  // namespace
}  // namespace koralind::sql
