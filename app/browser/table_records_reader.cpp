#include "app/browser/table_records_reader.h"

#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// A name no other session of the process has: sessions are found by name.
std::string NewSessionName() {
    static std::atomic<unsigned> next{0};
    return "GridRecordReader" + std::to_string(++next);
}

}  // namespace

std::vector<TGridRecord> ReadTableRecords(const TTableRecordsPlan& plan, const std::atomic<bool>& cancelled) {
    // The database is made as the session's own: made without an owner, it would first join the
    // process's default session, whose list the window's thread changes too.
    sql::TOSTRELSession session(nullptr);
    sql::TOSTRELDatabase database(&session);
    sql::TOSTRELTable table(nullptr);
    const std::string name = NewSessionName();
    session.SetSessionName(name);
    database.SetSessionName(name);
    database.SetDatabaseName(name);
    database.SetDirectory(plan.Directory);
    table.SetSessionName(name);
    table.SetDatabaseName(name);
    table.SetTableName(plan.TableName);
    if (!plan.IndexFieldNames.empty()) {
        table.SetIndexFieldNames(plan.IndexFieldNames);
    } else {
        table.SetIndexName(plan.IndexName);
    }
    table.SetFilterOptions(plan.FilterOptions);
    table.SetFilter(plan.Filter);
    table.SetFiltered(plan.Filtered);
    table.Open();
    std::vector<const platform::db::TField*> fields;
    for (const std::string& fieldName : plan.FieldNames) fields.push_back(table.FindField(fieldName));
    const platform::db::TField* itemId = table.FindField("ITEMID");
    std::vector<TGridRecord> records;
    records.reserve(static_cast<std::size_t>(table.RecordCount()));
    for (table.First(); !table.Eof() && !cancelled; table.Next()) {
        records.push_back(CurrentGridRecord(fields, itemId));
    }
    return records;
}

}  // namespace koralind::app
