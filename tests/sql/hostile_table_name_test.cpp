// Table names that would reach a file outside the database's folder, through the table component
// and through every kind of SQL statement that names a table: each is refused with engine error
// 11010 before any file is made, and the component keeps its name and folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "sql/table.h"
#include "tests/sql/query/query_fixture.h"

namespace koralind::sql::hostile_name_test {
namespace {

using dataset_test::EngineCode;

// These climb out with "../", are made of dots alone, or pass through a subfolder first, as
// "sub/../../escape3" does; the backslash form is refused as well. The named ones contain
// "escape", the mark Escapees searches for.
const std::vector<std::string> kLeavingNames = {
    "../escape1", "..", ".", "...", "./escape2", "sub/../../escape3", "..\\escape4", "../",
};

// Looks at one folder without descending. The directory iterator skips the entries "." and "..",
// so a name found here that starts with ".." is a real file or folder.
std::set<std::string> Escapees(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find("escape") != std::string::npos || name.starts_with("..")) names.insert(name);
    }
    return names;
}

class HostileTableNameTest : public query_test::QueryTest {
protected:
    void SetUp() override {
        CreatePeople();
        // Taken before any hostile name is used, so entries already lying beside the test's folder
        // don't count as escapes.
        parentBefore_ = Escapees(Parent());
    }

    std::filesystem::path Parent() const {
        return std::filesystem::path(folder_.Path()).parent_path();
    }

    // The parent is compared with its earlier state, while the database's own folder must hold no
    // such entry at all. The count shows that people can still be read with its three rows.
    void ExpectNothingEscaped() {
        EXPECT_EQ(Escapees(Parent()), parentBefore_);
        EXPECT_TRUE(Escapees(folder_.Path()).empty());
        EXPECT_EQ(Select("SELECT COUNT(*) FROM people"), "3\n");
    }

    std::set<std::string> parentBefore_;
};

TEST_F(HostileTableNameTest, TheTableComponentRefusesThemAndKeepsItsNameAndFolder) {
    auto people = std::make_unique<TOSTRELTable>(nullptr);
    people->SetDatabaseName("Test");
    people->SetTableName("people");
    std::vector<std::string> names = kLeavingNames;
    // The explicit length 18 (6 + 1 + 4 + 7) keeps the zero byte and what follows it. Read as a C
    // string, the name would end at the harmless "people".
    names.push_back(std::string("people\0/../escape5", 18));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto table = std::make_unique<TOSTRELTable>(nullptr);
        table->SetDatabaseName("Test");
        // A new table for each name: the empty TableName afterwards shows that nothing of the
        // refused name was stored, and that the database name set before it survived.
        EXPECT_EQ(EngineCode([&] { table->SetTableName(name); }), engine::errInvalidPath);
        EXPECT_EQ(table->TableName(), "");
        EXPECT_EQ(table->DatabaseName(), "Test");

        // One people component serves the whole loop, so a name damaged by one refusal would show
        // in the check below.
        EXPECT_EQ(EngineCode([&] { people->CopyTable(name); }), engine::errInvalidPath);
        EXPECT_EQ(EngineCode([&] { people->RenameTable(name); }), engine::errInvalidPath);
        EXPECT_EQ(people->TableName(), "people");
    }
    ExpectNothingEscaped();
}

TEST_F(HostileTableNameTest, EveryStatementThatNamesATableRefusesThem) {
    const std::vector<std::string> statements = {
        "CREATE TABLE \"@\" (id INTEGER)",
        "SELECT * FROM \"@\"",
        "SELECT p.id FROM people p JOIN \"@\" q ON p.id = q.id",
        "SELECT * INTO \"@\" FROM people",
        "INSERT INTO \"@\" VALUES (1)",
        "INSERT INTO \"@\" SELECT id FROM people",
        "UPDATE \"@\" SET id = 1",
        "DELETE FROM \"@\"",
        "ALTER TABLE \"@\" ADD n INTEGER",
        "CREATE INDEX ById ON \"@\" (id)",
        "DROP TABLE \"@\"",
    };
    for (const std::string& name : kLeavingNames) {
        for (std::string statement : statements) {
            // Each template holds one "@", inside double quotes so that dots and slashes arrive as
            // part of a name. The loop variable is a copy, which leaves the template intact for
            // the next name.
            statement.replace(statement.find('@'), 1, name);
            SCOPED_TRACE(statement);
            // The query is made inside the lambda, so a refusal counts whether it comes while the
            // statement is set or while it runs. SELECT INTO starts with SELECT too and therefore
            // goes through Open.
            EXPECT_EQ(EngineCode([&] {
                          auto query = MakeQuery(statement);
                          if (statement.starts_with("SELECT")) {
                              query->Open();
                          } else {
                              query->ExecSQL();
                          }
                      }),
                      engine::errInvalidPath);
        }
    }
    ExpectNothingEscaped();
}

}  // namespace
}  // namespace koralind::sql::hostile_name_test
