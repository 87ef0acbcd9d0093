// Generated queries over small generated tables, run by the SQL engine and by SQLite: the same
// rows (as multisets), and for ORDER BY the same order of the sort keys. Comma joins of up to
// eight tables, whatever shape their conditions give the joins, are compared alike. The queries
// keep to what both engines mean alike: join keys are never NULL, no string is empty, and the
// aggregates this engine answers differently over NULLs (COUNT gives NULL, AVG 0) are mapped on
// the SQLite side.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

// Runs random queries against an in-memory SQLite database and the SQL engine and checks that both
// give the same formatted rows. A seeded generator first supplies table rows, which the fixture
// inserts on both sides, then hands out query texts in pairs, one per dialect, for Compare to run
// and match. Each generator draws from one random stream, so an added or removed draw changes
// whatever follows it. Tables must be filled before queries run and dropped on both sides before
// another seed creates them again. One test instead compares the engine with itself under
// different memory budgets.
class Sqlite {
public:
    Sqlite() { sqlite3_open(":memory:", &db_); }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    // SQLite allocates the error text, so it has to be released with sqlite3_free, and not before
    // the failure message has copied it.
    void Exec(const std::string& text) {
        char* error = nullptr;
        sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
        if (error != nullptr) {
            ADD_FAILURE() << "SQLite: " << error << " in " << text;
            sqlite3_free(error);
        }
    }
    ResultRows Query(const std::string& text) {
        ResultRows rows;
        sqlite3_stmt* statement = nullptr;
        // A text that SQLite rejects becomes a test failure and an empty result. The statement
        // stays null then, so this path has nothing to finalize.
        if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "SQLite: " << sqlite3_errmsg(db_) << " in " << text;
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ResultRow row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_NULL:
                        // The generated strings are single letters, so none of them can be
                        // mistaken for this word.
                        row.push_back("NULL");
                        break;
                    case SQLITE_INTEGER:
                        // Integers and reals both pass through FormatNumber as double, so an
                        // integer 3 and a real 3.0 give the same text, and a difference in column
                        // type alone is no mismatch.
                        row.push_back(FormatNumber(double(sqlite3_column_int64(statement, i))));
                        break;
                    case SQLITE_FLOAT:
                        row.push_back(FormatNumber(sqlite3_column_double(statement, i)));
                        break;
                    default:
                        row.push_back(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                        break;
                }
            }
            rows.push_back(std::move(row));
        }
        // An unfinalized statement would make sqlite3_close refuse to close the connection.
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

// One generated query: the engine's text, SQLite's text, and the result columns whose order
// ORDER BY fixes (empty: rows compared as a multiset only).
struct GeneratedQuery {
    std::string Engine;
    std::string Reference;
    std::vector<std::size_t> OrderColumns;
    // Also run with NOJOINOPTIMIZE: the join order chosen must not change the rows.
    bool WithoutJoinOptimize = false;
};

// Star indexes this up to 4 and names the columns of b to e in its select list, so the entries and
// their order are fixed.
constexpr const char* kTables[] = {"a", "b", "c", "d", "e"};

class QueryGenerator {
public:
    explicit QueryGenerator(unsigned seed) : random_(seed) {}

