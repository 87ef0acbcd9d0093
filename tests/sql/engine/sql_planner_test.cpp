// Planning errors and decisions: the messages of bad column lists, clauses and joins, and the
// shape of the join tree for conditions that span tables.

#include <gtest/gtest.h>

#include "engine/table/table_definition_check.h"
#include "sql/engine/table_join.h"
#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

// The tests start from three small filled tables and check the planner in three ways. Texts that
// must be refused are only prepared, and the message raised is compared. Where the plan itself
// matters, a prepared statement is kept and its source tables, joins, residual condition or
// driving table are read from its main query. Where the rows matter, the statement is executed and
// its result compared, so a planning choice that changed the answer would show. The tables are
// created through the base fixture's directory, which is open before this constructor runs.
class SqlPlannerTest : public SqlStatementTest {
protected:
    // The three tables hold the same rows: k = 2 comes with x = 20, y = 2 and n = 'note 2'. x
    // rises with k while y falls from 3 to 1, so an equality on k, x or y pairs each row with
    // exactly one row of another table. The expected rows in the tests below rest on these values.
    SqlPlannerTest() {
        session_.SetPrivateDir(folder_.Path());
        for (const char* table : {"a", "b", "c"}) {
            Run(std::string("CREATE TABLE ") + table +
                " (k INTEGER, x INTEGER, y INTEGER, n CHAR(10))");
            for (int k = 1; k <= 3; ++k) {
                Run(std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(k) + ", " +
                    std::to_string(k * 10) + ", " + std::to_string(4 - k) + ", 'note " +
                    std::to_string(k) + "')");
            }
        }
    }
    // A text that prepares without an error gives an empty message, so the comparison with an
    // expected message fails. The statement is never executed, and the rows of the tables stay as
    // they are.
    std::string PrepareError(std::string_view text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        return Raised([&] { statement->Prepare(text, offset); }).Message;
    }
};

TEST_F(SqlPlannerTest, RefusesBadColumnsAndClauses) {
    const std::string prefix = "SQL error - ";
    // The whole message is compared, including the clause it names. Column numbers in ORDER BY
    // count from 1, so with a single source column both 0 and 2 are out of range.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"SELECT k, SUM(x) FROM a",
         "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
        {"SELECT k FROM a HAVING k > 1",
         "A GROUP BY clause must exist in order to use the HAVING clause"},
        {"SELECT q FROM a",
         "Invalid column name 'q' or table correlation name '' specified in "
         "source columns"},
        {"SELECT z.k FROM a",
         "Invalid column name 'k' or table correlation name 'z' specified in "
         "source columns"},
        {"SELECT * AS all FROM a",
         "Invalid use of column correlation name 'all' for '*' specified in source columns"},
        {"SELECT k FROM a ORDER BY 0", "Invalid column number '0' specified in ORDER BY clause"},
        {"SELECT k FROM a ORDER BY 2", "Invalid column number '2' specified in ORDER BY clause"},
        {"SELECT k FROM a ORDER BY x",
         "Invalid column name 'x' or table correlation name '' "
         "specified in ORDER BY clause"},
        {"SELECT k, COUNT(x) FROM a GROUP BY y",
         "Invalid column name 'y' or table correlation "
         "name '' specified in GROUP BY clause"},
        {"SELECT k, COUNT(x) FROM a GROUP BY k HAVING SUM(y) > 1",
         "Expression in HAVING clause not found in source columns"},
        {"SELECT a.k FROM a, b, c WHERE a.x + b.x = c.x",
         "The join condition cannot contain multiple table correlation names in either the left "
         "or right operand in WHERE or JOIN clause"},
        {"SELECT a.k FROM a LEFT JOIN b ON a.k = b.k LEFT JOIN c ON a.x = c.x AND b.y = c.y",
         "Internal join error - table correlation name \"c\" is target of multiple join "
         "conditions in WHERE or JOIN clause"},
        {"INSERT INTO a VALUES (1, 2)",
         "The number of values must match the number of table "
         "columns"},
        {"UPDATE a SET q = 1",
         "Invalid column name 'q' or table correlation name '' specified in "
         "table columns"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(PrepareError(item.text), prefix + item.message) << item.text;
    }
}

