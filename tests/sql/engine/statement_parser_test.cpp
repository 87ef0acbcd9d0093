// SELECT, INSERT, UPDATE and DELETE texts and the statement objects they parse into.

#include <string>
#include <vector>

#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"
#include "sql/engine/query_kinds.h"
#include "sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

using namespace engine;

// The kind is settled by the first words, in any letter case. CREATE needs more than its second
// word, since UNIQUE, DESCENDING or NOCASE may stand before INDEX. A comment in front and a
// semicolon at the end do not change the result.
TEST_F(SqlStatementTest, LeadingKeywordsDecideTheKind) {
    const struct {
        const char* text;
        TQueryKind kind;
    } cases[] = {
        {"SELECT * FROM t", qkSelect},
        {"select * from t", qkSelect},
        {"INSERT INTO t VALUES (1)", qkInsert},
        {"UPDATE t SET a = 1", qkUpdate},
        {"DELETE FROM t", qkDelete},
        {"CREATE TABLE t (a INTEGER)", qkCreateTable},
        {"ALTER TABLE t NOBACKUP", qkAlterTable},
        {"DROP TABLE t", qkDropTable},
        {"CREATE INDEX i ON t (a)", qkCreateIndex},
        {"CREATE UNIQUE INDEX i ON t (a)", qkCreateIndex},
        {"CREATE DESCENDING INDEX i ON t (a)", qkCreateIndex},
        {"CREATE NOCASE INDEX i ON t (a)", qkCreateIndex},
        {"DROP INDEX t.i", qkDropIndex},
        {"/* comment */ SELECT * FROM t;", qkSelect},
    };
    // Each text is parsed into a statement of its own, so no result carries over from one case to
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto statement = Parse(c.text);
        EXPECT_EQ(statement->StatementType(), c.kind);
        // None of these texts holds a sub-select, so the main query is the one entry in the list.
        // An INSERT with a SELECT or a condition with a sub-select would make it two.
        EXPECT_EQ(statement->Queries().size(), 1u);
        EXPECT_FALSE(statement->MainQuery().IsSubQuery);
    }
}

