#pragma once

// A database "Koralind" on a scratch folder for the control tests, with SQL to set it up and read
// it back, and a Qt application for the widgets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection::testing {

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() {
        EnsureApplication();
        database_ = new sql::TOSTRELDatabase(&sql::Session());
        database_->SetDatabaseName("Koralind");
        database_->SetDirectory(folder_.Path());
        sql::Session().SetPrivateDir(folder_.Path());
    }
    ~DatabaseTest() override { sql::FreeSessions(); }

    std::unique_ptr<sql::TOSTRELQuery> MakeQuery(std::string_view text) {
        auto query = std::make_unique<sql::TOSTRELQuery>(nullptr);
        query->SetDatabaseName("Koralind");
        query->SetSQL(text);
        return query;
    }
    void Exec(std::string_view text) { MakeQuery(text)->ExecSQL(); }
    // The rows a SELECT gives, fields separated by "|", NULL for null, one line per row.
    std::string Select(std::string_view text) {
        auto query = MakeQuery(text);
        query->Open();
        std::string rows;
        for (query->First(); !query->Eof(); query->Next()) {
            for (std::size_t i = 0; i < query->FieldCount(); ++i) {
                const platform::db::TField& field = *query->Fields()[i];
                if (i > 0) rows += '|';
                rows += field.IsNull() ? "NULL" : field.AsString();
            }
            rows += '\n';
        }
        return rows;
    }
    std::unique_ptr<sql::TOSTRELTable> OpenTable(const std::string& name) {
        auto table = std::make_unique<sql::TOSTRELTable>(nullptr);
        table->SetDatabaseName("Koralind");
        table->SetTableName(name);
        table->Open();
        return table;
    }

    engine::test::ScratchFolder folder_;
    sql::TOSTRELDatabase* database_ = nullptr;
};

}  // namespace koralind::collection::testing
