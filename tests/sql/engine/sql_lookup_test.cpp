// Joins on an equality and IN sub-selects answered by looking the values up in rows gathered
// once, instead of filtering the other table for every row: the rows, their order and the NULL
// semantics stay those of the filters, also when the lookup takes over in the middle of a run
// and when a statement runs again after its tables changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

class SqlLookupTest : public SqlStatementTest {
protected:
    SqlLookupTest() { session_.SetPrivateDir(folder_.Path()); }

    // Owners in a physical order of their own, children with repeated keys, keys without a
    // partner and NULL keys on both sides; a child table with its key indexed.
    void CreateTables() {
        Run("CREATE TABLE a (id INTEGER, k INTEGER, s SMALLINT, f FLOAT, w WORD)");
        Run("CREATE TABLE b (k INTEGER, name CHAR(5), w WORD)");
        Run("CREATE TABLE c (k INTEGER, tag CHAR(5))");
        Run("CREATE TABLE keyed (k INTEGER, name CHAR(5), PRIMARY KEY (k))");
        for (const char* row : {"5, 2, 2, 2.0, 2", "1, NULL, NULL, NULL, NULL", "4, 1, 1, 1.5, 1",
                                "2, 2, 2, 2.5, 2", "3, 7, 7, 7.0, 7"})
            Run(std::string("INSERT INTO a VALUES (") + row + ")");
        for (const char* row :
             {"2, 'x', 1", "1, 'y', 2", "NULL, 'n', NULL", "2, 'z', 2", "9, 'w', 3"})
            Run(std::string("INSERT INTO b VALUES (") + row + ")");
        for (const char* row : {"1, 'c1'", "NULL, 'cn'", "2, 'c2'"})
            Run(std::string("INSERT INTO c VALUES (") + row + ")");
        for (int k = 12; k >= 0; --k)
            Run("INSERT INTO keyed VALUES (" + std::to_string(k) + ", 'k" + std::to_string(k) +
                "')");
    }
};

// "b.k + 0" is no plain column: that join is always filtered, row by row, and
// gives the reference for the same join on the plain column.
TEST_F(SqlLookupTest, JoinsOnAPlainColumnGiveTheRowsAndOrderOfTheFilteredJoin) {
    CreateTables();
    struct Case {
        const char* Plain;
        const char* Filtered;
    };
    const Case cases[] = {
        {"SELECT a.id, b.name FROM a JOIN b ON a.k = b.k NOJOINOPTIMIZE",
         "SELECT a.id, b.name FROM a JOIN b ON a.k = b.k + 0 NOJOINOPTIMIZE"},
        {"SELECT a.id, b.name FROM a, b WHERE a.k = b.k",
         "SELECT a.id, b.name FROM a, b WHERE a.k = b.k + 0"},
        {"SELECT a.id, b.name FROM a LEFT JOIN b ON a.s = b.k",
         "SELECT a.id, b.name FROM a LEFT JOIN b ON a.s = b.k + 0"},
        {"SELECT a.id, b.name FROM a LEFT JOIN b ON a.f = b.k",
         "SELECT a.id, b.name FROM a LEFT JOIN b ON a.f = b.k + 0"},
        {"SELECT a.id, b.name FROM a JOIN b ON a.w = b.w NOJOINOPTIMIZE",
         "SELECT a.id, b.name FROM a JOIN b ON a.w = b.w + 0 NOJOINOPTIMIZE"},
        // Below a left join's NULL row the next child is filtered by a NULL value.
        {"SELECT a.id, b.name, c.tag FROM a LEFT JOIN b ON a.k = b.k LEFT JOIN c ON b.k = c.k",
         "SELECT a.id, b.name, c.tag FROM a LEFT JOIN b ON a.k = b.k + 0 LEFT JOIN c ON "
         "b.k = c.k + 0"},
        // The indexed child is filtered through its index until the owner rows make one pass
        // over it worth while; the lookup then takes over.
        {"SELECT b.name, a.id, keyed.name FROM b, a, keyed WHERE b.k = a.k AND a.s = keyed.k "
         "NOJOINOPTIMIZE",
         "SELECT b.name, a.id, keyed.name FROM b, a, keyed WHERE b.k = a.k + 0 AND a.s = "
         "keyed.k + 0 NOJOINOPTIMIZE"},
        // A condition on the child's columns alone drops its rows before they are paired; the
        // same condition over two tables (OR a condition no row meets) is tested on each combination.
        {"SELECT a.id, b.name FROM a JOIN b ON a.k = b.k WHERE b.w >= 2 NOJOINOPTIMIZE",
         "SELECT a.id, b.name FROM a JOIN b ON a.k = b.k + 0 WHERE (b.w >= 2 OR a.id < 0) "
         "NOJOINOPTIMIZE"},
        {"SELECT a.id, b.name FROM a, b WHERE a.k = b.k AND b.w <> 3 AND b.name <> 'z'",
         "SELECT a.id, b.name FROM a, b WHERE a.k = b.k + 0 AND (b.w <> 3 OR a.id < 0) AND "
         "b.name <> 'z'"},
        // Below a left join no row is dropped early: the owner's NULL row would take its place.
        {"SELECT a.id, b.name, c.tag FROM a LEFT JOIN b ON a.k = b.k JOIN c ON b.k = c.k WHERE "
         "c.k <> 2",
         "SELECT a.id, b.name, c.tag FROM a LEFT JOIN b ON a.k = b.k + 0 JOIN c ON b.k = c.k + 0 "
         "WHERE (c.k <> 2 OR a.id < 0)"},
    };
    for (const Case& test : cases) {
        const std::string expected = Select(test.Filtered);
        EXPECT_EQ(Select(test.Plain), expected) << test.Plain;
        EXPECT_FALSE(expected.empty()) << test.Filtered;
    }
    // The rows spelled out once: owner order, each owner's partners in the child's order, and
    // two NULL keys meeting as the expression language has it.
    EXPECT_EQ(Select(cases[0].Plain), "5|x\n5|z\n1|n\n4|y\n2|x\n2|z\n");
}

