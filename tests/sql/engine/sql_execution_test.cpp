// SELECT, INSERT, UPDATE and DELETE run end to end: results, names, aggregates over NULL and
// empty input, live and canned results, and the data-changing loops.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/format/field_types.h"
#include "engine/table/data_directory.h"
#include "tests/engine/cursor/table_consistency.h"
#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

// Common base for the tests below. SetPrivateDir and folder_ come from SqlStatementTest, and each
// test starts without tables and creates the ones it needs.
class SqlExecutionTest : public SqlStatementTest {
protected:
    // The session's private directory is the test folder itself, which lets
    // TemporaryResultFilesGoWithTheStatement find leftover files by counting the entries of that
    // one folder.
    SqlExecutionTest() { session_.SetPrivateDir(folder_.Path()); }

    // Bob's NULL age is deliberate: several tests depend on where it falls in comparisons and in
    // sorting. Changing a row here changes the expected texts of most tests that call this.
    void CreatePeople() {
        Run("CREATE TABLE people (id INTEGER, name CHAR(20), age SMALLINT, PRIMARY KEY (id))");
        Run("INSERT INTO people VALUES (1, 'Ann', 30)");
        Run("INSERT INTO people VALUES (2, 'Bob', NULL)");
        Run("INSERT INTO people VALUES (3, 'Cy', 25)");
    }
};

TEST_F(SqlExecutionTest, SelectsFiltersAndSorts) {
    CreatePeople();
    // Bob is missing because his NULL age does not pass age > 20. The other two come in order of
    // age, 25 before 30.
    EXPECT_EQ(Select("SELECT name, age FROM people WHERE age > 20 ORDER BY age"),
              "Cy|25\nAnn|30\n");
    // Here the literal stands left of the column, and the sort names the first result column by
    // its position.
    EXPECT_EQ(Select("SELECT * FROM people WHERE 2 <= id ORDER BY 1 DESC"),
              "3|Cy|25\n2|Bob|NULL\n");
}

TEST_F(SqlExecutionTest, AggregatesOverNullAndEmptyInput) {
    Run("CREATE TABLE t (g INTEGER, v SMALLINT)");
    // Without GROUP BY an empty table still gives one row. In it COUNT(v) is NULL and AVG(v) is 0,
    // whereas COUNT(*) in the next query gives 0.
    EXPECT_EQ(Select("SELECT SUM(v), MIN(v), MAX(v), COUNT(v), AVG(v) FROM t"),
              "NULL|NULL|NULL|NULL|0\n");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t"), "0\n");
    // Group 1 mixes a NULL with two values, so COUNT(*) is 3, COUNT(v) is 2 and AVG is -7 / 2 =
    // -3.5. Group 2 holds nothing but a NULL. Group 3 adds up to 60000, beyond the 32767 that a
    // SMALLINT can hold.
    Run("INSERT INTO t VALUES (1, NULL)");
    Run("INSERT INTO t VALUES (1, -5)");
    Run("INSERT INTO t VALUES (1, -2)");
    Run("INSERT INTO t VALUES (2, NULL)");
    Run("INSERT INTO t VALUES (3, 30000)");
    Run("INSERT INTO t VALUES (3, 30000)");
    // COUNT(*) counts the row whose first field is NULL too, and SUM over 16 bits does not wrap.
    EXPECT_EQ(Select("SELECT g, COUNT(*), COUNT(v), MAX(v), AVG(v), SUM(v) FROM t GROUP BY g"),
              "1|3|2|-2|-3.5|-7\n2|1|NULL|NULL|0|NULL\n3|2|2|30000|30000|60000\n");
    // Group 1 drops out with -7 and group 2 with its NULL sum, which does not pass > 0 either.
    EXPECT_EQ(Select("SELECT g, SUM(v) FROM t GROUP BY g HAVING SUM(v) > 0"), "3|60000\n");
    // A row whose first field is NULL counts too.
    Run("INSERT INTO t VALUES (NULL, 1)");
    // Six earlier rows and the new one make 7, and the sum is -7 + 60000 + 1 = 59994.
    EXPECT_EQ(Select("SELECT COUNT(*), SUM(v) FROM t"), "7|59994\n");
}