TEST_F(SqlPlannerTest, BuildsTheJoinTreeFromTheCondition) {
    // a owns b, b owns c; the link from a to c is not needed.
    auto chain = Prepared("SELECT a.k FROM a, b, c WHERE a.x = b.x AND b.y = c.y");
    // This reference and the ones taken from it point into the statement, so chain has to stay
    // alive until the last check on them.
    const TDataQuery& query = chain->MainQuery();
    // ASSERT ends the test when the count is wrong; the indexing that follows would otherwise read
    // past the end of the vector.
    ASSERT_EQ(query.SourceTables.size(), 3u);
    const TSourceTable& a = *query.SourceTables[0];
    ASSERT_EQ(a.Joins.size(), 1u);
    EXPECT_EQ(a.Joins[0]->Kind, tjInner);
    EXPECT_EQ(a.Joins[0]->Child->CorrelationName, "b");
    ASSERT_EQ(a.Joins[0]->Child->Joins.size(), 1u);
    EXPECT_EQ(a.Joins[0]->Child->Joins[0]->Child->CorrelationName, "c");

    // A disjunction over two tables is tested on every combination instead.
    auto either = Prepared("SELECT a.k, b.k FROM a, b WHERE a.k = 1 OR b.k = 2");
    EXPECT_TRUE(either->MainQuery().Plan.JoinResidual != nullptr);
    // a.k = 1 holds for three combinations and b.k = 2 for three, with 1|2 counted in both, which
    // leaves five rows. Every k has one digit, so each row takes four characters and the length
    // gives the row count without fixing an order.
    EXPECT_EQ(RowsText(ReadRows(*either->Execute())).size(), std::string("1|1\n").size() * 5);

    // a owns both: b by the link, c by the condition.
    auto star = Prepared("SELECT a.k FROM a, b, c WHERE a.x = c.x");
    const TSourceTable& owner = *star->MainQuery().SourceTables[0];
    // No condition mentions b, so it hangs from a as a plain link and has no children of its own,
    // while c is joined to a by the equality on x.
    ASSERT_EQ(owner.Joins.size(), 2u);
    EXPECT_EQ(owner.Joins[0]->Kind, tjLink);
    EXPECT_EQ(owner.Joins[1]->Kind, tjInner);
    EXPECT_TRUE(star->MainQuery().SourceTables[1]->Joins.empty());

    // c cannot have both a and b as owner: the comparison that would close the cycle is tested
    // on each combination. An outer join there is refused (above).
    const std::string cycle =
        "SELECT a.k, b.k, c.k FROM a JOIN b ON a.k = b.k JOIN c ON a.x = c.x AND b.y = c.y";
    auto closed = Prepared(cycle);
    EXPECT_TRUE(closed->MainQuery().Plan.JoinResidual != nullptr);
    // Equal k and equal x already bring together rows with the same k, and those agree on y too,
    // so the residual comparison keeps all three.
    EXPECT_EQ(RowsText(ReadRows(*closed->Execute())), "1|1|1\n2|2|2\n3|3|3\n");
    EXPECT_EQ(Select(cycle + " NOJOINOPTIMIZE"), "1|1|1\n2|2|2\n3|3|3\n");
}

TEST_F(SqlPlannerTest, ComparisonsWithTheColumnOnTheRightAndMirroredJoins) {
    // The x values are 10, 20 and 30, so 15 < x keeps k = 2 and 3. Read with its sides swapped but
    // the operator unchanged, it would keep k = 1 instead.
    EXPECT_EQ(Select("SELECT k FROM a WHERE 15 < x ORDER BY k"), "2\n3\n");
    const std::string expected = "1|2\n1|3\n2|3\n";
    EXPECT_EQ(Select("SELECT a.k, b.k FROM a, b WHERE a.x < b.x ORDER BY 1, 2"), expected);
    EXPECT_EQ(Select("SELECT a.k, b.k FROM a, b WHERE b.x > a.x ORDER BY 1, 2"), expected);
    EXPECT_EQ(Select("SELECT a.k, b.k FROM a, b WHERE b.x > a.x AND b.k = 3 ORDER BY 1, 2"),
              "1|3\n2|3\n");
}

TEST_F(SqlPlannerTest, OuterJoinsAndTheirConditions) {
    // Row 2 of a loses its partner, so it shows whether an outer join keeps it with NULL. The
    // RIGHT JOIN with its tables exchanged must give the same rows as the LEFT JOIN.
    Run("DELETE FROM b WHERE k = 2");
    EXPECT_EQ(Select("SELECT a.k, b.x FROM a LEFT JOIN b ON a.k = b.k ORDER BY 1"),
              "1|10\n2|NULL\n3|30\n");
    EXPECT_EQ(Select("SELECT a.k, b.x FROM b RIGHT JOIN a ON b.k = a.k ORDER BY 1"),
              "1|10\n2|NULL\n3|30\n");
    // In WHERE the comparison drops the NULL rows; in ON it only filters b.
    EXPECT_EQ(Select("SELECT a.k, b.x FROM a LEFT JOIN b ON a.k = b.k WHERE b.x = 10"), "1|10\n");
    EXPECT_EQ(Select("SELECT a.k, b.x FROM a LEFT JOIN b ON a.k = b.k AND b.x = 10 ORDER BY 1"),
              "1|10\n2|NULL\n3|NULL\n");
    // The right table's columns still follow the left table's.
    auto right = Prepared("SELECT * FROM a RIGHT JOIN b ON a.k = b.k");
    // Table a has four columns, so indexes 0 to 3 are its own and index 4 is the k of b, which
    // gets the name k_1 because k is already taken.
    EXPECT_EQ(right->MainQuery().ResultFields[0]->ResultName, "k");
    EXPECT_EQ(right->MainQuery().ResultFields[0]->Qualifier, "a");
    EXPECT_EQ(right->MainQuery().ResultFields[4]->ResultName, "k_1");
}