    // Gives 0 to count - 1, so count must be at least 1. How the distribution maps random bits is
    // left to the standard library: a seed may give other queries with another library.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // "v, v, ..." rows for one table: keys 0..5 with repeats (some keys have no partner
    // elsewhere), NULLs in every other column now and then.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // Between 0 and 8 rows, so joins, aggregates and subselects also meet empty tables.
        const int count = Pick(9);
        // 'x' and 'X' differ in case alone, which gives NOCASE sorting its ties.
        static constexpr const char* kGroups[] = {"'x'", "'y'", "'z'", "'X'"};
        for (int n = 0; n < count; ++n) {
            const auto maybe = [&](const std::string& value) {
                return Chance(20) ? std::string("NULL") : value;
            };
            // The ranges fit the columns that Fill creates: s runs from -2000 to 27999, inside a
            // 16-bit SMALLINT, and w from 0 to 59999, inside an unsigned 16-bit WORD. The
            // fractions .25 and .75 are exact in binary, so SQLite's REAL columns hold them
            // without rounding.
            rows.push_back(std::to_string(Pick(6)) + ", " + kGroups[Pick(4)] + ", " +
                           maybe(std::to_string(Pick(30000) - 2000)) + ", " +
                           maybe(std::to_string(Pick(60000))) + ", " +
                           maybe(std::to_string(Pick(200) - 50)) + ", " +
                           maybe(std::to_string(Pick(400) - 100) + ".25") + ", " +
                           maybe(std::to_string(Pick(1000)) + ".75"));
        }
        return rows;
    }

    std::string Condition(const std::string& table) {
        static constexpr const char* kOps[] = {"=", "<", ">", "<=", ">="};
        static constexpr const char* kNullSafeOps[] = {"=", ">", ">="};
        switch (Pick(6)) {
            // A NULL compares here as the zero of its type, so nullable columns meet only
            // comparisons with positive values, which a NULL fails in both engines.
            case 4:
                // The constant runs from 1 to 100. With NULL read as 0, the tests 0 = 5, 0 > 5 and
                // 0 >= 5 are false, and SQLite's unknown drops the row too. 0 < 5 would be true in
                // the engine, so < and <= are left out.
                return table + ".i " + kNullSafeOps[Pick(3)] + " " + std::to_string(Pick(100) + 1);
            case 5:
                // Values of f end in .25 and the constant in .5, so = could never match; 1 +
                // Pick(2) therefore chooses between > and >=. The smallest constant, 0.5, is still
                // above the zero that stands for NULL.
                return table + ".f " + kNullSafeOps[1 + Pick(2)] + " " + std::to_string(Pick(200)) +
                       ".5";
            case 0:
                return table + ".k " + kOps[Pick(5)] + " " + std::to_string(Pick(6));
            case 1:
                return std::to_string(Pick(6)) + " " + kOps[Pick(5)] + " " + table + ".k";
            case 2:
                return table + ".k BETWEEN 1 AND 3";
            default:
                // The parentheses keep the OR together when Joined appends the condition after
                // AND. Without them, a.k = b.k AND a.k = 0 OR a.g = 'y' would let rows past the
                // join condition.
                return "(" + table + ".k = 0 OR " + table + ".g = 'y')";
        }
    }

    GeneratedQuery Next() {
        switch (Pick(7)) {
            case 0:
                return SingleTable();
            case 1:
                return Joined();
            case 2:
                return Grouped();
            case 3:
                return Distinct();
            case 4:
                return InSubSelect();
            case 5:
                return Star();
            default:
                return Aggregate();
        }
    }

