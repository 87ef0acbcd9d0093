#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "collection/install/database_access.h"
#include "collection/install/system_tables.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "tests/engine/io/file_test_support.h"
#include "tools/fuzz/support/qt_application.h"

namespace koralind::fuzz {

// The program's database "Koralind" with its system tables in a scratch folder, made once for
// the whole run, as the harnesses that store what they read need it.
class ProgramDatabase {
public:
    ProgramDatabase() {
        EnsureApplication();
        database_ = new sql::TOSTRELDatabase(&sql::Session());
        database_->SetDatabaseName("Koralind");
        database_->SetDirectory(folder_.Path());
        sql::Session().SetPrivateDir(folder_.Path());
        collection::CreateSystemTables(*database_);
    }
    ProgramDatabase(const ProgramDatabase&) = delete;
    ProgramDatabase& operator=(const ProgramDatabase&) = delete;

    sql::TOSTRELDatabase& Database() { return *database_; }
    const std::string& Folder() const { return folder_.Path(); }

    void Exec(std::string_view text) { collection::NewQuery(*database_, text)->ExecSQL(); }
    // The first column of the first row of a SELECT COUNT(*).
    std::int32_t Count(std::string_view text) {
        auto query = collection::NewQuery(*database_, text);
        query->Open();
        return query->Fields()[0]->AsInteger();
    }

private:
    engine::test::ScratchFolder folder_;
    sql::TOSTRELDatabase* database_ = nullptr;
};

}  // namespace koralind::fuzz
