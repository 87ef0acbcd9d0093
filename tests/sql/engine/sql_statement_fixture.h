#pragma once

// Statements over a database directory in a scratch folder of an engine session of their own.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "sql/engine/query_statement.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/sql/engine/sql_result_rows.h"

namespace koralind::sql::statement_test {

// What an action raised: the engine code and the message of the error it was raised for, with
// the position a statement recorded; code 0 when it raised nothing.
struct RaisedError {
    int Code = 0;
    std::string Message;
    std::int64_t Position = -1;
};

class SqlStatementTest : public ::testing::Test {
protected:
    SqlStatementTest() {
        session_.LockRetryCount = 0;
        session_.LockWaitTime = 0;
        directory_ = session_.OpenDirectory("sql", folder_.Path());
    }
    ~SqlStatementTest() override { session_.CloseDirectory(directory_); }

    std::unique_ptr<TQueryStatement> NewStatement() {
        return std::make_unique<TQueryStatement>(*directory_);
    }
    // The text parsed (not planned) as one statement.
    std::unique_ptr<TQueryStatement> Parse(std::string_view text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        statement->Parse(text, offset);
        return statement;
    }
    // The text prepared as one statement.
    std::unique_ptr<TQueryStatement> Prepared(std::string_view text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        statement->Prepare(text, offset);
        return statement;
    }
    // Prepares and executes one statement.
    void Run(std::string_view text) { Prepared(text)->Execute(); }
    // The rows of a SELECT, as RowsText writes them.
    std::string Select(std::string_view text) {
        return RowsText(ReadRows(*Prepared(text)->Execute()));
    }
    // The number of rows a data change touched.
    std::int32_t Change(std::string_view text) {
        auto statement = Prepared(text);
        statement->Execute();
        return statement->RowsAffected();
    }
    // What parsing the text raised.
    RaisedError ParseError(std::string_view text) {
        auto statement = NewStatement();
        std::size_t offset = 0;
        RaisedError raised = Raised([&] { statement->Parse(text, offset); });
        raised.Position = statement->ErrorPosition();
        return raised;
    }
    static RaisedError Raised(const std::function<void()>& action) {
        try {
            action();
        } catch (const engine::EOSTRELEngineError& error) {
            return {error.ErrorCode(), error.Errors(0).Message};
        }
        return {};
    }
    std::string Path(const std::string& name) const { return folder_ / name; }

    engine::test::ScratchFolder folder_;
    engine::TDataSession session_;
    engine::TDataDirectory* directory_ = nullptr;
};

}  // namespace koralind::sql::statement_test