// Text keys meet as the child's filter compares them: bytes in a table of no language, the
// collation of the child's language otherwise (accents do not count, letter case does), two
// NULLs equal (an empty text is stored as NULL), and an owner text ending in "*" as the prefix
// the filter takes it for. The child is unindexed, indexed, and indexed without case; TRIM, which
// changes none of the texts, keeps the reference join filtered.
TEST_F(SqlLookupTest, TextJoinsGiveTheRowsAndOrderOfTheFilteredJoin) {
    Run("CREATE TABLE owners (id INTEGER, t CHAR(10))");
    for (const char* row : {"1, 'abc'", "2, 'ABC'", "3, NULL", "4, 'Müller'", "5, 'ab*'", "6, ''",
                            "7, 'zzz'", "8, 'abc'", "9, 'Muller'"})
        Run(std::string("INSERT INTO owners VALUES (") + row + ")");
    const char* children[] = {
        "CREATE TABLE plain (t CHAR(10), tag CHAR(5))",
        "CREATE TABLE german (t CHAR(10), tag CHAR(5), LANGUAGE 'German (Standard)')",
        "CREATE TABLE keyed (t CHAR(10), tag CHAR(5), PRIMARY KEY (t) LANGUAGE 'German "
        "(Standard)')",
        "CREATE TABLE nocase (t CHAR(10), tag CHAR(5), LANGUAGE 'German (Standard)')",
    };
    for (const char* create : children) Run(create);
    Run("CREATE NOCASE INDEX byText ON nocase (t)");
    for (const char* table : {"plain", "german", "keyed", "nocase"}) {
        // The keyed table takes each text once, as its collation sees it.
        const bool keyed = std::string(table) == "keyed";
        for (const std::string row : {"'abc', 'x'", "NULL, 'n'", "'Muller', 'm'", "'abd', 'd'",
                                      "'abc', 'y'", "'', 'e'", "'ABC', 'u'", "'Müller', 'ü'"}) {
            if (keyed && (row == "'abc', 'y'" || row == "NULL, 'n'" || row == "'Müller', 'ü'"))
                continue;
            Run(std::string("INSERT INTO ") + table + " VALUES (" + row + ")");
        }
    }
    for (const char* table : {"plain", "german", "keyed", "nocase"}) {
        const std::string child = table;
        for (const char* form : {"SELECT o.id, c.tag FROM owners o JOIN %c c ON o.t = %r",
                                 "SELECT o.id, c.tag FROM owners o LEFT JOIN %c c ON o.t = %r "
                                 "NOJOINOPTIMIZE",
                                 "SELECT o.id, c.tag FROM owners o, %c c WHERE o.t = %r"}) {
            const auto text = [&](const std::string& reference) {
                std::string sql = form;
                sql.replace(sql.find("%c"), 2, child);
                sql.replace(sql.find("%r"), 2, reference);
                return sql;
            };
            const std::string expected = Select(text("TRIM(BOTH ' ' FROM c.t)"));
            EXPECT_EQ(Select(text("c.t")), expected) << text("c.t");
            EXPECT_FALSE(expected.empty()) << text("c.t");
        }
    }
    // Spelled out once for each collation.
    EXPECT_EQ(Select("SELECT o.id, c.tag FROM owners o JOIN plain c ON o.t = c.t NOJOINOPTIMIZE"),
              "1|x\n1|y\n2|u\n3|n\n3|e\n4|ü\n5|x\n5|d\n5|y\n6|n\n6|e\n8|x\n8|y\n9|m\n");
    EXPECT_EQ(Select("SELECT o.id, c.tag FROM owners o JOIN german c ON o.t = c.t NOJOINOPTIMIZE"),
              "1|x\n1|y\n2|u\n3|n\n3|e\n4|m\n4|ü\n5|x\n5|d\n5|y\n6|n\n6|e\n8|x\n8|y\n9|m\n9|ü\n");
}

