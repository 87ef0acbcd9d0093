// The join walk's work: comparisons chaining many tables, written in any order, read each table
// through its owner's filter, and a comparison left over from the join tree is tested as soon as
// the walk has read both its tables. The work is counted in rows read, never timed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sql/engine/data_query.h"
#include "sql/engine/source_table.h"
#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

class JoinWalkTest : public SqlStatementTest {
protected:
    JoinWalkTest() { session_.SetPrivateDir(folder_.Path()); }

    // A table (k, v) with the rows k = 1 ... 10 and v given per k.
    void CreateTable(const std::string& name, int (*value)(int)) {
        Run("CREATE TABLE " + name + " (k INTEGER, v INTEGER)");
        for (int k = 1; k <= 10; ++k) {
            Run("INSERT INTO " + name + " VALUES (" + std::to_string(k) + ", " +
                std::to_string(value(k)) + ")");
        }
    }

    static std::int64_t RowsExamined(const TDataQuery& query) {
        std::int64_t rows = 0;
        for (const auto& table : query.SourceTables) rows += table->RowsExamined;
        return rows;
    }
    static std::int64_t RowsExamined(const TDataQuery& query, const std::string& table) {
        for (const auto& source : query.SourceTables) {
            if (source->CorrelationName == table) return source->RowsExamined;
        }
        ADD_FAILURE() << "no table " << table;
        return 0;
    }
};

// t<i>.v = t<i+1>.k for i < tables and t<middle>.k = 7, the tables and the comparisons shuffled
// and each comparison written either way round: one row, whichever table drives.
std::string ChainedJoin(int tables, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int> order(static_cast<std::size_t>(tables));
    for (int i = 0; i < tables; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), random);
    const auto name = [](int table) { return "t" + std::to_string(table); };
    std::string text = "SELECT t1.k, " + name(tables) + ".v FROM ";
    for (std::size_t i = 0; i < order.size(); ++i) text += (i == 0 ? "" : ", ") + name(order[i]);
    std::vector<std::string> conditions;
    for (int table = 1; table < tables; ++table) {
        const std::string owner = name(table) + ".v";
        const std::string next = name(table + 1) + ".k";
        conditions.push_back(random() % 2 == 0 ? owner + " = " + next : next + " = " + owner);
    }
    conditions.push_back(name(tables / 2 + 1) + ".k = 7");
    std::shuffle(conditions.begin(), conditions.end(), random);
    for (std::size_t i = 0; i < conditions.size(); ++i)
        text += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    return text;
}

// v is a permutation of k: from t<m>.k = 7 each step of the chain has one partner either way.
int Permuted(int k) {
    return (k * 3) % 10 + 1;
}

// The k of t1 and the v of t<tables> on the one chain through t<tables/2 + 1>.k = 7.
std::string ChainAnswer(int tables) {
    std::vector<int> inverse(11);
    for (int k = 1; k <= 10; ++k) inverse[static_cast<std::size_t>(Permuted(k))] = k;
    const int middle = tables / 2 + 1;
    int first = 7;
    for (int table = middle; table > 1; --table) first = inverse[static_cast<std::size_t>(first)];
    int last = 7;
    for (int table = middle; table <= tables; ++table) last = Permuted(last);
    return std::to_string(first) + "|" + std::to_string(last) + "\n";
}

TEST_F(JoinWalkTest, ChainsOfManyTablesReadRowsLinearInTheTables) {
    constexpr int kTables = 40;
    for (int table = 1; table <= kTables; ++table)
        CreateTable("t" + std::to_string(table), Permuted);
    for (const int tables : {2, 7, 40}) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            const std::string text = ChainedJoin(tables, seed);
            SCOPED_TRACE(text);
            auto statement = Prepared(text);
            EXPECT_EQ(RowsText(ReadRows(*statement->Execute())), ChainAnswer(tables));
            // Each of the driving table's ten rows leads down the chain at most once.
            EXPECT_LE(RowsExamined(statement->MainQuery()), 11 * tables);
            EXPECT_EQ(Select(text + " NOJOINOPTIMIZE"), ChainAnswer(tables));
        }
    }
}

TEST_F(JoinWalkTest, ALeftOverComparisonIsTestedOnceItsTablesAreRead) {
    CreateTable("a", [](int k) { return k; });
    CreateTable("b", [](int k) { return k; });
    // c's v matches a's for k > 5 alone.
    CreateTable("c", [](int k) { return k > 5 ? k : 20 + k; });
    CreateTable("d", [](int k) { return k; });
    // a owns b, b owns c, c owns d; a.v = c.v would give c a second owner.
    const std::string text =
        "SELECT a.k, d.v FROM a, b, c, d WHERE a.k = b.k AND b.k = c.k AND c.k = d.k AND "
        "a.v = c.v ORDER BY 1";
    auto statement = Prepared(text);
    EXPECT_EQ(RowsText(ReadRows(*statement->Execute())), "6|6\n7|7\n8|8\n9|9\n10|10\n");
    // d is read below the rows of c that passed alone.
    EXPECT_EQ(RowsExamined(statement->MainQuery(), "d"), 5);
    EXPECT_EQ(Select(text + " NOJOINOPTIMIZE"), "6|6\n7|7\n8|8\n9|9\n10|10\n");
}

}  // namespace
}  // namespace koralind::sql::statement_test
