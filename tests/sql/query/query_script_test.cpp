// ExecSQLScript: statements one by one, SELECTs only prepared, errors handed to OnScriptError
// with each AbortScript answer, and a failing script that has no handler raises.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "tests/sql/query/query_fixture.h"

namespace koralind::sql::query_test {
namespace {

// Runs scripts of several statements through one query and checks which of them took effect by
// reading the tables afterwards. RunScript sets the text, installs a handler that records each
// error and answers with the given abort value, runs the script and returns the messages. The last
// two tests bypass it, one to run without a handler and one with a handler that throws.
class QueryScriptTest : public QueryTest {
protected:
    // Runs the script; the messages of the errors the handler saw, the handler answering
    // abort for every error.
    std::vector<std::string> RunScript(TOSTRELQuery& query, const std::string& script, bool abort) {
        std::vector<std::string> errors;
        query.SetSQLScript(script);
        // The handler refers to locals of this call, so it must not be used after the return.
        // Every call installs a new one before running.
        query.OnScriptError = [&](platform::TObject* sender, const std::exception& error,
                                  bool& abortScript) {
            EXPECT_EQ(sender, &query);
            EXPECT_TRUE(query.ScriptIsRunning());
            // The flag arrives as true, so a handler that leaves it alone ends the script.
            EXPECT_TRUE(abortScript);
            errors.push_back(error.what());
            abortScript = abort;
        };
        query.ExecSQLScript();
        return errors;
    }
};

TEST_F(QueryScriptTest, RunsEachStatementAndOnlyPreparesSelects) {
    auto query = MakeQuery();
    const auto errors = RunScript(*query,
                                  "CREATE TABLE t (a INTEGER);\n"
                                  "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\n"
                                  "UPDATE t SET a = a + 10;\n"
                                  "SELECT * FROM t;\n",
                                  true);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(query->ScriptStatementType(), stSelect);
    // The two inserts give 1 each and the update gives 2, which makes 4. The SELECT is only
    // prepared, so its two rows do not count.
    EXPECT_EQ(query->ScriptRowsAffected(), 4);
    EXPECT_GE(query->ScriptExecutionTime(), 0.0);
    EXPECT_FALSE(query->ScriptIsRunning());
    EXPECT_FALSE(query->Database() != nullptr);
    EXPECT_EQ(Select("SELECT * FROM t"), "11\n12\n");
}

TEST_F(QueryScriptTest, ScriptTakesNoParameterValues) {
    auto query = MakeQuery();
    Exec("CREATE TABLE t (a CHAR(10))");
    RunScript(*query, "INSERT INTO t VALUES ('a::b');", true);
    // The colons inside the literal are plain text and not a marker.
    EXPECT_EQ(Select("SELECT * FROM t"), "a::b\n");
    const auto errors = RunScript(*query, "INSERT INTO t VALUES (:p);", true);
    // Outside a literal :p is a marker, and since a script has no values for it, the statement
    // fails.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(QueryScriptTest, AnExecutionErrorEndsTheScriptWhenAbortIsLeftTrue) {
    auto query = MakeQuery();
    const auto errors = RunScript(*query,
                                  "CREATE TABLE t (a INTEGER, PRIMARY KEY (a));\n"
                                  "INSERT INTO t VALUES (1);\n"
                                  "INSERT INTO t VALUES (1);\n"
                                  "INSERT INTO t VALUES (2);\n",
                                  true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(query->ScriptIsRunning());
    // The repeated key fails and the script stops there, so 2 is never inserted; the first row
    // stays.
    EXPECT_EQ(Select("SELECT * FROM t"), "1\n");
}

TEST_F(QueryScriptTest, AbortFalseGoesOnWithTheNextStatement) {
    auto query = MakeQuery();
    const auto errors = RunScript(*query,
                                  "CREATE TABLE t (a INTEGER, PRIMARY KEY (a));\n"
                                  "INSERT INTO t VALUES (1);\n"
                                  "INSERT INTO t VALUES (1);\n"
                                  "INSERT INTO t VALUES (2);\n",
                                  false);
    EXPECT_EQ(errors.size(), 1u);
    // The same script loses just the failing statement when the handler answers false.
    EXPECT_EQ(Select("SELECT * FROM t"), "1\n2\n");
}

TEST_F(QueryScriptTest, AParseErrorSkipsToTheNextSemicolonOutsideLiterals) {
    auto query = MakeQuery();
    Exec("CREATE TABLE t (a CHAR(10))");
    const auto errors = RunScript(*query,
                                  "INSERT INTO t VALUES ('one');\n"
                                  "INSERT INTO t VALUS ('x;y') garbage;\n"
                                  "INSERT INTO nowhere VALUES ('z');\n"
                                  "INSERT INTO t VALUES ('two');\n"
                                  "SELEC",
                                  false);
    // The errors are the misspelt VALUS, the unknown table and the unfinished SELEC. Skipping must
    // pass over the semicolon in 'x;y', or the rest of that line would be read as another
    // statement and add a fourth.
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(Select("SELECT * FROM t"), "one\ntwo\n");
}

TEST_F(QueryScriptTest, WithoutAHandlerTheErrorIsRaisedAfterTheScriptEnds) {
    auto query = MakeQuery();
    query->SetSQLScript(
        "CREATE TABLE t (a INTEGER);\nINSERT INTO missing VALUES (1);\nINSERT INTO t VALUES (2);");
    EXPECT_EQ(dataset_test::EngineCode([&] { query->ExecSQLScript(); }) != 0, true);
    EXPECT_FALSE(query->ScriptIsRunning());
    EXPECT_EQ(query->Database(), nullptr);
    // The table exists because the first statement stays done, but the insert after the failure
    // never ran.
    EXPECT_EQ(Select("SELECT COUNT(*) FROM t"), "0\n");
}

TEST_F(QueryScriptTest, AHandlerThatRaisesEndsTheScriptCleanly) {
    auto query = MakeQuery();
    query->SetSQLScript("SELECT * FROM missing;");
    query->OnScriptError = [](platform::TObject*, const std::exception&, bool&) {
        throw std::runtime_error("stop");
    };
    // The handler's own exception reaches the caller, and the query must still leave its running
    // state and release the database.
    EXPECT_THROW(query->ExecSQLScript(), std::runtime_error);
    EXPECT_FALSE(query->ScriptIsRunning());
    EXPECT_EQ(query->Database(), nullptr);
}

}  // namespace
}  // namespace koralind::sql::query_test
