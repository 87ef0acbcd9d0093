#include "app/browser/table_records_reader.h"

#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {

std::vector<TGridRecord> ReadTableRecords(const TTableRecordsPlan& plan, const std::atomic<bool>& cancelled) {
    const TReaderSession reader("GridRecordReader", plan.Walk.Directory);
    sql::TOSTRELTable table(nullptr);
    reader.AttachWalk(table, plan.Walk);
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
