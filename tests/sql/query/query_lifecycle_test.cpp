// Prepare, open, ExecSQL and unprepare with the database flags they drive; statement types;
// parameters bound by position; live results edited through a data source; detail queries
// refreshed from their master; results saved to tables.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/engine_error.h"
#include "platform/date_time.h"
#include "platform/db/data_source.h"
#include "sql/engine/query_statement.h"
#include "tests/sql/query/query_fixture.h"

namespace koralind::sql::query_test {
namespace {

using dataset_test::EngineCode;
using dataset_test::ErrorText;
using platform::db::TDataSource;

// Drives whole queries against the fixture's "Test" database, from preparing a statement to
// reading rows back. The first tests follow what a query holds: preparing takes a statement handle
// and the database, and unpreparing gives both back, whether the caller asked for it or Open or
// ExecSQL did it for themselves. The later ones cover parameters, live results, detail queries and
// saved tables, mostly checking stored data through a second query so that it is read from the
// table. HoldsDatabase takes a non-null Database() as the sign that a query has not let go.
bool HoldsDatabase(const TOSTRELQuery& query) {
    return query.Database() != nullptr;
}

TEST_F(QueryTest, PrepareOpenCloseAndUnprepareFollowTheFlags) {
    CreatePeople();
    auto query = MakeQuery("SELECT * FROM people");
    EXPECT_FALSE(query->Prepared());
    EXPECT_FALSE(HoldsDatabase(*query));
    // The type comes from the prepared statement, so it is unknown until Prepare has run.
    EXPECT_EQ(query->SQLStatementType(), stUnknown);

    query->Prepare();
    EXPECT_TRUE(query->Prepared());
    EXPECT_TRUE(query->DBFlag(dbfPrepared));
    EXPECT_EQ(query->SQLStatementType(), stSelect);
    // The handle is kept so that it can be compared after Close: an equal pointer shows that the
    // same prepared statement is used again.
    TQueryStatement* statement = query->StmtHandle();
    ASSERT_NE(statement, nullptr);

    query->Open();
    EXPECT_TRUE(query->DBFlag(dbfOpened));
    // An open query refuses both to prepare and to unprepare, so its statement cannot change under
    // the cursor. Close has to come first.
    EXPECT_EQ(ErrorText([&] { query->Prepare(); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorText([&] { query->SetPrepared(false); }),
              "Cannot perform this operation on an open dataset");
    query->Close();
    // Close ends the cursor but not the preparation, because that was asked for explicitly. The
    // second Open therefore runs the statement it already has.
    EXPECT_TRUE(query->Prepared());
    EXPECT_EQ(query->StmtHandle(), statement);
    query->Open();
    EXPECT_EQ(Rows(*query), "1|Ann|DE\n2|Bob|FR\n3|Cy|DE\n");
    query->Close();

    query->UnPrepare();
    EXPECT_FALSE(query->Prepared());
    // UnPrepare gives back the handle and the database together.
    EXPECT_EQ(query->StmtHandle(), nullptr);
    EXPECT_FALSE(HoldsDatabase(*query));

    // Opened without Prepare, the query is unprepared again when it closes.
    query->Open();
    EXPECT_TRUE(query->Prepared());
    // Prepared() reports that a statement exists, while dbfPrepared records that the caller asked
    // for one. Without that flag, Close also undoes the preparation that Open made.
    EXPECT_FALSE(query->DBFlag(dbfPrepared));
    query->Close();
    EXPECT_FALSE(query->Prepared());
    EXPECT_FALSE(HoldsDatabase(*query));
}

TEST_F(QueryTest, ExecSQLPreparesRunsAndUnpreparesUnlessPrepared) {
    CreatePeople();
    auto query = MakeQuery("UPDATE people SET country = 'AT' WHERE id > 1");
    query->ExecSQL();
    // Ids 2 and 3 satisfy the condition, so two rows count as affected.
    EXPECT_EQ(query->RowsAffected(), 2);
    EXPECT_GE(query->ExecutionTime(), 0.0);
    EXPECT_FALSE(query->Prepared());
    EXPECT_FALSE(HoldsDatabase(*query));

    // After an explicit Prepare, ExecSQL leaves the statement in place, so repeated runs share one
    // handle. dbfExecSQL is set no longer than the run itself.
    query->Prepare();
    TQueryStatement* statement = query->StmtHandle();
    query->ExecSQL();
    query->ExecSQL();
    EXPECT_TRUE(query->Prepared());
    EXPECT_EQ(query->StmtHandle(), statement);
    EXPECT_FALSE(query->DBFlag(dbfExecSQL));
    query->UnPrepare();
    EXPECT_FALSE(HoldsDatabase(*query));

    // A SELECT runs and its result is dropped; RowsAffected counts its rows.
    auto select = MakeQuery("SELECT * FROM people WHERE country = 'AT'");
    select->ExecSQL();
    // The updates above moved Bob and Cy to 'AT', so the SELECT finds two rows. No cursor is left,
    // and the query stays inactive.
    EXPECT_EQ(select->RowsAffected(), 2);
    EXPECT_FALSE(select->Active());

    select->Open();
    EXPECT_EQ(ErrorText([&] { select->ExecSQL(); }),
              "Cannot perform this operation on an open dataset");
}

TEST_F(QueryTest, FailuresLeaveTheQueryUnpreparedAndTheDatabaseFree) {
    CreatePeople();
    auto empty = MakeQuery();
    EXPECT_EQ(ErrorText([&] { empty->Open(); }), "No SQL statement available");
    EXPECT_EQ(ErrorText([&] { empty->ExecSQL(); }), "No SQL statement available");
    // A text of a single character counts as no statement at all and gives the same message as an
    // empty one.
    empty->SetSQL("x");
    EXPECT_EQ(ErrorText([&] { empty->Prepare(); }), "No SQL statement available");
    EXPECT_FALSE(HoldsDatabase(*empty));

    auto wrong = MakeQuery("SELECT nothing FROM people");
    // The unknown column is found while preparing, before anything runs. The failure must release
    // the database, or the query would go on holding it without a statement.
    EXPECT_EQ(EngineCode([&] { wrong->Prepare(); }), engine::errSql);
    EXPECT_FALSE(wrong->Prepared());
    EXPECT_FALSE(HoldsDatabase(*wrong));
    // Open prepares for itself, so it meets the same error and has to clean up in the same way.
    EXPECT_NE(EngineCode([&] { wrong->Open(); }), 0);
    EXPECT_FALSE(wrong->Active());
    EXPECT_FALSE(HoldsDatabase(*wrong));

    // An UPDATE opened runs, then the open fails for want of a cursor.
    auto update = MakeQuery("UPDATE people SET name = 'Zed' WHERE id = 3");
    EXPECT_THROW(update->Open(), platform::db::EDatabaseError);
    EXPECT_FALSE(update->Active());
    EXPECT_FALSE(HoldsDatabase(*update));
    // The failed Open does not undo the update: the row already carries the new name.
    EXPECT_EQ(Select("SELECT name FROM people WHERE id = 3"), "Zed\n");
}

TEST_F(QueryTest, StatementTypesArePublicNumbers) {
    CreatePeople();
    const struct {
        const char* sql;
        TSQLStatementType type;
    } cases[] = {
        {"SELECT * FROM people", stSelect},
        {"INSERT INTO people VALUES (9, 'N', 'X')", stInsert},
        {"UPDATE people SET name = 'N'", stUpdate},
        {"DELETE FROM people", stDelete},
        {"CREATE TABLE other (a INTEGER)", stCreateTable},
        {"CREATE INDEX ByName ON people (name)", stCreateIndex},
        {"ALTER TABLE people ADD extra INTEGER", stAlterTable},
        {"DROP INDEX people.ByName", stDropIndex},
        {"DROP TABLE people", stDropTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto query = MakeQuery(c.sql);
        // The statements are prepared and never run. That is why DELETE and DROP TABLE do no harm
        // to the cases around them, and why DROP INDEX can name an index that was never created.
        query->Prepare();
        EXPECT_EQ(query->SQLStatementType(), c.type);
    }
    // These kinds are mapped directly, without a query; a kind that stands for no statement gives
    // stUnknown.
    EXPECT_EQ(StatementTypeOf(qkCreateIndex), stCreateIndex);
    EXPECT_EQ(StatementTypeOf(qkAlterTable), stAlterTable);
    EXPECT_EQ(StatementTypeOf(qkDropTable), stDropTable);
    EXPECT_EQ(StatementTypeOf(qkNone), stUnknown);
}

TEST_F(QueryTest, ChangingTheSQLRescansAndKeepsValuesOfTheSameNames) {
    auto query = MakeQuery("SELECT * FROM people WHERE id = :id AND name = :name");
    // The table is not created in this test: setting the text scans it for markers without
    // preparing anything. Each named marker becomes a question mark, and the names live on in the
    // parameter list.
    EXPECT_EQ(query->Text(), "SELECT * FROM people WHERE id = ? AND name = ?");
    EXPECT_EQ(query->ParamCount(), 2u);
    query->ParamByName("id").SetAsInteger(2);
    // The binary form belongs to one text, so the change on the next line must empty it.
    query->SetSQLBinary({1, 2, 3});
    query->SQL().Add("OR id = :ID");
    EXPECT_EQ(query->ParamCount(), 3u);
    EXPECT_EQ(query->ParamByName("id").AsInteger(), 2);
    // The new list takes over old values by exact name. "id" keeps its 2, but the added "ID" finds
    // no partner and starts with an unknown type, although lookups by name ignore case.
    EXPECT_EQ(query->Params().Entry(2).DataType(), platform::db::ftUnknown);
    EXPECT_TRUE(query->SQLBinary().empty());

    // Without ParamCheck the text stays as written and the list as it is.
    query->SetParamCheck(false);
    query->SetSQL("SELECT * FROM people WHERE id = ?");
    EXPECT_EQ(query->Text(), "SELECT * FROM people WHERE id = ?");
    EXPECT_EQ(query->ParamCount(), 3u);
}

TEST_F(QueryTest, LoadingFromAFormRewritesTheTextWithoutMakingParameters) {
    auto query = MakeQuery();
    query->BeginLoading();
    // While a form loads, its stored parameters are the list. The text set next still gets its
    // question mark, but "id" is not added, so the count stays at one.
    query->Params().CreateParam(platform::db::ftInteger, "stored", ptInput);
    query->SetSQL("SELECT * FROM people WHERE id = :id");
    query->EndLoading();
    EXPECT_EQ(query->Text(), "SELECT * FROM people WHERE id = ?");
    ASSERT_EQ(query->ParamCount(), 1u);
    EXPECT_EQ(query->Params().Entry(0).Name(), "stored");
}

TEST_F(QueryTest, ParametersBindByPositionAndEveryMarkerOfANameTakesTheFirst) {
    CreatePeople();
    // Three markers make three entries, and the two for :id share a name.
    auto query = MakeQuery("SELECT name FROM people WHERE id = :id OR id = :other OR id = :id");
    // This reaches the first entry of the name alone. The third marker has no value of its own and
    // takes this one when bound, so the condition reads 1, 3, 1 and finds Ann and Cy.
    query->ParamByName("id").SetAsInteger(1);
    query->ParamByName("other").SetAsInteger(3);
    query->Open();
    EXPECT_EQ(Rows(*query), "Ann\nCy\n");
    query->Close();
    // A null compares equal to no row, so the middle condition drops out and Ann alone remains.
    query->ParamByName("other").Clear();
    query->Open();
    EXPECT_EQ(Rows(*query), "Ann\n");
    query->Close();

    auto missing = MakeQuery("SELECT name FROM people WHERE id = :id");
    // A parameter with neither type nor value cannot be bound. The error comes from Open, not from
    // setting the text, and the database is free again afterwards.
    EXPECT_EQ(ErrorText([&] { missing->Open(); }), "Field 'id' is of unknown type");
    EXPECT_FALSE(HoldsDatabase(*missing));
}

TEST_F(QueryTest, EveryDataTypeBindsAndStores) {
    Exec(
        "CREATE TABLE v (s CHAR(20), i INTEGER, sm SMALLINT, w WORD, b BOOLEAN, f FLOAT, "
        "c MONEY, d DECIMAL(20,4), dt DATE, tm TIME, ts TIMESTAMP, m BLOB(0,1), bin BLOB(0,2), "
        "g BLOB(0,5), longtext BLOB(0,1))");
    auto insert = MakeQuery(
        "INSERT INTO v VALUES (:s, :i, :sm, :w, :b, :f, :c, :d, :dt, :tm, :ts, :m, :bin, :g, "
        ":longtext)");
    using platform::EncodeDate;
    using platform::EncodeTime;
    insert->ParamByName("s").SetAsString("text");
    insert->ParamByName("i").SetAsInteger(-123456);
    insert->ParamByName("sm").SetAsSmallInt(-12);
    insert->ParamByName("w").SetAsWord(65000);
    insert->ParamByName("b").SetAsBoolean(true);
    insert->ParamByName("f").SetAsFloat(2.5);
    insert->ParamByName("c").SetAsCurrency(3.25);
    insert->ParamByName("d").SetAsBCD(12345678);  // 1234.5678
    insert->ParamByName("dt").SetAsDate(EncodeDate(2024, 2, 29));
    insert->ParamByName("tm").SetAsTime(EncodeTime(13, 14, 15, 0));
    // A date and a time of day are added to make one timestamp; the result is compared with the
    // same sum below.
    insert->ParamByName("ts").SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0));
    insert->ParamByName("m").SetAsMemo("a memo");
    // The explicit length keeps the zero byte and what follows it; the checks further down build
    // their expected strings in the same way.
    insert->ParamByName("bin").SetAsBlob(std::string("b\0y\1", 4));
    insert->ParamByName("g").SetBlobData(std::vector<std::uint8_t>{0xFF, 0xD8, 0x00, 0x01});
    // A long string travels as a memo: its text arrives whole.
    const std::string longText(600, 'L');
    insert->ParamByName("longtext").SetAsString(longText);
    insert->ExecSQL();
    EXPECT_EQ(insert->RowsAffected(), 1);

    // A second query reads the row back, so the values checked come from the table and not from
    // the parameters.
    auto select = MakeQuery("SELECT * FROM v");
    select->Open();
    EXPECT_EQ(select->FieldByName("s").AsString(), "text");
    EXPECT_EQ(select->FieldByName("i").AsInteger(), -123456);
    EXPECT_EQ(select->FieldByName("sm").AsInteger(), -12);
    EXPECT_EQ(select->FieldByName("w").AsInteger(), 65000);
    EXPECT_TRUE(select->FieldByName("b").AsBoolean());
    EXPECT_EQ(select->FieldByName("f").AsFloat(), 2.5);
    EXPECT_EQ(select->FieldByName("c").AsFloat(), 3.25);
    // The decimal comes back as the same whole number that was bound, scaled by ten thousand like
    // 1234.5678 above.
    EXPECT_EQ(select->FieldByName("d").AsCurrency(), 12345678);
    EXPECT_EQ(select->FieldByName("dt").AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(select->FieldByName("tm").AsDateTime(), EncodeTime(13, 14, 15, 0));
    EXPECT_EQ(select->FieldByName("ts").AsDateTime(),
              EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0));
    EXPECT_EQ(select->FieldByName("m").AsString(), "a memo");
    EXPECT_EQ(select->FieldByName("bin").AsString(), std::string("b\0y\1", 4));
    EXPECT_EQ(select->FieldByName("g").AsString(), std::string("\xFF\xD8\x00\x01", 4));
    EXPECT_EQ(select->FieldByName("longtext").AsString(), longText);
}

TEST_F(QueryTest, NullParametersStoreNull) {
    Exec("CREATE TABLE n (a INTEGER, b CHAR(5))");
    auto insert = MakeQuery("INSERT INTO n VALUES (:a, :b)");
    // The type has to be stated, because Clear does not supply one and a parameter of unknown type
    // is refused when bound.
    insert->ParamByName("a").SetDataType(platform::db::ftInteger);
    insert->ParamByName("a").Clear();
    insert->ParamByName("b").SetAsString("x");
    insert->ExecSQL();
    EXPECT_EQ(Select("SELECT * FROM n"), "NULL|x\n");
}

TEST_F(QueryTest, MaxRowCountLimitsTheResult) {
    CreatePeople();
    auto query = MakeQuery("SELECT id FROM people");
    // The condition-free SELECT would give three rows; the limit cuts it after the second.
    query->SetMaxRowCount(2);
    query->Open();
    EXPECT_EQ(Rows(*query), "1\n2\n");
}

TEST_F(QueryTest, LiveResultIsBrowsedAndEditedThroughADataSource) {
    CreatePeople();
    auto query = MakeQuery("SELECT * FROM people WHERE country = 'DE'");
    query->SetRequestLive(true);
    TDataSource source(nullptr);
    source.SetDataSet(query.get());
    dataset_test::RecordingLink link;
    // The link is attached before the query opens, so it has to learn from the source that the
    // dataset became active.
    link.SetDataSource(&source);
    query->Open();
    EXPECT_TRUE(query->ResultIsLive());
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(Rows(*query), "1|Ann|DE\n3|Cy|DE\n");
    // Rows has walked to the end, so the cursor must return to Ann before the edit starts.
    query->First();
    // Editing starts at the data source, which passes it on to the query; the new name is written
    // by Post.
    source.Edit();
    EXPECT_EQ(source.State(), platform::db::dsEdit);
    query->FieldByName("name").SetAsString("Anne");
    query->Post();
    query->Close();
    // The query is closed and another one reads the table, which proves that the edit went to
    // people itself and not to a copy.
    EXPECT_EQ(Select("SELECT name FROM people WHERE id = 1"), "Anne\n");

    // A result the planner cannot keep live is a copy in a result table.
    auto canned = MakeQuery("SELECT country, COUNT(*) FROM people GROUP BY country");
    canned->SetRequestLive(true);
    canned->Open();
    EXPECT_FALSE(canned->ResultIsLive());
    EXPECT_EQ(Rows(*canned), "DE|2\nFR|1\n");
}

TEST_F(QueryTest, DetailQueryFollowsItsMaster) {
    CreatePeople();
    Exec("CREATE TABLE countries (country CHAR(10))");
    Exec("INSERT INTO countries VALUES ('DE')");
    Exec("INSERT INTO countries VALUES ('FR')");
    auto master = MakeQuery("SELECT * FROM countries ORDER BY country");
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    // No value is given for :country. It is taken from the field of that name in the master's
    // current row, so the names must agree.
    auto detail = MakeQuery("SELECT name FROM people WHERE country = :country ORDER BY name");
    detail->SetDataSource(&source);
    master->Open();
    detail->Open();
    EXPECT_EQ(Rows(*detail), "Ann\nCy\n");
    // Moving the master to 'FR' refreshes the open detail, which needs no reopening by the caller.
    master->Next();
    EXPECT_EQ(Rows(*detail), "Bob\n");
    // A value taken from the master does not count as bound. That is what lets the next move of
    // the master replace it.
    EXPECT_FALSE(detail->ParamByName("country").Bound());

    // A value given explicitly stays.
    detail->ParamByName("country").SetAsString("DE");
    master->First();
    EXPECT_EQ(Rows(*detail), "Ann\nCy\n");
    // This is the step that tells: the master now stands on 'FR', yet the detail still lists the
    // people of 'DE', because the explicit value is bound.
    master->Next();
    EXPECT_EQ(Rows(*detail), "Ann\nCy\n");

    // A source whose dataset is the query itself cannot be its master.
    TDataSource own(nullptr);
    own.SetDataSet(detail.get());
    EXPECT_EQ(ErrorText([&] { detail->SetDataSource(&own); }),
              "Circular datalinks are not allowed");
}

TEST_F(QueryTest, ProgressReachesTheHandlerAndSaveToTableCopiesTheResult) {
    CreatePeople();
    auto update = MakeQuery("UPDATE people SET country = 'XX'");
    int reports = 0;
    update->OnQueryProgress = [&](platform::TObject* sender, std::int32_t, std::uint16_t, bool&) {
        EXPECT_EQ(sender, update.get());
        ++reports;
    };
    update->ExecSQL();
    // The number of reports is left open; the test asks just that the handler is reached with the
    // query as sender.
    EXPECT_GT(reports, 0);

    auto query = MakeQuery("SELECT id, name FROM people WHERE id < 3");
    query->SaveToTable("nothing");  // closed: nothing happens
    query->Open();
    int saved = 0;
    query->OnSaveProgress = [&](platform::TObject*, std::int32_t, std::uint16_t) { ++saved; };
    query->SaveToTable("copy");
    query->Close();
    EXPECT_GT(saved, 0);
    EXPECT_EQ(Select("SELECT * FROM copy"), "1|Ann\n2|Bob\n");
    // Checks that the call on the closed query left no table file behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nothing.DAT"));
}

TEST_F(QueryTest, PublishedPropertiesAndDefaults) {
    auto query = MakeQuery();
    EXPECT_FALSE(query->RequestLive());
    // A value of -1 means no limit: the queries above that leave it alone return all their rows.
    EXPECT_EQ(query->MaxRowCount(), -1);
    EXPECT_TRUE(query->ParamCheck());
    EXPECT_EQ(TOSTRELQuery::EngineVersion(), "2.08");
    const platform::TClassInfo& info = query->ClassInfo();
    for (const char* name : {"SQL", "SQLScript", "Params", "DataSource", "RequestLive",
                             "MaxRowCount", "ParamCheck", "EngineVersion", "OnQueryProgress",
                             "OnSaveProgress", "OnScriptError", "DatabaseName", "SessionName"}) {
        // The name is added to the message because a null pointer alone would not tell which
        // property is absent.
        EXPECT_NE(info.FindProperty(name), nullptr) << name;
    }
}

}  // namespace
}  // namespace koralind::sql::query_test