private:
    // Columns k, g, s of table, with ORDER BY over some of them.
    GeneratedQuery SingleTable() {
        GeneratedQuery query;
        std::string text = "SELECT a.k, a.g, a.s, a.w, a.i, a.f, a.m FROM a";
        if (Chance(70)) text += " WHERE " + Condition("a");
        query.Engine = query.Reference = text;
        // The second list gives each name's zero-based place in the select list: i is 4 because w,
        // at 3, is not among the sort choices.
        AddOrderBy(query, {"k", "g", "s", "i"}, {0, 1, 2, 4});
        return query;
    }

    // Adds one sort key to both texts in about 60 of 100 calls and records its column for Compare.
    // The two lists must run in parallel, and the names must be columns of a, since the key is
    // written with that prefix.
    void AddOrderBy(GeneratedQuery& query, const std::vector<std::string>& names,
                    const std::vector<std::size_t>& columns) {
        if (!Chance(60)) return;
        const int item = Pick(static_cast<int>(names.size()));
        const bool descending = Chance(50);
        const bool byNumber = Chance(40);
        const bool noCase = names[static_cast<std::size_t>(item)] == "g" && Chance(50);
        // Ordinals in ORDER BY count from 1 while the recorded columns count from 0: choosing i in
        // SingleTable takes columns[3] = 4 and writes ORDER BY 5.
        const std::string key = byNumber
                                    ? std::to_string(columns[static_cast<std::size_t>(item)] + 1)
                                    : "a." + names[static_cast<std::size_t>(item)];
        // The engine's text has NOCASE after DESC. In SQLite, COLLATE belongs to the sort
        // expression and must come before DESC.
        query.Engine +=
            " ORDER BY " + key + (descending ? " DESC" : "") + (noCase ? " NOCASE" : "");
        query.Reference +=
            " ORDER BY " + key + (noCase ? " COLLATE NOCASE" : "") + (descending ? " DESC" : "");
        query.OrderColumns.push_back(columns[static_cast<std::size_t>(item)]);
    }

    GeneratedQuery Joined() {
        GeneratedQuery query;
        // An index into kJoins: 0 inner, 1 left, 2 right, 3 comma. With three tables, a right join
        // becomes inner joins below.
        const int kind = Pick(4);
        const int tables = 2 + Pick(2);
        std::string from = "a";
        std::string columns = "a.k, a.s, b.k, b.i";
        static constexpr const char* kJoins[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", ", "};
        std::string where;
        for (int t = 1; t < tables; ++t) {
            const std::string name = kTables[t];
            const std::string previous = kTables[t - 1];
            // Of the outer joins only LEFT chains past two tables: each later ON names the table
            // just before, so below a NULL row both engines give NULL.
            const int join = tables == 2 || kind == 1 || kind == 3 ? kind : 0;
            if (join == 3) {
                from += ", " + name;
                // Three in four links are equalities; the rest split evenly between < and >=.
                const char* op = Chance(25) ? (Chance(50) ? " < " : " >= ") : " = ";
                where += (where.empty() ? "" : " AND ") + previous + ".k" + op + name + ".k";
            } else {
                from +=
                    std::string(kJoins[join]) + name + " ON " + previous + ".k = " + name + ".k";
            }
            if (t == 2) columns += ", c.f";
        }
        // The condition goes on the table whose rows an outer join keeps: b for RIGHT, a for LEFT.
        // On the other side it would meet the NULL keys of unmatched rows, and a test such as k =
        // 0 would then differ between the engines.
        if (Chance(50)) {
            where += (where.empty() ? "" : " AND ") + Condition(kind == 2 ? "b" : "a");
        }
        std::string text = "SELECT " + columns + " FROM " + from;
        if (!where.empty()) text += " WHERE " + where;
        query.Reference = text;
        query.Engine = text;
        query.WithoutJoinOptimize = true;
        return query;
    }

    // Four joins under one owner.
    GeneratedQuery Star() {
        GeneratedQuery query;
        std::string text = "SELECT a.k, b.s, c.i, d.g, e.w FROM a";
        // Each ON compares with a.k and not with a table joined earlier, so a LEFT JOIN without a
        // partner gives NULL columns but passes no NULL key to a later join.
        for (int t = 1; t < 5; ++t) {
            const std::string name = kTables[t];
            text += std::string(Chance(30) ? " LEFT JOIN " : " JOIN ") + name +
                    " ON a.k = " + name + ".k";
        }
        query.Engine = query.Reference = text;
        return query;
    }

    // Aggregates of every numeric type, with their SQLite counterparts.
    struct Aggregates {
        // Both lists begin with a comma, so that they can follow COUNT(*) directly in the select
        // list.
        std::string Engine;
        std::string Reference;
        // Stays empty unless the first aggregate is a COUNT, and Grouped then writes no HAVING.
        std::string HavingEngine;
        std::string HavingReference;
    };
    Aggregates MakeAggregates(const std::string& table) {
        Aggregates result;
        static constexpr const char* kColumns[] = {"s", "w", "i", "f", "m"};
        const int count = 1 + Pick(3);
        for (int n = 0; n < count; ++n) {
            const std::string column = table + "." + kColumns[Pick(5)];
            std::string engine;
            std::string reference;
            switch (Pick(5)) {
                case 0:
                    engine = "SUM(" + column + ")";
                    // The engine's sum over a WORD column is expected modulo 65536, so SQLite's
                    // wider sum is reduced to match: 40000 + 30000 = 70000 becomes 4464. The last
                    // letter of the column name tells w from the others.
                    reference = column.back() == 'w' ? "SUM(" + column + ") % 65536" : engine;
                    break;
                case 1:
                    engine = reference = "MIN(" + column + ")";
                    break;
                case 2:
                    engine = reference = "MAX(" + column + ")";
                    break;
                case 3:
                    engine = "AVG(" + column + ")";
                    reference = "COALESCE(AVG(" + column + "), 0)";
                    break;
                default:
                    engine = "COUNT(" + column + ")";
                    reference = "NULLIF(COUNT(" + column + "), 0)";
                    break;
            }
            result.Engine += ", " + engine;
            result.Reference += ", " + reference;
            // Searching backwards from position 0 tests whether the text starts with COUNT. The
            // reference condition needs no NULLIF: a group without values gives NULL > 1 in the
            // engine and 0 > 1 in SQLite, and both drop it.
            if (n == 0 && engine.rfind("COUNT", 0) == 0) {
                result.HavingEngine = engine + " > 1";
                result.HavingReference = "COUNT(" + column + ") > 1";
            }
        }
        return result;
    }

    GeneratedQuery Grouped() {
        GeneratedQuery query;
        const bool joined = Chance(40);
        const std::string from = joined ? "a JOIN b ON a.k = b.k" : "a";
        // In a join the aggregates read b while the group and the condition stay on a, so a row of
        // b counts once for each matching row of a.
        const Aggregates aggregates = MakeAggregates(joined ? "b" : "a");
        const std::string group = Chance(50) ? "a.g" : "a.k";
        query.Engine = "SELECT " + group + ", COUNT(*)" + aggregates.Engine + " FROM " + from;
        // COUNT(*) needs no NULLIF here, unlike in Aggregate, because a group has at least one
        // row.
        query.Reference = "SELECT " + group + ", COUNT(*)" + aggregates.Reference + " FROM " + from;
        if (Chance(40)) {
            const std::string condition = Condition("a");
            query.Engine += " WHERE " + condition;
            query.Reference += " WHERE " + condition;
        }
        query.Engine += " GROUP BY " + group;
        query.Reference += " GROUP BY " + group;
        if (!aggregates.HavingEngine.empty() && Chance(70)) {
            query.Engine += " HAVING " + aggregates.HavingEngine;
            query.Reference += " HAVING " + aggregates.HavingReference;
        }
        if (Chance(50)) {
            const bool descending = Chance(50);
            query.Engine += std::string(" ORDER BY 1") + (descending ? " DESC" : "");
            query.Reference += std::string(" ORDER BY 1") + (descending ? " DESC" : "");
            query.OrderColumns.push_back(0);
        }
        return query;
    }

    GeneratedQuery Aggregate() {
        GeneratedQuery query;
        if (Chance(25)) {
            // COUNT(*) alone is answered from the filtered record count.
            query.Engine = query.Reference = "SELECT COUNT(*) FROM a WHERE " + Condition("a");
            return query;
        }
        const Aggregates aggregates = MakeAggregates("a");
        const std::string where = Chance(50) ? " WHERE " + Condition("a") : "";
        query.Engine = "SELECT COUNT(*)" + aggregates.Engine + " FROM a" + where;
        // Without GROUP BY there is a result row even when no record passes the filter. Beside
        // other aggregates the engine's COUNT(*) is then expected to be NULL, hence the NULLIF;
        // alone, as in the branch above, it is expected to be 0.
        query.Reference = "SELECT NULLIF(COUNT(*), 0)" + aggregates.Reference + " FROM a" + where;
        return query;
    }

    GeneratedQuery Distinct() {
        GeneratedQuery query;
        // The join repeats a row of a for each row of b with its key, which gives DISTINCT more
        // duplicates to remove.
        const std::string from = Chance(50) ? "a" : "a JOIN b ON a.k = b.k";
        query.Engine = query.Reference = "SELECT DISTINCT a.k, a.g FROM " + from;
        AddOrderBy(query, {"k", "g"}, {0, 1});
        return query;
    }

    GeneratedQuery InSubSelect() {
        GeneratedQuery query;
        // NOT stands before the whole IN predicate. As b.k is never NULL, the predicate cannot
        // turn unknown; if the subselect finds nothing, IN is false and NOT keeps every row of a.
        const std::string negated = Chance(30) ? "NOT " : "";
        query.Engine = query.Reference = "SELECT a.k, a.g FROM a WHERE " + negated +
                                         "a.k IN (SELECT b.k FROM b WHERE " + Condition("b") + ")";
        return query;
    }

    std::mt19937 random_;
};

