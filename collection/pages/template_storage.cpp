// The engine's operations that store templates and make collections, on its connection.

#include "collection/install/collection_creation.h"
#include "collection/install/collection_error.h"
#include "collection/install/template_installation.h"
#include "collection/pages/koralind.h"

namespace koralind::collection {
namespace {

// Turns a missing connection into an ECollectionError before the operation that needs it can
// start; each method below passes its connection_ through here.
sql::TOSTRELDatabase& Database(sql::TOSTRELDatabase* connection) {
    if (connection == nullptr) {
        throw ECollectionError("The collection engine has no database connection");
    }
    return *connection;
}

}  // namespace

void TKoralind::InstallTemplate() {
    // The collection:: prefix is needed: inside the member function the plain name would find the
    // member itself, not the free function that does the work. The next two methods need it too.
    collection::InstallTemplate(Database(connection_), templateFileName_, templateString_,
                                ProgramFolder);
}

std::int32_t TKoralind::CreateCollection(const std::string& templateId,
                                         const std::string& friendlyName) {
    TCreationOptions options;
    options.DropExistingTables = dropExistingTables_;
    return collection::CreateCollection(Database(connection_), templateId, friendlyName, options);
}

void TKoralind::AddFieldRecord(std::int32_t cid, const tcmField& field) {
    collection::AddFieldRecord(Database(connection_), cid, field);
}

}  // namespace koralind::collection