TEST_F(SqlPlannerTest, OnlyTablesBelowInnerJoinsTakeTheLead) {
    // With one row left, c is the smallest table. The first query must still be driven by a,
    // because c is joined below a left join; the second one is free to start from c.
    Run("DELETE FROM c WHERE k > 1");
    const std::string text =
        "SELECT a.k, b.k, c.k FROM a LEFT JOIN b ON a.k = b.k JOIN c ON b.k = c.k";
    // NOJOINOPTIMIZE supplies the reference rows that the optimized statement has to reproduce in
    // the same order.
    const std::string fixed = Select(text + " NOJOINOPTIMIZE");
    auto statement = Prepared(text);
    EXPECT_EQ(RowsText(ReadRows(*statement->Execute())), fixed);
    EXPECT_EQ(statement->MainQuery().Plan.DrivingTable->CorrelationName, "a");
    // Below inner joins the table with the fewest records drives.
    auto inner = Prepared("SELECT a.k, c.k FROM a, c WHERE a.k = c.k");
    EXPECT_EQ(RowsText(ReadRows(*inner->Execute())), "1|1\n");
    EXPECT_EQ(inner->MainQuery().Plan.DrivingTable->CorrelationName, "c");
}

TEST_F(SqlPlannerTest, MemoColumnsAreCopiedIntoTheResult) {
    {
        // The table is defined through a cursor because it needs a memo field. The inner scope
        // destroys this exclusive cursor before the INSERT statements use the table.
        engine::TDataCursor creator(*directory_);
        creator.SetTableName("m");
        creator.SetExclusive(true);
        engine::TTableDefinitionRequest request;
        engine::TFieldDescriptor key;
        key.FieldNumber = 1;
        key.FieldName = "k";
        key.FieldType = engine::fldInteger;
        engine::TFieldDescriptor memo;
        memo.FieldNumber = 2;
        memo.FieldName = "n";
        memo.FieldType = engine::fldBlob;
        memo.SubType = engine::fldstMemo;
        memo.Size = 1;
        request.Fields = {key, memo};
        request.Indexes = {engine::TIndexDefinition{}};
        request.AllowNoPrimaryIndex = true;
        creator.CreateTable(request);
    }
    Run("INSERT INTO m VALUES (2, 'note 2')");
    Run("INSERT INTO m VALUES (3, 'note 3')");
    const std::string refused = "SQL error - Invalid BLOB column 'n' specified in ";
    EXPECT_EQ(PrepareError("SELECT n, COUNT(k) FROM m GROUP BY n"), refused + "GROUP BY clause");
    EXPECT_EQ(PrepareError("SELECT DISTINCT k, n FROM m"), refused + "DISTINCT clause");
    // The statement has two columns, yet 2 is refused with the message for an invalid number,
    // since the second one is a memo.
    EXPECT_EQ(PrepareError("SELECT k, n FROM m ORDER BY 2"),
              "SQL error - Invalid column number '2' specified in ORDER BY clause");
    auto statement = Prepared("SELECT m.n FROM a JOIN m ON a.k = m.k WHERE a.k = 2");
    engine::TDataCursor& result = *statement->Execute();
    // FieldText gives "?" for a memo, so its text is fetched through the cursor's BLOB calls. They
    // all take this record buffer, which must hold the row Next read: open, ask for the size, read
    // that many bytes, close.
    std::vector<std::uint8_t> record(result.GetRecordSize(), 0);
    result.First();
    ASSERT_EQ(result.Next(record.data()), 0);
    ASSERT_EQ(result.OpenBlob(1, record.data(), false, false, 0), 0);
    std::int32_t size = 0;
    ASSERT_EQ(result.GetBlobSize(1, record.data(), false, size), 0);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::int32_t read = 0;
    ASSERT_EQ(result.ReadBlob(1, record.data(), false, read, size, text.data(), 0), 0);
    EXPECT_EQ(text, "note 2");
    result.CloseBlob(1, record.data(), false);
    // Only k = 2 passes the WHERE clause, so a second Next must find no row.
    EXPECT_NE(result.Next(record.data()), 0);
}

}  // namespace
}  // namespace koralind::sql::statement_test