// Comma joins over 3 to 8 of the tables below (each with a key aN and a column bN) whose
// equalities and comparisons link the tables as a random tree, now and then with one table
// left out of it (a product) and with further conditions that close cycles.
constexpr const char* kChainTables[] = {"11", "27", "32", "41", "54", "63", "75", "88"};

class JoinChainGenerator {
public:
    explicit JoinChainGenerator(unsigned seed) : random_(seed) {}

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // Four rows: distinct keys of 1 to 5, columns of 1 to 5.
    std::vector<std::string> Rows() {
        std::vector<int> keys = {1, 2, 3, 4, 5};
        // Taking four of the five shuffled values keeps the keys distinct, as the primary key
        // demands, and leaves one key out of each table, so joins on equal keys can lose rows.
        std::shuffle(keys.begin(), keys.end(), random_);
        std::vector<std::string> rows;
        for (int n = 0; n < 4; ++n)
            rows.push_back(std::to_string(keys[n]) + ", " + std::to_string(Pick(5) + 1));
        return rows;
    }

    GeneratedQuery Next() {
        std::vector<std::string> tables(std::begin(kChainTables), std::end(kChainTables));
        std::shuffle(tables.begin(), tables.end(), random_);
        // Leaves 3 to 8 tables. The indices in order refer to this shortened list, not to
        // kChainTables.
        tables.resize(static_cast<std::size_t>(3 + Pick(6)));
        // The order in which the tables join the tree; the last may stay out of it.
        std::vector<std::size_t> order(tables.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random_);
        // In a quarter of the queries the last table gets no condition and multiplies the result
        // by its four rows. At least two tables stay joined, so there is always a condition and
        // the text gets its WHERE.
        const std::size_t joined = Chance(25) ? order.size() - 1 : order.size();
        std::vector<std::string> conditions;
        // Linking each table to one placed before it gives a tree: n joined tables get n - 1
        // conditions and no cycle. With order 2, 0, 1, table 0 links to 2, then table 1 links to 2
        // or 0.
        for (std::size_t i = 1; i < joined; ++i) {
            const std::size_t earlier = order[static_cast<std::size_t>(Pick(static_cast<int>(i)))];
            conditions.push_back(Comparison(tables[order[i]], tables[earlier]));
        }
        // Adds up to two conditions. Both ends come from the joined part, so a table left out
        // stays unlinked. A pair already linked gets another condition, and drawing the same table
        // twice adds nothing.
        for (int extra = Pick(3); extra > 0; --extra) {
            const std::size_t x = order[static_cast<std::size_t>(Pick(static_cast<int>(joined)))];
            const std::size_t y = order[static_cast<std::size_t>(Pick(static_cast<int>(joined)))];
            if (x != y) conditions.push_back(Comparison(tables[x], tables[y]));
        }
        // Keeps the order of the conditions in WHERE from following the growth of the tree.
        std::shuffle(conditions.begin(), conditions.end(), random_);
        std::string text = "SELECT ";
        for (std::size_t i = 0; i < tables.size(); ++i) text += (i ? ", a" : "a") + tables[i];
        text += ", b" + tables.front() + " FROM ";
        for (std::size_t i = 0; i < tables.size(); ++i) text += (i ? ", t" : "t") + tables[i];
        for (std::size_t i = 0; i < conditions.size(); ++i)
            text += (i ? " AND " : " WHERE ") + conditions[i];
        GeneratedQuery query;
        query.Engine = query.Reference = text;
        query.WithoutJoinOptimize = true;
        return query;
    }

private:
    std::string Comparison(const std::string& x, const std::string& y) {
        // The repeats are weights: on average five comparisons in seven are equalities.
        static constexpr const char* kOps[] = {" = ", " = ", " = ", " = ", " = ", " < ", " >= "};
        const auto column = [&](const std::string& table) {
            return (Chance(50) ? "a" : "b") + table;
        };
        return column(x) + kOps[Pick(7)] + column(y);
    }

