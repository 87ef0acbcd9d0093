/*
 * Deletes a table's current record and logs its item id within one transaction.
 */
#include "app/records/record_deletion.h"

#include "collection/install/database_access.h"
#include "platform/db/field.h"

namespace koralind::app {

void DeleteAndLogRecord(sql::TOSTRELDatabase& database, sql::TOSTRELTable& items,
                        std::int32_t cid) {
    // The id is read first, because after the delete the current record is no longer this one.
    const std::int32_t itemId = items.FieldByName("itemid").AsInteger();
    auto log =
        collection::NewQuery(database, "insert into deleted(cid,itemid) values(:cid,:itemid)");
    log->ParamByName("cid").SetAsInteger(cid);
    log->ParamByName("itemid").SetAsInteger(itemId);
    collection::TDatabaseTransaction transaction(database);
    log->ExecSQL();
    items.Delete();
    transaction.Commit();
}

}  // namespace koralind::app
