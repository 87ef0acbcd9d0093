// Generated queries over small generated tables, run by the SQL engine and by SQLite: the same
// rows (as multisets), and for ORDER BY the same order of the sort keys. The queries keep to
// what both engines mean alike: join keys are never NULL, no string is empty, and the
// aggregates this engine answers differently over NULLs (COUNT gives NULL, AVG 0) are mapped on
// the SQLite side.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

class Sqlite {
public:
    Sqlite() { sqlite3_open(":memory:", &db_); }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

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
        if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "SQLite: " << sqlite3_errmsg(db_) << " in " << text;
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ResultRow row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_NULL:
                        row.push_back("NULL");
                        break;
                    case SQLITE_INTEGER:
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

constexpr const char* kTables[] = {"a", "b", "c", "d", "e"};

class QueryGenerator {
public:
    explicit QueryGenerator(unsigned seed) : random_(seed) {}

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // "v, v, ..." rows for one table: keys 0..5 with repeats (some keys have no partner
    // elsewhere), NULLs in every other column now and then.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        const int count = Pick(9);
        static constexpr const char* kGroups[] = {"'x'", "'y'", "'z'", "'X'"};
        for (int n = 0; n < count; ++n) {
            const auto maybe = [&](const std::string& value) {
                return Chance(20) ? std::string("NULL") : value;
            };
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
                return table + ".i " + kNullSafeOps[Pick(3)] + " " + std::to_string(Pick(100) + 1);
            case 5:
                return table + ".f " + kNullSafeOps[1 + Pick(2)] + " " + std::to_string(Pick(200)) +
                       ".5";
            case 0:
                return table + ".k " + kOps[Pick(5)] + " " + std::to_string(Pick(6));
            case 1:
                return std::to_string(Pick(6)) + " " + kOps[Pick(5)] + " " + table + ".k";
            case 2:
                return table + ".k BETWEEN 1 AND 3";
            default:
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
        AddOrderBy(query, {"k", "g", "s", "i"}, {0, 1, 2, 4});
        return query;
    }

    void AddOrderBy(GeneratedQuery& query, const std::vector<std::string>& names,
                    const std::vector<std::size_t>& columns) {
        if (!Chance(60)) return;
        const int item = Pick(static_cast<int>(names.size()));
        const bool descending = Chance(50);
        const bool byNumber = Chance(40);
        const bool noCase = names[static_cast<std::size_t>(item)] == "g" && Chance(50);
        const std::string key = byNumber
                                    ? std::to_string(columns[static_cast<std::size_t>(item)] + 1)
                                    : "a." + names[static_cast<std::size_t>(item)];
        query.Engine +=
            " ORDER BY " + key + (descending ? " DESC" : "") + (noCase ? " NOCASE" : "");
        query.Reference +=
            " ORDER BY " + key + (noCase ? " COLLATE NOCASE" : "") + (descending ? " DESC" : "");
        query.OrderColumns.push_back(columns[static_cast<std::size_t>(item)]);
    }

    GeneratedQuery Joined() {
        GeneratedQuery query;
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
                const char* op = Chance(25) ? (Chance(50) ? " < " : " >= ") : " = ";
                where += (where.empty() ? "" : " AND ") + previous + ".k" + op + name + ".k";
            } else {
                from +=
                    std::string(kJoins[join]) + name + " ON " + previous + ".k = " + name + ".k";
            }
            if (t == 2) columns += ", c.f";
        }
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
        std::string Engine;
        std::string Reference;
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
        const Aggregates aggregates = MakeAggregates(joined ? "b" : "a");
        const std::string group = Chance(50) ? "a.g" : "a.k";
        query.Engine = "SELECT " + group + ", COUNT(*)" + aggregates.Engine + " FROM " + from;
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
        query.Reference = "SELECT NULLIF(COUNT(*), 0)" + aggregates.Reference + " FROM a" + where;
        return query;
    }

    GeneratedQuery Distinct() {
        GeneratedQuery query;
        const std::string from = Chance(50) ? "a" : "a JOIN b ON a.k = b.k";
        query.Engine = query.Reference = "SELECT DISTINCT a.k, a.g FROM " + from;
        AddOrderBy(query, {"k", "g"}, {0, 1});
        return query;
    }

    GeneratedQuery InSubSelect() {
        GeneratedQuery query;
        const std::string negated = Chance(30) ? "NOT " : "";
        query.Engine = query.Reference = "SELECT a.k, a.g FROM a WHERE " + negated +
                                         "a.k IN (SELECT b.k FROM b WHERE " + Condition("b") + ")";
        return query;
    }

    std::mt19937 random_;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class SqlDifferentialTest : public SqlStatementTest {
protected:
    SqlDifferentialTest() { session_.SetPrivateDir(folder_.Path()); }

    ResultRows Query(const std::string& text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        statement->Prepare(text, offset);
        return ReadRows(*statement->Execute());
    }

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
        for (std::size_t column : query.OrderColumns) {
            std::vector<std::string> engineKeys;
            std::vector<std::string> referenceKeys;
            for (const auto& row : engine) engineKeys.push_back(Upper(row.at(column)));
            for (const auto& row : reference) referenceKeys.push_back(Upper(row.at(column)));
            EXPECT_EQ(engineKeys, referenceKeys) << query.Engine;
        }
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
            query.Engine += " NOJOINOPTIMIZE";
            Compare(query);
        }
    }
}

}  // namespace
}  // namespace koralind::sql::statement_test