    std::mt19937 random_;
};

// Folds sort keys for Compare. Under NOCASE, x and X tie and each engine may put either first, so
// unfolded keys could differ between two correct orders. The cast matters because toupper is
// undefined for negative char values.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class SqlDifferentialTest : public SqlStatementTest {
protected:
    SqlDifferentialTest() { session_.SetPrivateDir(folder_.Path()); }

    // Engine errors leave here as exceptions; Compare and the memory budget test turn them into
    // failures that show the query.
    ResultRows Query(const std::string& text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        statement->Prepare(text, offset);
        return ReadRows(*statement->Execute());
    }

    // None of the tables may exist yet. SQLite gets its own column types but the same INSERT text,
    // so both sides hold the same values.
    void Fill(QueryGenerator& generator) {
        for (const char* table : kTables) {
            const std::string create = std::string("CREATE TABLE ") + table +
                                       " (k INTEGER, g CHAR(5), s SMALLINT, w WORD, i INTEGER, "
                                       "f FLOAT, m DECIMAL(10,2))";
            Run(create);
            reference_.Exec(
                std::string("CREATE TABLE ") + table +
                " (k INTEGER, g TEXT, s INTEGER, w INTEGER, i INTEGER, f REAL, m REAL)");
            for (const std::string& row : generator.Rows()) {
                const std::string insert =
                    std::string("INSERT INTO ") + table + " VALUES (" + row + ")";
                Run(insert);
                reference_.Exec(insert);
            }
        }
    }

    void Compare(const GeneratedQuery& query) {
        ResultRows engine;
        try {
            engine = Query(query.Engine);
        } catch (const engine::EOSTRELEngineError& error) {
            ADD_FAILURE() << query.Engine << "\n raised " << error.Errors(0).Message;
            return;
        }
        ResultRows reference = reference_.Query(query.Reference);
        // This has to come before the sorts below, which destroy the returned order. Just the sort
        // keys are compared, since rows with equal keys may come in any order.
        for (std::size_t column : query.OrderColumns) {
            std::vector<std::string> engineKeys;
            std::vector<std::string> referenceKeys;
            for (const auto& row : engine) engineKeys.push_back(Upper(row.at(column)));
            for (const auto& row : reference) referenceKeys.push_back(Upper(row.at(column)));
            EXPECT_EQ(engineKeys, referenceKeys) << query.Engine;
        }
        // Sorting lines up equal rows whatever order they came in, and duplicates still count: two
        // equal rows against one is a mismatch.
        std::sort(engine.begin(), engine.end());
        std::sort(reference.begin(), reference.end());
        EXPECT_EQ(RowsText(engine), RowsText(reference)) << query.Engine;
    }

    Sqlite reference_;
};

