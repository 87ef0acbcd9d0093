/*
 * Removes a collection's rows table by table, matching on cid, and then drops its item table if
 * nothing uses it any more. The item table's name is read from the collection's own row before
 * that row is deleted, and is checked because it is joined into the statement text, while the cid
 * is bound as a parameter. The drop comes after the commit, so a failure there leaves the rows
 * deleted.
 */
#include "platform/db/field.h"
#include "app/collections/collection_deletion.h"

#include <string>

#include "collection/install/database_access.h"
#include "collection/install/template_checks.h"
#include "platform/text_compare.h"
#include "sql/query.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr const char* kCollectionRowTables[] = {"fields",          "ldfields", "listdata",
                                                "picklistchoices", "reports",  "srchdefs",
                                                "weblinks"};

void DeleteRowsOf(sql::TOSTRELDatabase& database, const std::string& table, std::int32_t cid) {
    auto query = collection::NewQuery(database, "delete from " + table + " where cid=:cid");
    query->ParamByName("cid").SetAsInteger(cid);
    query->ExecSQL();
}

std::int32_t CountRows(sql::TOSTRELDatabase& database, const std::string& table) {
    auto query = collection::NewQuery(database, "select count(*) as cnt from " + table);
    query->Open();
    return query->FieldByName("cnt").AsInteger();
}

bool NamedByACollection(sql::TOSTRELDatabase& database, const std::string& table) {
    auto query = collection::NewQuery(database, "select tablename from collections");
    query->Open();
    for (query->First(); !query->Eof(); query->Next()) {
        if (platform::SameText(query->FieldByName("tablename").AsString(), table)) return true;
    }
    return false;
}

}  // namespace

void DeleteCollectionData(sql::TOSTRELDatabase& database, std::int32_t cid) {
    auto row = collection::NewQuery(database, "select tablename,tid from collections where cid=:cid");
    row->ParamByName("cid").SetAsInteger(cid);
    row->Open();
    // An unknown cid is no error: nothing is deleted.
    if (row->Eof()) return;
    const std::string itemTable = row->FieldByName("tablename").AsString();
    row->Close();
    collection::CheckItemTableName(itemTable);

    {
        collection::TDatabaseTransaction transaction(database);
        DeleteRowsOf(database, itemTable, cid);
        DeleteRowsOf(database, "collections", cid);
        for (const char* table : kCollectionRowTables) DeleteRowsOf(database, table, cid);
        transaction.Commit();
    }

    // The count takes in the records of every cid, since other collections may keep theirs here.
    // The names are looked up after the commit, when this collection's own row no longer names the
    // table.
    if (CountRows(database, itemTable) == 0 && !NamedByACollection(database, itemTable)) {
        auto table = collection::NewTable(database, itemTable);
        table->SetExclusive(true);
        table->DeleteTable();
    }
}

}  // namespace koralind::app