// A text IN sub-select answers in the collation of the sub-select's table.
// The driving table's condition that no index serves is tested on each of its records as the
// walk reads it, with the meaning it has as that table's filter: texts in the table's language,
// and a text ending in "*" a prefix.
TEST_F(SqlLookupTest, TheDrivingTablesUnindexedConditionKeepsTheMeaningOfItsFilter) {
    Run("CREATE TABLE owners (id INTEGER, t CHAR(10), LANGUAGE 'German (Standard)')");
    Run("CREATE TABLE kinds (id INTEGER, tag CHAR(5))");
    for (const char* row : {"1, 'abc'", "2, 'Muller'", "3, NULL", "4, 'Müller'", "5, 'abd'",
                            "6, 'b'", "7, 'ab'"})
        Run(std::string("INSERT INTO owners VALUES (") + row + ")");
    for (const char* row : {"1, 'x'", "2, 'y'", "4, 'z'", "5, 'w'", "7, 'v'", "7, 'u'"})
        Run(std::string("INSERT INTO kinds VALUES (") + row + ")");
    const struct {
        const char* Condition;
        const char* Rows;
    } cases[] = {
        {"o.t = 'ab*'", "1|x\n5|w\n7|v\n7|u\n"},
        {"o.t = 'Muller'", "2|y\n4|z\n"},
        {"(o.t > 'b' OR o.id = 1)", "1|x\n2|y\n4|z\n"},
    };
    for (const auto& test : cases) {
        for (const char* form : {"SELECT o.id, k.tag FROM owners o JOIN kinds k ON o.id = k.id "
                                 "WHERE %s NOJOINOPTIMIZE",
                                 "SELECT o.id, k.tag FROM owners o LEFT JOIN kinds k ON o.id = "
                                 "k.id WHERE %s AND k.tag IS NOT NULL"}) {
            std::string sql = form;
            sql.replace(sql.find("%s"), 2, test.Condition);
            EXPECT_EQ(Select(sql), test.Rows) << sql;
        }
    }
}

TEST_F(SqlLookupTest, TextInSubSelectFindsTheTextsOfTheSubSelect) {
    Run("CREATE TABLE names (t CHAR(10), LANGUAGE 'German (Standard)')");
    for (const char* name : {"'Muller'", "'abc'", "NULL"})
        Run(std::string("INSERT INTO names VALUES (") + name + ")");
    Run("CREATE TABLE people (id INTEGER, t CHAR(10))");
    std::string in;
    for (int id = 1; id <= 100; ++id) {
        static const char* const kNames[] = {"'Müller'", "'ABC'", "'abc'", "NULL", "'ab*'", "'zz'"};
        const int pick = id % 6;
        Run("INSERT INTO people VALUES (" + std::to_string(id) + ", " + kNames[pick] + ")");
        if (pick == 0 || pick == 2 || pick == 3 || pick == 4) in += std::to_string(id) + "\n";
    }
    EXPECT_EQ(Select("SELECT id FROM people WHERE t IN (SELECT t FROM names) ORDER BY 1"), in);
}

TEST_F(SqlLookupTest, AJoinRunAgainSeesTheChildRowsAddedSince) {
    CreateTables();
    Run("CREATE TABLE pairs (id INTEGER, name CHAR(5))");
    auto insert = NewStatement();
    std::size_t offset = 0;
    insert->Prepare(
        "INSERT INTO pairs SELECT a.id, b.name FROM a JOIN b ON a.k = b.k WHERE a.id > 2", offset);
    insert->Execute();
    EXPECT_EQ(Select("SELECT * FROM pairs ORDER BY 1, 2"), "4|y\n5|x\n5|z\n");
    Run("INSERT INTO b VALUES (7, 'v', NULL)");
    Run("DELETE FROM pairs");
    insert->Execute();
    EXPECT_EQ(Select("SELECT * FROM pairs ORDER BY 1, 2"), "3|v\n4|y\n5|x\n5|z\n");
}