TEST_F(SqlDifferentialTest, GeneratedQueriesGiveTheRowsSqliteGives) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QueryGenerator generator(seed * 7919);
        // Both databases last through the four seeds, so later rounds clear the tables before Fill
        // creates them again; the first has none to drop.
        if (seed > 1) {
            for (const char* table : kTables) {
                Run(std::string("DROP TABLE ") + table);
                reference_.Exec(std::string("DROP TABLE ") + table);
            }
        }
        Fill(generator);
        for (int n = 0; n < 80; ++n) {
            GeneratedQuery query = generator.Next();
            Compare(query);
            if (!query.WithoutJoinOptimize) continue;
            // The hint goes to the engine's text alone, at its very end. Here the flag comes from
            // Joined, whose text has no ORDER BY, so the hint follows the joins or the WHERE.
            query.Engine += " NOJOINOPTIMIZE";
            Compare(query);
        }
    }
}

// The rows of a result are kept in memory, sorted there and written at once while they fit the
// budget; past it they are set aside in sorted runs a budget at a time and merged (a budget
// smaller than a row sets aside every row on its own); with no budget they are written one by
// one and sorted in the table. Each way gives the same rows in the same order, ties included.
TEST_F(SqlDifferentialTest, ResultsInMemoryGiveTheRowsTheResultTableGives) {
    // This is a copy, while the lambda below changes the live settings. Putting it back at the end
    // keeps the last budget from reaching other tests.
    const engine::EngineSettings saved = engine::CurrentEngineSettings();
    const auto rowsWithBudget = [&](const std::string& text, std::int64_t bytes) {
        engine::CurrentEngineSettings().resultRowsInMemoryBytes = bytes;
        return RowsText(Query(text));
    };
    QueryGenerator generator(104729);
    Fill(generator);
    for (int n = 0; n < 80; ++n) {
        const GeneratedQuery query = generator.Next();
        SCOPED_TRACE(query.Engine);
        // Catching inside the loop lets the remaining queries run after an engine error, and lets
        // the test reach the line that restores the settings.
        try {
            // The zero budget gives the baseline. Unlike in Compare, nothing is sorted first, so
            // the row order must match even for queries without ORDER BY.
            const std::string inTable = rowsWithBudget(query.Engine, 0);
            EXPECT_EQ(rowsWithBudget(query.Engine, std::int64_t{1} << 30), inTable);
            EXPECT_EQ(rowsWithBudget(query.Engine, 300), inTable);
            EXPECT_EQ(rowsWithBudget(query.Engine, 1), inTable);
        } catch (const engine::EOSTRELEngineError& error) {
            ADD_FAILURE() << "raised " << error.Errors(0).Message;
        }
    }
    engine::CurrentEngineSettings() = saved;
}