// Checks how one column of the select list is taken apart. A plain column, alone or as the
// argument of an aggregate, goes into SourceColumn and Qualifier and is not computed: SUM(amount)
// has the source amount. Anything more complex counts as computed and keeps its text, so SUM(a *
// 2) stores the whole call, function name included, while Aggregate is still akSum.
TEST_F(SqlStatementTest, SelectColumnsAreClassifiedAndNamed) {
    // DefaultName is true when the text gives no result name. A name may follow with or without AS
    // and may be quoted; in "name AS t.x" the correlation name is dropped and x remains. Line
    // breaks are taken out of the stored text, so "a\r\n + b" becomes "a + b".
    const struct {
        const char* column;
        const char* source;
        const char* qualifier;
        const char* resultName;
        bool defaultName;
        bool computed;
        TAggregateKind aggregate;
        const char* expressionText;
    } cases[] = {
        {"name", "name", "", "name", true, false, akNone, ""},
        {"name customer", "name", "", "customer", false, false, akNone, ""},
        {"t.name AS n", "name", "t", "n", false, false, akNone, ""},
        {"name AS t.x", "name", "", "x", false, false, akNone, ""},
        {"name 'first name'", "name", "", "first name", false, false, akNone, ""},
        {"[select]", "select", "", "select", true, false, akNone, ""},
        {"t.*", "*", "t", "", true, false, akNone, ""},
        {"SUM(amount)", "amount", "", "", true, false, akSum, ""},
        {"MIN(t.a)", "a", "t", "", true, false, akMin, ""},
        {"MAX(a) top", "a", "", "top", false, false, akMax, ""},
        {"AVG(a)", "a", "", "", true, false, akAvg, ""},
        {"COUNT(*)", "*", "", "", true, false, akCount, ""},
        {"a + 1", "", "", "", true, true, akNone, "a + 1"},
        {"a\r\n + b AS total", "", "", "total", false, true, akNone, "a + b"},
        {"SUM(a * 2) total", "", "", "total", false, true, akSum, "SUM(a * 2)"},
        {"UPPER(name) LIKE 'A%'", "", "", "", true, true, akNone, "UPPER(name) LIKE 'A%'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        auto statement = Parse(std::string("SELECT ") + c.column + " FROM t");
        const TDataQuery& query = statement->MainQuery();
        // Fatal, because the next line takes the first element and would read past the end of an
        // empty list.
        ASSERT_EQ(query.ResultFields.size(), 1u);
        const TResultField& field = *query.ResultFields[0];
        EXPECT_EQ(field.SourceColumn, c.source);
        EXPECT_EQ(field.Qualifier, c.qualifier);
        EXPECT_EQ(field.ResultName, c.resultName);
        EXPECT_EQ(field.DefaultName, c.defaultName);
        EXPECT_EQ(field.Computed, c.computed);
        EXPECT_EQ(field.Aggregate, c.aggregate);
        EXPECT_EQ(field.ExpressionText, c.expressionText);
        // Both options describe the query as a whole. They can be compared with the one column
        // here because each text selects just that column.
        EXPECT_EQ(query.Options.ComputedColumn, c.computed);
        EXPECT_EQ(query.Options.AvgUsed, c.aggregate == akAvg);
        // An expression is built for each column, even for a bare name or a star, and not just for
        // computed ones.
        ASSERT_TRUE(field.Expression);
    }
}

// Each source table as "table/correlation/number" with "@folder" when it is not the database's.
std::string SourceTables(const TDataQuery& query, const std::string& database) {
    std::string listed;
    for (const auto& table : query.SourceTables) {
        if (!listed.empty()) listed += " ";
        // The number is printed apart from the place in the list because the two can differ, as
        // they do for a RIGHT JOIN.
        listed +=
            table->TableName + "/" + table->CorrelationName + "/" + std::to_string(table->Number);
        // The folder is shown when it differs from the one passed in, which keeps most expected
        // strings short. For '/data/x/Items.dat' with the name i the entry reads
        // "Items.dat/i/1@/data/x/".
        if (table->DirectoryName != database) listed += "@" + table->DirectoryName;
    }
    return listed;
}

// Without a correlation name the table name serves, less its extension: 'Items.dat' is known as
// Items. One table may appear twice if the names differ, as in "a x, a y".
TEST_F(SqlStatementTest, FromClauseListsSourceTables) {
    // Numbers follow the order in the text, but a RIGHT JOIN swaps the list: "a RIGHT JOIN b"
    // gives b with number 2 first, then a with number 1. Folders are split off at slashes and
    // backslashes alike, and MEMORY shows up as the folder "Memory". Quoting decides about
    // keywords: 'language' is a correlation name, while a bare LANGUAGE starts an option.
    const struct {
        const char* text;
        const char* tables;
        bool multiple;
    } cases[] = {
        {"SELECT * FROM a", "a/a/1", false},
        {"SELECT * FROM a x, b AS y", "a/x/1 b/y/2", true},
        {"SELECT * FROM a x, a y", "a/x/1 a/y/2", true},
        {"SELECT * FROM 'Items.dat'", "Items.dat/Items/1", false},
        {"SELECT * FROM '/data/x/Items.dat' i", "Items.dat/i/1@/data/x/", false},
        {"SELECT * FROM \"c:\\old\\t\"", "t/t/1@c:\\old\\", false},
        {"SELECT * FROM MEMORY m", "m/m/1@Memory", false},
        {"SELECT * FROM a RIGHT JOIN b ON a.x = b.x", "b/b/2 a/a/1", true},
        {"SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k INNER JOIN c ON b.k = c.k",
         "a/a/1 b/b/2 c/c/3", true},
        {"SELECT * FROM a JOIN b bb ON a.k = bb.k, c", "a/a/1 b/bb/2 c/c/3", true},
        {"SELECT * FROM t LANGUAGE 'German (Standard)'", "t/t/1", false},
        {"SELECT * FROM t 'language'", "t/language/1", false},
        {"SELECT * FROM t NOJOINOPTIMIZE", "t/t/1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto statement = Parse(c.text);
        const TDataQuery& query = statement->MainQuery();
        EXPECT_EQ(SourceTables(query, directory_->Path()), c.tables);
        EXPECT_EQ(query.Options.MultipleTables, c.multiple);
    }
}

// The ON and WHERE conditions end up in a single tree, joined by an AND whose first operand is the
// ON part and whose second is the WHERE part. Marks on the nodes keep apart where each piece came
// from, as the tree alone no longer tells.
TEST_F(SqlStatementTest, JoinConditionsAreMarkedAndCombinedWithWhere) {
    auto statement =
        Parse("SELECT * FROM a LEFT JOIN b ON a.k = b.k AND a.v > 1 WHERE a.z = b.z OR a.q = 2");
    const TDataQuery& query = statement->MainQuery();
    EXPECT_TRUE(query.Options.HasCondition);
    const TExpToken& top = *query.Condition;
    // Fatal, since the operands read next exist only if the top node is the joining AND.
    ASSERT_EQ(top.Operator, opAnd);
    const TExpToken& on = *top.First;
    const TExpToken& where = *top.Second;
    EXPECT_EQ(on.Operator, opAnd);
    EXPECT_EQ(on.PlannerMarks[kJoinClauseMark], 1);
    // The clause mark and the kind mark are independent. Here a.k = b.k compares columns of both
    // tables and takes the kind of its join, jkLeft.
    EXPECT_EQ(on.First->PlannerMarks[kJoinKindMark], jkLeft);
    EXPECT_EQ(on.First->PlannerMarks[kJoinClauseMark], 1);
    // a.v > 1 stands in the ON clause but involves one table, so its kind is jkWhere while its
    // clause mark stays 1.
    EXPECT_EQ(on.Second->PlannerMarks[kJoinKindMark], jkWhere);
    EXPECT_EQ(on.Second->PlannerMarks[kJoinClauseMark], 1);
    EXPECT_EQ(where.Operator, opOr);
    EXPECT_EQ(where.PlannerMarks[kJoinClauseMark], 0);
    // a.z = b.z compares both tables, yet it comes from WHERE and so does not become a join
    // comparison.
    EXPECT_EQ(where.First->PlannerMarks[kJoinKindMark], jkWhere);
    // The joining AND is created above two finished trees, so both parent links have to lead to
    // it.
    EXPECT_EQ(top.First->Parent, &top);
    EXPECT_EQ(top.Second->Parent, &top);
}

// A column in GROUP BY or ORDER BY is given by number or by name. A number is stored as written,
// so "1" becomes ColumnNumber 1 without a shift to zero-based counting.
TEST_F(SqlStatementTest, GroupByAndOrderByReadNamesAndNumbers) {
    auto statement = Parse(
        "SELECT a, AVG(b) FROM t GROUP BY 1, t.a, [c d] HAVING AVG(b) > 2 "
        "ORDER BY 2 DESC, t.a ASCENDING, c DESCENDING NOCASE");
    const TDataQuery& query = statement->MainQuery();
    EXPECT_TRUE(query.Options.HasGroupBy);
    EXPECT_TRUE(query.Options.HasHaving);
    EXPECT_TRUE(query.Options.HasOrderBy);
    // NOCASE is written once after the last column and applies to the whole ORDER BY, not to the
    // column c beside it.
    EXPECT_TRUE(query.Options.OrderByNoCase);
    EXPECT_TRUE(query.Options.AvgUsed);
    ASSERT_TRUE(query.Having);
    ASSERT_EQ(query.GroupByFields.size(), 3u);
    EXPECT_EQ(query.GroupByFields[0]->ColumnNumber, 1);
    EXPECT_EQ(query.GroupByFields[1]->Qualifier, "t");
    EXPECT_EQ(query.GroupByFields[1]->ColumnName, "a");
    EXPECT_EQ(query.GroupByFields[2]->ColumnName, "c d");
    ASSERT_EQ(query.OrderByFields.size(), 3u);
    EXPECT_EQ(query.OrderByFields[0]->ColumnNumber, 2);
    EXPECT_TRUE(query.OrderByFields[0]->Descending);
    EXPECT_EQ(query.OrderByFields[1]->Qualifier, "t");
    EXPECT_FALSE(query.OrderByFields[1]->Descending);
    EXPECT_EQ(query.OrderByFields[2]->ColumnName, "c");
    EXPECT_TRUE(query.OrderByFields[2]->Descending);
}

// The options are given in an order the parser accepts: locks, language, sort, encryption, then
// NOJOINOPTIMIZE. ALL may stand before DISTINCT without cancelling it.
TEST_F(SqlStatementTest, SelectOptionsInTheirOrder) {
    auto statement = Parse(
        "SELECT ALL DISTINCT a INTO MEMORY result FROM t WITH LOCKS "
        "LANGUAGE 'German (Standard)' SORT 'German Phone Book Order' ENCRYPTED WITH 'secret' "
        "NOJOINOPTIMIZE;");
    const TDataQuery& query = statement->MainQuery();
    EXPECT_TRUE(query.Options.Distinct);
    EXPECT_TRUE(query.Options.IntoMemory);
    EXPECT_EQ(query.TableName, "result");
    EXPECT_TRUE(query.Options.WithLocks);
    EXPECT_TRUE(query.Options.NoJoinOptimize);
    // Language and sort names are turned into numbers while parsing: 'German (Standard)' becomes
    // 0x0407 and the phone book order becomes sort 1.
    EXPECT_EQ(query.TableOptions.LanguageID, 0x0407);
    EXPECT_EQ(query.TableOptions.SortID, 1);
    EXPECT_TRUE(query.Given.Language);
    EXPECT_TRUE(query.Given.Sort);
    EXPECT_TRUE(query.TableOptions.Encrypted);
    EXPECT_EQ(query.TableOptions.Password, "secret");

    // Built by hand and not through the Parse helper, because the live request has to be set
    // before the text is parsed.
    auto plain = NewStatement();
    plain->SetRequestLive(true);
    std::size_t offset = 0;
    plain->Parse("SELECT a INTO '/tmp/out' FROM t ENCRYPTED WITH ''", offset);
    // The request made above does not survive parsing of this SELECT with an INTO clause.
    EXPECT_FALSE(plain->MainQuery().RequestLive);
    EXPECT_FALSE(plain->MainQuery().Options.IntoMemory);
    // A target path stays whole in TableName, unlike a path in FROM, which is split into folder
    // and file name.
    EXPECT_EQ(plain->MainQuery().TableName, "/tmp/out");
    EXPECT_FALSE(plain->MainQuery().TableOptions.Encrypted);
}

// Target columns and values are kept in two lists that match by index: 'first name' at index 1
// receives 'It''s'.
TEST_F(SqlStatementTest, InsertTargetsAndValues) {
    auto statement = Parse("INSERT INTO t x (a, 'first name', t.b) VALUES (1, 'It''s', ? + 2)");
    const TDataQuery& query = statement->MainQuery();
    EXPECT_TRUE(query.RequestLive);
    ASSERT_EQ(query.SourceTables.size(), 1u);
    EXPECT_EQ(query.SourceTables[0]->CorrelationName, "x");
    ASSERT_EQ(query.UpdateFields.size(), 3u);
    EXPECT_EQ(query.UpdateFields[0]->ColumnName, "a");
    EXPECT_EQ(query.UpdateFields[1]->ColumnName, "first name");
    // In the column list a word in single quotes is a column name and not a string constant.
    EXPECT_EQ(query.UpdateFields[1]->Expression->Kind, ekColumn);
    EXPECT_EQ(query.UpdateFields[2]->Qualifier, "t");
    ASSERT_EQ(query.UpdateValues.size(), 3u);
    EXPECT_EQ(query.UpdateValues[0]->Text, "1");
    // Text keeps the value as written, with its quotes and the doubled apostrophe, whereas the
    // expression holds the unescaped string It's.
    EXPECT_EQ(query.UpdateValues[1]->Text, "'It''s'");
    EXPECT_EQ(query.UpdateValues[1]->Expression->String(), "It's");
    EXPECT_EQ(query.UpdateValues[2]->Text, "? + 2");
    EXPECT_EQ(statement->Parameters().size(), 1u);

    auto all = Parse("INSERT INTO t VALUES (?, ?)");
    // Without a column list a single star entry stands for all columns, so here the lists differ
    // in length: one field for two values.
    ASSERT_EQ(all->MainQuery().UpdateFields.size(), 1u);
    EXPECT_EQ(all->MainQuery().UpdateFields[0]->ColumnName, "*");
    EXPECT_EQ(all->Parameters().size(), 2u);
}

// The SELECT becomes the second query of the statement, and the INSERT points to it.
TEST_F(SqlStatementTest, InsertSelectHoldsItsSelectAsSecondQuery) {
    auto statement = Parse("INSERT INTO t SELECT * FROM s NOAUTOINC COMMIT INTERVAL 100");
    ASSERT_EQ(statement->Queries().size(), 2u);
    const TDataQuery& insert = statement->MainQuery();
    const TDataQuery& select = *statement->Queries()[1];
    EXPECT_TRUE(insert.Options.InsertSelect);
    EXPECT_EQ(insert.InsertSelect, &select);
    // NOAUTOINC and COMMIT INTERVAL follow the SELECT in the text but are stored with the INSERT.
    EXPECT_TRUE(insert.TableOptions.NoAutoInc);
    EXPECT_EQ(insert.TableOptions.CommitInterval, 100);
    EXPECT_TRUE(insert.Given.CommitInterval);
    EXPECT_EQ(select.Kind, qkSelect);
    EXPECT_TRUE(select.IsSubQuery);
    EXPECT_TRUE(select.RequestLive);
    ASSERT_EQ(select.SourceTables.size(), 1u);
    EXPECT_EQ(select.SourceTables[0]->CorrelationName, "s");
}

// Fields and values again match by index. The value of the first assignment is the text after the
// equals sign, "a + 1".
TEST_F(SqlStatementTest, UpdateAssignmentsAndOptions) {
    auto statement = Parse(
        "UPDATE MEMORY t AS x SET a = a + 1, 'b c' = ?, [d] = 'x' WHERE k = ? "
        "NOAUTOINC COMMIT INTERVAL +5");
    const TDataQuery& query = statement->MainQuery();
    EXPECT_TRUE(query.RequestLive);
    EXPECT_TRUE(query.SourceTables[0]->InMemory);
    EXPECT_EQ(query.SourceTables[0]->CorrelationName, "x");
    ASSERT_EQ(query.UpdateFields.size(), 3u);
    EXPECT_EQ(query.UpdateFields[1]->ColumnName, "b c");
    EXPECT_EQ(query.UpdateFields[2]->ColumnName, "d");
    EXPECT_EQ(query.UpdateValues[0]->Text, "a + 1");
    EXPECT_TRUE(query.Options.HasCondition);
    EXPECT_TRUE(query.TableOptions.NoAutoInc);
    // A plus sign is accepted before the interval, so +5 is stored as 5.
    EXPECT_EQ(query.TableOptions.CommitInterval, 5);
    // Parameters are counted over the whole statement: one from the SET list and one from the
    // condition.
    EXPECT_EQ(statement->Parameters().size(), 2u);
}

// NOT IN with a sub-select becomes one operator of its own rather than a NOT above an IN. The
// options after the closing parenthesis belong to the DELETE.
TEST_F(SqlStatementTest, DeleteWithSubSelect) {
    auto statement = Parse(
        "DELETE FROM t x WHERE a NOT IN (SELECT b FROM s WHERE c = ?) "
        "COMMIT INTERVAL 10");
    ASSERT_EQ(statement->Queries().size(), 2u);
    const TDataQuery& query = statement->MainQuery();
    EXPECT_EQ(query.SourceTables[0]->CorrelationName, "x");
    EXPECT_EQ(query.Condition->Operator, opNotInSubSelect);
    const TExpToken& select = *query.Condition->Second;
    EXPECT_EQ(select.Kind, ekSubSelect);
    // The tree refers to the same object that the query list holds, so the token must not be used
    // after the statement is gone.
    EXPECT_EQ(select.SubQuery, statement->Queries()[1].get());
    EXPECT_TRUE(statement->Queries()[1]->IsSubQuery);
    EXPECT_EQ(query.TableOptions.CommitInterval, 10);
    // The parameter stands inside the sub-select but is registered with the statement.
    EXPECT_EQ(statement->Parameters().size(), 1u);
}

// The meaning of quotes depends on the place. In the select list brackets give a column, while
// "from" in double quotes yields a computed column. As a table name, a correlation name or a
// target of INSERT, a quoted word is a name.
TEST_F(SqlStatementTest, KeywordsServeAsNamesWhenQuoted) {
    auto statement = Parse(
        "SELECT [select], \"from\", 'where' AS \"order\" FROM \"group\" \"join\" "
        "WHERE [order] = 1 ORDER BY [where]");
    const TDataQuery& query = statement->MainQuery();
    ASSERT_EQ(query.ResultFields.size(), 3u);
    EXPECT_EQ(query.ResultFields[0]->SourceColumn, "select");
    EXPECT_TRUE(query.ResultFields[1]->Computed);
    EXPECT_EQ(query.ResultFields[2]->ResultName, "order");
    EXPECT_EQ(query.SourceTables[0]->TableName, "group");
    EXPECT_EQ(query.SourceTables[0]->CorrelationName, "join");
    EXPECT_EQ(query.OrderByFields[0]->ColumnName, "where");

    auto insert = Parse("INSERT INTO \"values\" ('select', [insert]) VALUES (1, 2)");
    EXPECT_EQ(insert->MainQuery().SourceTables[0]->TableName, "values");
    EXPECT_EQ(insert->MainQuery().UpdateFields[0]->ColumnName, "select");
    EXPECT_EQ(insert->MainQuery().UpdateFields[1]->ColumnName, "insert");
}

}  // namespace
}  // namespace koralind::sql::statement_test
