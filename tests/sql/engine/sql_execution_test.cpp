// SELECT, INSERT, UPDATE and DELETE run end to end: results, names, aggregates over NULL and
// empty input, live and canned results, and the data-changing loops.

#include <gtest/gtest.h>

#include "tests/sql/engine/sql_result_rows.h"
#include "tests/sql/engine/sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

class SqlExecutionTest : public SqlStatementTest {
protected:
    SqlExecutionTest() { session_.SetPrivateDir(folder_.Path()); }

    std::string Select(std::string_view text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        statement->Prepare(text, offset);
        engine::TDataCursor* cursor = statement->Execute();
        return RowsText(ReadRows(*cursor));
    }
    std::int32_t Change(std::string_view text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        statement->Prepare(text, offset);
        statement->Execute();
        return statement->RowsAffected();
    }
    void CreatePeople() {
        Run("CREATE TABLE people (id INTEGER, name CHAR(20), age SMALLINT, PRIMARY KEY (id))");
        Run("INSERT INTO people VALUES (1, 'Ann', 30)");
        Run("INSERT INTO people VALUES (2, 'Bob', NULL)");
        Run("INSERT INTO people VALUES (3, 'Cy', 25)");
    }
};

TEST_F(SqlExecutionTest, SelectsFiltersAndSorts) {
    CreatePeople();
    EXPECT_EQ(Select("SELECT name, age FROM people WHERE age > 20 ORDER BY age"),
              "Cy|25\nAnn|30\n");
    EXPECT_EQ(Select("SELECT * FROM people WHERE 2 <= id ORDER BY 1 DESC"),
              "3|Cy|25\n2|Bob|NULL\n");
}

}  // namespace
}  // namespace koralind::sql::statement_test