// Outer values tested against a sub-select: the lookup gives what filtering the sub-select's rows
// for each value gives. Enough outer rows make it take over after some filtered tests.
TEST_F(SqlLookupTest, InSubSelectFindsTheValuesOfTheSubSelect) {
    Run("CREATE TABLE outer_rows (id INTEGER, v INTEGER, s SMALLINT)");
    Run("CREATE TABLE inner_rows (v INTEGER, keep INTEGER)");
    std::vector<int> kept;
    for (int v = 0; v < 40; ++v) {
        const bool keep = v % 3 == 0;
        if (keep) kept.push_back(v);
        Run("INSERT INTO inner_rows VALUES (" + std::to_string(v) + ", " + (keep ? "1" : "0") +
            ")");
    }
    Run("INSERT INTO inner_rows VALUES (NULL, 1)");
    std::string in;
    std::string notIn;
    for (int id = 1; id <= 120; ++id) {
        const int v = (id * 7) % 50;
        const bool nullValue = id % 29 == 0;
        const std::string value = nullValue ? "NULL" : std::to_string(v);
        Run("INSERT INTO outer_rows VALUES (" + std::to_string(id) + ", " + value + ", " + value +
            ")");
        // A NULL meets the sub-select's NULL.
        const bool found = nullValue || std::find(kept.begin(), kept.end(), v) != kept.end();
        (found ? in : notIn) += std::to_string(id) + "\n";
    }
    EXPECT_EQ(Select("SELECT id FROM outer_rows WHERE v IN (SELECT v FROM inner_rows WHERE "
                     "keep = 1) ORDER BY 1"),
              in);
    EXPECT_EQ(Select("SELECT id FROM outer_rows WHERE s IN (SELECT v FROM inner_rows WHERE "
                     "keep = 1) ORDER BY 1"),
              in);
    EXPECT_EQ(Select("SELECT id FROM outer_rows WHERE v NOT IN (SELECT v FROM inner_rows WHERE "
                     "keep = 1) ORDER BY 1"),
              notIn);
    // A computed column of the sub-select is looked up alike.
    EXPECT_EQ(Select("SELECT id FROM outer_rows WHERE v IN (SELECT v + 0 FROM inner_rows WHERE "
                     "keep = 1) ORDER BY 1"),
              in);
}

TEST_F(SqlLookupTest, AStatementRunAgainLooksUpTheSubSelectsNewRows) {
    Run("CREATE TABLE items (id INTEGER, flag INTEGER)");
    Run("CREATE TABLE chosen (id INTEGER)");
    for (int id = 1; id <= 6; ++id) Run("INSERT INTO items VALUES (" + std::to_string(id) + ", 0)");
    Run("INSERT INTO chosen VALUES (2)");
    auto update = NewStatement();
    std::size_t offset = 0;
    update->Prepare("UPDATE items SET flag = flag + 1 WHERE id IN (SELECT id FROM chosen)", offset);
    update->Execute();
    Run("INSERT INTO chosen VALUES (5)");
    update->Execute();
    EXPECT_EQ(Select("SELECT id, flag FROM items WHERE flag > 0 ORDER BY 1"), "2|2\n5|1\n");
}

// A sub-select's rows are a copy made before the statement runs: deleting rows of its table
// does not take them out of the values tested.
TEST_F(SqlLookupTest, ASubSelectKeepsTheRowsItsTableHadBeforeTheStatement) {
    Run("CREATE TABLE nodes (id INTEGER, parent INTEGER, kind INTEGER)");
    Run("INSERT INTO nodes VALUES (1, 2, 1)");   // parent 2 is of kind 1: deleted
    Run("INSERT INTO nodes VALUES (3, 1, 0)");   // parent 1 is deleted just before
    Run("INSERT INTO nodes VALUES (2, 50, 1)");  // no such parent
    Run("INSERT INTO nodes VALUES (4, 2, 0)");
    EXPECT_EQ(Change("DELETE FROM nodes WHERE parent IN (SELECT id FROM nodes WHERE kind = 1)"), 3);
    EXPECT_EQ(Select("SELECT id FROM nodes ORDER BY 1"), "2\n");
}

}  // namespace
}  // namespace koralind::sql::statement_test
