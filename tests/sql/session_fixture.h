#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "platform/component.h"
#include "platform/db/database_error.h"
#include "sql/database.h"
#include "sql/database_dataset.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/session_passwords.h"

namespace koralind::sql::sessions_test {

// Every test starts with a fresh session list and a finalised engine, and leaves them so.
class SessionsTest : public ::testing::Test {
protected:
    void TearDown() override {
        FreeSessions();
        SetPasswordRequest({});
    }
};

// The message of the database error an action raised; empty when it raised none.
inline std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::db::EDatabaseError& error) {
        return error.what();
    }
    return {};
}

// The engine code an action raised, 0 when it raised none.
inline int EngineCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::EOSTRELEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

// A form that owns components.
class Form : public platform::TComponent {
public:
    Form() : TComponent(nullptr) {}
};

// What a table or query component does with its database, reduced to the binding: it takes the
// database through its session and gives it back when disconnected, as a dataset does. Every
// disconnect is written to the log.
class FakeDataSet : public platform::TComponent, public TDatabaseDataSet {
public:
    FakeDataSet(platform::TComponent* owner, std::vector<std::string>* log = nullptr)
        : TComponent(owner), log_(log) {}
    ~FakeDataSet() override { Disconnect(); }

    void Attach(TOSTRELSession& session, const std::string& databaseName) {
        database_ = &session.OpenDatabase(databaseName, Owner());
        database_->AddDataSet(this);
    }
    TOSTRELDatabase* Database() const { return database_; }

    void Disconnect() override {
        if (database_ == nullptr) return;
        if (log_ != nullptr) log_->push_back(Name());
        TOSTRELDatabase* database = database_;
        database_ = nullptr;
        database->RemoveDataSet(this);
        database->Session()->CloseDatabase(database);
    }
    const std::string& SessionName() const override { return sessionName_; }
    void SetSessionName(const std::string& name) override { sessionName_ = name; }

private:
    std::vector<std::string>* log_;
    TOSTRELDatabase* database_ = nullptr;
    std::string sessionName_;
};

}  // namespace koralind::sql::sessions_test