// Group 1 is filled to exactly 2147483647 and group 2 to exactly -2147483648. One more row in each
// then pushes the total a single step out of range.
TEST_F(SqlExecutionTest, SumOverIntegersRaisesRatherThanWrapping) {
    Run("CREATE TABLE t (g INTEGER, n INTEGER)");
    Run("INSERT INTO t VALUES (1, 2000000000)");
    Run("INSERT INTO t VALUES (1, 147483647)");
    Run("INSERT INTO t VALUES (2, -2000000000)");
    Run("INSERT INTO t VALUES (2, -147483648)");
    // Totals at the very ends of the 32-bit range are still exact (the rows show them rounded).
    EXPECT_EQ(Select("SELECT g, SUM(n) FROM t GROUP BY g HAVING SUM(n) = 2147483647").substr(0, 2),
              "1|");
    // Less than -2147483647 leaves -2147483648 as the only 32-bit value, so this checks the lower
    // end exactly. Only the group number is compared, since the sum itself is shown rounded.
    EXPECT_EQ(Select("SELECT g, SUM(n) FROM t GROUP BY g HAVING SUM(n) < -2147483647").substr(0, 2),
              "2|");
    Run("INSERT INTO t VALUES (1, 1)");
    Run("INSERT INTO t VALUES (2, -1)");
    // The first two queries overflow upwards and downwards without grouping; the third meets the
    // same totals while grouping.
    for (const char* text : {"SELECT SUM(n) FROM t WHERE g = 1", "SELECT SUM(n) FROM t WHERE g = 2",
                             "SELECT g, SUM(n) FROM t GROUP BY g"}) {
        const RaisedError raised = Raised([&] { Select(text); });
        EXPECT_NE(raised.Message.find("'Sum Of n' exceeds the range of a 32-bit integer"),
                  std::string::npos)
            << text << ": " << raised.Message;
    }
}

// Nothing is executed: the result names are already settled after Prepare. A name that comes up
// again gets a numbered suffix, so the second expression becomes Expression_1 and the second id
// becomes id_1. GROUP BY lists the four columns that are not aggregates by position.
TEST_F(SqlExecutionTest, NamesResultColumns) {
    CreatePeople();
    auto statement = NewStatement();
    std::size_t offset = 0;
    statement->Prepare(
        "SELECT id + 1, age * 2, SUM(age), COUNT(*), p.id, q.id FROM people p, "
        "people q GROUP BY 1, 2, 5, 6",
        offset);
    const TDataQuery& query = statement->MainQuery();
    std::vector<std::string> names;
    for (const auto& column : query.ResultFields) names.push_back(column->ResultName);
    EXPECT_EQ(names, (std::vector<std::string>{"Expression", "Expression_1", "Sum Of age",
                                               "Count Of *", "id", "id_1"}));
}

TEST_F(SqlExecutionTest, LiveResultIsTheSourceCursorAndCannedIsACopy) {
    CreatePeople();
    auto live = NewStatement();
    live->SetRequestLive(true);
    std::size_t offset = 0;
    live->Prepare("SELECT * FROM people WHERE age > 26 ORDER BY id", offset);
    engine::TDataCursor* cursor = live->Execute();
    ASSERT_TRUE(live->ResultIsLive());
    // Only Ann passes: Cy is 25, and Bob's NULL age is not above 26.
    EXPECT_EQ(RowsText(ReadRows(*cursor)), "1|Ann|30\n");
    EXPECT_EQ(live->RowsAffected(), 1);
    // This statement asks for a live result as well, but sorts by name, which has no index,
    // whereas id above is the primary key. The request is therefore not a guarantee, and
    // ResultIsLive has to be asked after Execute.
    auto canned = NewStatement();
    canned->SetRequestLive(true);
    offset = 0;
    canned->Prepare("SELECT name FROM people ORDER BY name DESC", offset);
    EXPECT_EQ(RowsText(ReadRows(*canned->Execute())), "Cy\nBob\nAnn\n");
    EXPECT_FALSE(canned->ResultIsLive());
}