TEST_F(SqlDifferentialTest, CommaJoinChainsAndCyclesGiveTheRowsSqliteGives) {
    for (const unsigned seed : {11u, 23u, 37u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        JoinChainGenerator generator(seed);
        for (const char* number : kChainTables) {
            const std::string table = std::string("t") + number;
            if (seed != 11u) {
                Run("DROP TABLE " + table);
                reference_.Exec("DROP TABLE " + table);
            }
            // The table's number is part of its column names, as in a41 and b41, so the joins can
            // name columns without a table prefix.
            const std::string create = "CREATE TABLE " + table + " (a" + number + " INTEGER, b" +
                                       number + " INTEGER, PRIMARY KEY (a" + number + "))";
            Run(create);
            reference_.Exec(create);
            for (const std::string& row : generator.Rows()) {
                const std::string insert = "INSERT INTO " + table + " VALUES (" + row + ")";
                Run(insert);
                reference_.Exec(insert);
            }
        }
        // The join directions of these conditions once made a cycle through the unconditioned
        // links, and the walk went round it for ever.
        GeneratedQuery cycle;
        // The conditions link t54 to t41, t41 to t32 and t32 to t27, so the four tables form one
        // chain.
        cycle.Engine = cycle.Reference =
            "SELECT a41 FROM t41, t54, t27, t32 WHERE a54 = b41 AND b27 = a32 AND b32 = a41";
        Compare(cycle);
        for (int n = 0; n < 60; ++n) {
            GeneratedQuery query = generator.Next();
            Compare(query);
            // JoinChainGenerator sets WithoutJoinOptimize on each query, so the second run is made
            // without testing the flag.
            query.Engine += " NOJOINOPTIMIZE";
            Compare(query);
        }
    }
}

}  // namespace
}  // namespace koralind::sql::statement_test
