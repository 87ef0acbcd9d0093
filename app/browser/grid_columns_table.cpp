/*
 * Loads and stores a collection's grid layout in the table fields. GridColumnsSelect gives the
 * rows by columnindex, ReadGridColumns turns them into columns in that order, and WriteGridColumns
 * puts changed columns back into the rows they came from, matched by field name.
 */
#include "app/browser/grid_columns_table.h"

#include "collection/install/database_access.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace koralind::app {

std::string GridColumnsSelect(std::int32_t cid) {
    return "select * from fields where cid=" + std::to_string(cid) + " order by columnindex";
}

std::vector<TGridColumn> ReadGridColumns(platform::db::TDataSet& rows) {
    std::vector<TGridColumn> columns;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (rows.FieldByName("columnindex").AsInteger() < 0) continue;
        TGridColumn column;
        column.FieldName = rows.FieldByName("fieldname").AsString();
        column.Caption = rows.FieldByName("fieldcaption").AsString();
        column.Width = rows.FieldByName("columnwidth").AsInteger();
        column.GroupIndex = rows.FieldByName("groupindex").AsInteger();
        column.Visible = column.Width > 0 || column.GroupIndex >= 0;
        columns.push_back(std::move(column));
    }
    // Rows with a negative columnindex count here too: such a row makes no column, but its group
    // index still reaches a column bound to the same field. If several rows name one field, the
    // last grouped one wins.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const int groupIndex = rows.FieldByName("groupindex").AsInteger();
        if (groupIndex < 0) continue;
        const std::string field = rows.FieldByName("fieldname").AsString();
        for (TGridColumn& column : columns) {
            if (column.FieldName == field) column.GroupIndex = groupIndex;
        }
    }
    return columns;
}

void WriteGridColumns(sql::TOSTRELDatabase& database, std::int32_t cid,
                      const std::vector<TPlacedGridColumn>& columns) {
    std::unique_ptr<sql::TOSTRELTable> rows = collection::NewTable(database, "fields");
    // Keeps Locate to this collection's grid columns, so a field of the same name in another
    // collection is not touched.
    rows->SetFilter("cid=" + std::to_string(cid) + " and columnindex>-1");
    rows->SetFiltered(true);
    rows->Open();
    for (const auto& [column, position] : columns) {
        if (!rows->Locate("fieldname", platform::Variant(column.FieldName), {})) continue;
        rows->Edit();
        rows->FieldByName("cid").SetAsInteger(cid);
        rows->FieldByName("fieldname").SetAsString(column.FieldName);
        // A hidden column's width is not stored: one 120 wide, hidden and not grouped, is written
        // as 0 and read back with Width 0 and Visible false.
        rows->FieldByName("columnwidth").SetAsInteger(column.Visible ? column.Width : 0);
        rows->FieldByName("groupindex").SetAsInteger(column.GroupIndex);
        rows->FieldByName("columnindex").SetAsInteger(position);
        rows->FieldByName("fieldcaption").SetAsString(column.Caption);
        rows->Post();
    }
    rows->Close();
}

}  // namespace koralind::app