// The cursor places a column beyond the table's own fields after the record, where nothing
// fills it: a result that repeats columns past that count is a copy.
TEST_F(SqlExecutionTest, ARepeatedColumnReadsItsValueInEveryPlace) {
    CreatePeople();
    // The table has three fields. The first query also has three columns and stays live despite
    // the repeated name; the other two have five and four columns and become copies.
    const struct {
        const char* text;
        const char* rows;
        bool live;
    } cases[] = {
        {"SELECT id, name, name FROM people WHERE id = 1", "1|Ann|Ann\n", true},
        {"SELECT name, id, name, age, id FROM people WHERE id = 3", "Cy|3|Cy|25|3\n", false},
        {"SELECT id, name, name, id FROM people WHERE id = 1", "1|Ann|Ann|1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto statement = NewStatement();
        statement->SetRequestLive(true);
        std::size_t offset = 0;
        statement->Prepare(c.text, offset);
        EXPECT_EQ(RowsText(ReadRows(*statement->Execute())), c.rows);
        EXPECT_EQ(statement->ResultIsLive(), c.live);
        // The same text run through the fixture's Select must give the same rows, whichever kind
        // of result was produced above.
        EXPECT_EQ(Select(c.text), c.rows);
    }
}

// An integer divided by an integer is a float, and a sum of two smallints an integer: the
// value keeps all of its type's bytes in a result column and in a stored column, as in WHERE.
TEST_F(SqlExecutionTest, ArithmeticColumnsHoldTheWholeValueOfTheirType) {
    Run("CREATE TABLE t (a INTEGER, b INTEGER, s SMALLINT, f FLOAT)");
    Run("INSERT INTO t VALUES (510, 5, -7, NULL)");
    // With a = 510, b = 5 and s = -7, the sum case is 515 / 5 = 103 and the smallint cases are
    // -3.5, -14 and -70000. The last one lies outside the 16-bit range, so it would be cut if the
    // column kept the operand's type.
    const struct {
        const char* expression;
        std::uint8_t type;
        const char* value;
    } cases[] = {
        {"a / 5", engine::fldFloat, "102"},          {"(a + b) / 5", engine::fldFloat, "103"},
        {"10 / 4", engine::fldFloat, "2.5"},         {"s / 2", engine::fldFloat, "-3.5"},
        {"a / 4", engine::fldFloat, "127.5"},        {"s + s", engine::fldInteger, "-14"},
        {"s * 10000", engine::fldInteger, "-70000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        auto statement = Prepared(std::string("SELECT ") + c.expression + " FROM t");
        engine::TDataCursor& result = *statement->Execute();
        // Field numbers start at 1, so this is the only column of the result.
        EXPECT_EQ(result.GetOwnFieldDesc(1).FieldType, c.type);
        EXPECT_EQ(RowsText(ReadRows(result)), std::string(c.value) + "\n");
        // The same expression is compared with its own expected value; the single row comes back
        // only if WHERE computes the same number.
        EXPECT_EQ(Select(std::string("SELECT a FROM t WHERE ") + c.expression + " = " + c.value),
                  "510\n");
        // The table has one row and f is overwritten in every round, so no case depends on the one
        // before.
        Run(std::string("UPDATE t SET f = ") + c.expression);
        EXPECT_EQ(Select("SELECT f FROM t"), std::string(c.value) + "\n");
    }
}

// A text's value buffer is as long as the declared sizes of its parts; a memo takes the text's
// own bytes, without the zeros after them.
TEST_F(SqlExecutionTest, TextIntoAMemoKeepsOnlyItsCharacters) {
    Run("CREATE TABLE t (id INTEGER, code VARCHAR(12), notes BLOB(0,1))");
    Run("INSERT INTO t VALUES (1, 'ab-12', NULL)");
    Run("INSERT INTO t VALUES (2, 'cd', NULL)");
    // Runs a query and returns the whole memo in the first column of its first row. The blob is
    // opened on the record just read, then sized, read and closed, all with the same record
    // buffer.
    const auto memo = [&](const std::string& text) {
        auto statement = Prepared(text);
        engine::TDataCursor& result = *statement->Execute();
        std::vector<std::uint8_t> record(result.GetRecordSize(), 0);
        result.First();
        // This text matches none of the expected values, so a query that finds no row fails the
        // comparison.
        if (result.Next(record.data()) != 0) return std::string("no row");
        EXPECT_EQ(result.OpenBlob(1, record.data(), false, false, 0), 0);
        std::int32_t size = 0;
        EXPECT_EQ(result.GetBlobSize(1, record.data(), false, size), 0);
        // The string takes the full stored size, so zeros kept after the text would make it longer
        // than the expected value. For 'x ' || code the declared sizes add up to 2 + 12 = 14,
        // while the text has 7 characters.
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::int32_t read = 0;
        if (size > 0) {
            EXPECT_EQ(result.ReadBlob(1, record.data(), false, read, size, bytes.data(), 0), 0);
        }
        result.CloseBlob(1, record.data(), false);
        return bytes;
    };
    // The cases build on one another and must stay in this order: the fourth appends to the 'cd'
    // stored by the second, and the last, which changes nothing, reads the memo written by the
    // first.
    const struct {
        const char* change;
        const char* select;
        const char* bytes;
    } cases[] = {
        {"UPDATE t SET notes = 'x ' || code WHERE id = 1", "SELECT notes FROM t WHERE id = 1",
         "x ab-12"},
        {"UPDATE t SET notes = code WHERE id = 2", "SELECT notes FROM t WHERE id = 2", "cd"},
        {"INSERT INTO t (id, notes) SELECT id + 10, code || '!' FROM t WHERE id = 1",
         "SELECT notes FROM t WHERE id = 11", "ab-12!"},
        {"UPDATE t SET notes = notes || code WHERE id = 2", "SELECT notes FROM t WHERE id = 2",
         "cdcd"},
        {nullptr, "SELECT notes || code FROM t WHERE id = 1", "x ab-12ab-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        if (c.change != nullptr) Run(c.change);
        EXPECT_EQ(memo(c.select), c.bytes);
    }
}

// The values k % 7 for 1 to 40 give five rows with 0, six each with 1 to 5, and five with 6. So v
// < 5 matches 5 + 4 * 6 = 29 rows. The update changes the primary key and the column of the index
// byv together, so entries move in both.
TEST_F(SqlExecutionTest, UpdateAndDeleteKeepEveryIndexConsistent) {
    Run("CREATE TABLE t (k INTEGER, v INTEGER, PRIMARY KEY (k))");
    Run("CREATE INDEX byv ON t (v)");
    for (int k = 1; k <= 40; ++k)
        Run("INSERT INTO t VALUES (" + std::to_string(k) + ", " + std::to_string(k % 7) + ")");
    // Each row's key moves past the rows still to come: every row is changed once.
    EXPECT_EQ(Change("UPDATE t SET k = k + 100, v = v + 1 WHERE v < 5"), 29);
    // These are the six rows that had v = 2 before the update; those that had 3 now have 4.
    EXPECT_EQ(Change("DELETE FROM t WHERE v = 3"), 6);
    // Of the 29 moved rows 23 remain after the delete. The 11 below 100 are those with v of 5 or
    // 6, which neither statement touched.
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t WHERE k > 100"), "23\n");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t WHERE k < 100"), "11\n");
    // A cursor opened directly on the table checks the stored structure, which the counts above
    // could not show to be damaged.
    engine::TDataCursor checker(*directory_);
    checker.SetTableName("t");
    checker.Open();
    EXPECT_TRUE(engine::editing_testing::CheckTableConsistency(checker).empty());
}

TEST_F(SqlExecutionTest, InsertSelectFromItsOwnTableReadsWhatWasThere) {
    CreatePeople();
    // The new ids 11 to 13 lie after the rows being read. If the select saw them it would go on to
    // insert 21, 22 and so on, and the count would not be 3.
    EXPECT_EQ(Change("INSERT INTO people SELECT id + 10, name, age FROM people"), 3);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM people"), "6\n");
}

TEST_F(SqlExecutionTest, InsertSelectWithColumnListTakesEachValueFromItsSourceColumn) {
    Run("CREATE TABLE items (id INTEGER, title CHAR(40), country CHAR(10), year INTEGER, "
        "value FLOAT, PRIMARY KEY (id))");
    Run("INSERT INTO items VALUES (1, 'Lamp', 'NL', 1901, 12.5)");
    Run("INSERT INTO items VALUES (2, 'Vase', 'DE', 1950, NULL)");
    Run("CREATE TABLE copy (id INTEGER, title CHAR(40), value FLOAT)");
    // The select is live (one table, plain columns): value sits fifth in items, third in copy.
    EXPECT_EQ(Change("INSERT INTO copy (id, title, value) SELECT id, title, value FROM items"), 2);
    EXPECT_EQ(Select("SELECT id, title, value FROM copy ORDER BY id"),
              "1|Lamp|12.5\n2|Vase|NULL\n");
    // The table order is value, year, name, while the insert below lists name, year, value. Each
    // value must follow the column list, not its position in the table.
    Run("CREATE TABLE swapped (value FLOAT, year INTEGER, name CHAR(40))");
    EXPECT_EQ(Change("INSERT INTO swapped (name, year, value) SELECT title, year, value FROM items "
                     "WHERE id = 1"),
              1);
    EXPECT_EQ(Select("SELECT * FROM swapped"), "12.5|1901|Lamp\n");
}

TEST_F(SqlExecutionTest, ChainedLeftJoinsKeepRowsWithoutAFirstMatch) {
    Run("CREATE TABLE items (id INTEGER, maker INTEGER, PRIMARY KEY (id))");
    Run("CREATE TABLE makers (id INTEGER, name CHAR(10), region INTEGER, PRIMARY KEY (id))");
    Run("CREATE TABLE regions (id INTEGER, name CHAR(10), PRIMARY KEY (id))");
    Run("INSERT INTO items VALUES (1, 10)");  // maker and region
    Run("INSERT INTO items VALUES (2, 99)");  // no maker
    Run("INSERT INTO items VALUES (3, 20)");  // maker without region
    Run("INSERT INTO items VALUES (4, 98)");  // no maker, last row
    Run("INSERT INTO makers VALUES (10, 'Acme', 1)");
    Run("INSERT INTO makers VALUES (20, 'Bolt', 7)");
    Run("INSERT INTO regions VALUES (1, 'North')");
    // Item 2 has no maker, so m.region is NULL and the second join finds nothing, yet the row
    // stays. Item 3 keeps its maker's name, since only region 7 is missing.
    const std::string expected = "1|Acme|North\n2|NULL|NULL\n3|Bolt|NULL\n4|NULL|NULL\n";
    const std::string query =
        "SELECT i.id, m.name, r.name FROM items i LEFT OUTER JOIN makers m ON i.maker = m.id "
        "LEFT OUTER JOIN regions r ON m.region = r.id";
    EXPECT_EQ(Select(query + " ORDER BY 1"), expected);
    // The filter removes item 1, so the expected text is the full one without its first line.
    EXPECT_EQ(Select(query + " WHERE i.id > 1 ORDER BY 1"),
              expected.substr(expected.find('\n') + 1));
    // The NOJOINOPTIMIZE clause may not change which rows come out.
    EXPECT_EQ(Select(query + " ORDER BY 1 NOJOINOPTIMIZE"), expected);
}

// The callback asks to stop on its first call. The delete then ends without raising an error, and
// the one row already deleted stays deleted, leaving 2 of 3.
TEST_F(SqlExecutionTest, ProgressAbortKeepsTheRowsWritten) {
    CreatePeople();
    auto statement = NewStatement();
    statement->SetProgressCallback([](std::int32_t, std::uint16_t, bool& abort) { abort = true; });
    std::size_t offset = 0;
    statement->Prepare("DELETE FROM people", offset);
    statement->Execute();
    EXPECT_EQ(statement->RowsAffected(), 1);
    EXPECT_EQ(Select("SELECT COUNT(*) FROM people"), "2\n");
}

TEST_F(SqlExecutionTest, AnErrorRollsBackToTheLastIntermediateCommit) {
    Run("CREATE TABLE t (k INTEGER, v INTEGER, r INTEGER NOT NULL)");
    // Every r starts at 0, so a row still showing 0 afterwards was either not reached or rolled
    // back. Row 3 carries the NULL that the NOT NULL column r refuses.
    for (const char* row : {"1, 1", "2, 2", "3, NULL", "4, 4", "5, 5"})
        Run(std::string("INSERT INTO t VALUES (") + row + ", 0)");
    // The third row refuses its NULL: the first two were committed with the interval of 2.
    auto statement = NewStatement();
    std::size_t offset = 0;
    statement->Prepare("UPDATE t SET r = v COMMIT INTERVAL 2", offset);
    EXPECT_NE(Raised([&] { statement->Execute(); }).Code, 0);
    EXPECT_EQ(Select("SELECT k, r FROM t ORDER BY k"), "1|1\n2|2\n3|0\n4|0\n5|0\n");
    // Without an interval the statement's own transaction takes everything back.
    EXPECT_NE(Raised([&] { Run("UPDATE t SET r = v + 10"); }).Code, 0);
    // Had the first two rows been kept, they would show 11 and 12; they still hold the 1 and 2
    // committed by the earlier statement.
    EXPECT_EQ(Select("SELECT k, r FROM t ORDER BY k"), "1|1\n2|2\n3|0\n4|0\n5|0\n");
}

TEST_F(SqlExecutionTest, TemporaryResultFilesGoWithTheStatement) {
    CreatePeople();
    // Counts the entries of the folder anew on each call, as a directory iterator can be walked
    // only once.
    const auto count = [&] {
        return std::distance(std::filesystem::directory_iterator(folder_.Path()),
                             std::filesystem::directory_iterator());
    };
    const auto before = count();
    EXPECT_EQ(Select("SELECT name, age FROM people ORDER BY age"), "Bob|NULL\nCy|25\nAnn|30\n");
    // Sorting by a column that is not selected raises an error, and this path must leave no file
    // behind either.
    EXPECT_NE(Raised([&] { Select("SELECT name FROM people ORDER BY age"); }).Code, 0);
    EXPECT_EQ(count(), before);
    {
        // A run that fails (the parameter has no value) leaves no file behind either.
        auto failing = NewStatement();
        std::size_t offset = 0;
        failing->Prepare("SELECT name FROM people WHERE age > ? ORDER BY name", offset);
        EXPECT_NE(Raised([&] { failing->Execute(); }).Code, 0);
    }
    // The block above has ended, so the failed statement is already destroyed when the files are
    // counted.
    EXPECT_EQ(count(), before);
}

TEST_F(SqlExecutionTest, ResultTablesInMemoryAndUnderAName) {
    CreatePeople();
    // Bob is expected among the young: his NULL age passes age < 28, in line with NULL sorting
    // before the numbers.
    Run("SELECT name, age INTO MEMORY young FROM people WHERE age < 28");
    EXPECT_EQ(Select("SELECT name FROM MEMORY young"), "Bob\nCy\n");
    // Without MEMORY the result becomes a table on disk, which the check for kept.DAT confirms,
    // and later statements can select from it by name.
    Run("SELECT id, name INTO kept FROM people WHERE id > 1");
    EXPECT_TRUE(std::filesystem::exists(Path("kept.DAT")));
    EXPECT_EQ(Select("SELECT name FROM kept ORDER BY name DESC"), "Cy\nBob\n");
}

TEST_F(SqlExecutionTest, AnAbortedSelectKeepsTheRowsCollectedSorted) {
    Run("CREATE TABLE t (k INTEGER)");
    for (int k : {5, 3, 9, 1, 7}) Run("INSERT INTO t VALUES (" + std::to_string(k) + ")");
    auto statement = NewStatement();
    std::vector<std::pair<std::int32_t, std::uint16_t>> reports;
    statement->SetProgressCallback([&](std::int32_t current, std::uint16_t percent, bool& abort) {
        reports.emplace_back(current, percent);
        // The flag is assigned on every call, so it is true for the third report alone and false
        // again for the closing one.
        abort = current == 3;
    });
    std::size_t offset = 0;
    statement->Prepare("SELECT k FROM t ORDER BY k", offset);
    // The row read when the callback aborted is still collected.
    EXPECT_EQ(RowsText(ReadRows(*statement->Execute())), "3\n5\n9\n");
    std::string seen;
    for (const auto& [current, percent] : reports)
        seen += std::to_string(current) + ":" + std::to_string(percent) + " ";
    // Five rows make 20 percent each. After the abort at the third there is no 4:80, but a closing
    // report of 5:100 still comes, although only three rows were collected.
    EXPECT_EQ(seen, "1:20 2:40 3:60 5:100 ");
}

}  // namespace
}  // namespace koralind::sql::statement_test
