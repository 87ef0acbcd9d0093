#pragma once

// Query components on the dataset tests' database "Test", whose result tables go to the same
// scratch folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/field.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "tests/sql/dataset_fixture.h"

namespace koralind::sql::query_test {

class QueryTest : public dataset_test::DataSetTest {
protected:
    QueryTest() { Session().SetPrivateDir(folder_.Path()); }

    std::unique_ptr<TOSTRELQuery> MakeQuery(std::string_view sql = {}) {
        auto query = std::make_unique<TOSTRELQuery>(nullptr);
        query->SetDatabaseName("Test");
        if (!sql.empty()) query->SetSQL(sql);
        return query;
    }
    // Runs one statement through a query of its own.
    void Exec(std::string_view sql) { MakeQuery(sql)->ExecSQL(); }
    // The rows of an open dataset from its first, fields separated by "|", NULL for null.
    static std::string Rows(platform::db::TDataSet& dataSet) {
        std::string rows;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            for (std::size_t i = 0; i < dataSet.FieldCount(); ++i) {
                const platform::db::TField& field = *dataSet.Fields()[i];
                if (i > 0) rows += '|';
                rows += field.IsNull() ? "NULL" : field.AsString();
            }
            rows += '\n';
        }
        return rows;
    }
    // The rows a SELECT gives.
    std::string Select(std::string_view sql) {
        auto query = MakeQuery(sql);
        query->Open();
        return Rows(*query);
    }
    // People: id integer (primary), name CHAR(20), country CHAR(10).
    void CreatePeople() {
        Exec("CREATE TABLE people (id INTEGER, name CHAR(20), country CHAR(10), PRIMARY KEY (id))");
        Exec("INSERT INTO people VALUES (1, 'Ann', 'DE')");
        Exec("INSERT INTO people VALUES (2, 'Bob', 'FR')");
        Exec("INSERT INTO people VALUES (3, 'Cy', 'DE')");
    }
};

}  // namespace koralind::sql::query_test
