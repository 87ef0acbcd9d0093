#include "collection/install/system_tables.h"

#include <algorithm>
#include <exception>

#include "collection/install/database_access.h"
#include "collection/install/install_resources.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "platform/text_compare.h"

namespace koralind::collection {
namespace {

constexpr std::string_view kDataExtension = ".dat";

// What the script meets in a folder that holds a table already: that table and its indexes are
// kept as they are.
bool IsAlreadyThere(const std::exception& error) {
    const auto* engineError = dynamic_cast<const engine::EOSTRELEngineError*>(&error);
    return engineError != nullptr && (engineError->ErrorCode() == engine::errTableExists ||
                                      engineError->ErrorCode() == engine::errIndexExists);
}

}  // namespace

const std::vector<std::string>& SystemTableNames() {
    static const std::vector<std::string> names = {
        "templates", "Collections", "fields", "srchdefs", "ldfields", "picklistchoices",
        "listdata",  "reports",     "addins", "weblinks", "deleted"};
    return names;
}

bool IsSystemTableName(std::string_view name) {
    if (name.size() > kDataExtension.size() &&
        platform::SameText(name.substr(name.size() - kDataExtension.size()), kDataExtension)) {
        name.remove_suffix(kDataExtension.size());
    }
    const std::vector<std::string>& names = SystemTableNames();
    return std::any_of(names.begin(), names.end(), [name](const std::string& table) {
        return platform::SameText(table, name);
    });
}

void CreateSystemTables(sql::TOSTRELDatabase& database) {
    std::unique_ptr<sql::TOSTRELQuery> query = NewQuery(database, {});
    query->SetSQLScript(SystemTablesScript());
    // A handler takes the failures over from the script: it keeps the one that ends it to raise.
    std::exception_ptr failure;
    query->OnScriptError = [&failure](platform::TObject*, const std::exception& error,
                                      bool& abortScript) {
        abortScript = !IsAlreadyThere(error);
        if (abortScript) failure = std::current_exception();
    };
    query->ExecSQLScript();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace koralind::collection
