/*
 * Builds the grouped SELECT for the chosen fields and turns its result into rows of cells for the
 * explorer's tree. ReadGroupRows runs that text on the caller's query and copies every column out
 * while the cursor stands on the row. The query is closed before the rows are sorted in memory.
 */
#include "app/explorer/group_query.h"

#include "app/common/display_order.h"
#include "app/explorer/explorer_condition.h"
#include "platform/db/field.h"
#include "sql/query.h"

namespace koralind::app::explorer {
namespace {

std::string FieldList(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& name : fields) text += (text.empty() ? "" : ",") + name;
    return text;
}

}  // namespace

// Fields A and B of table T with cid 3 give "Select A,B from T where cid=3 group by A,B order by
// A,B".
std::string GroupQueryText(const std::vector<std::string>& fields, const std::string& tableName,
                           int cid) {
    const std::string list = FieldList(fields);
    return "Select " + list + " from " + tableName + " where cid=" + std::to_string(cid) +
           " group by " + list + " order by " + list;
}

std::vector<TGroupRow> ReadGroupRows(sql::TOSTRELQuery& query,
                                     const std::vector<std::string>& fields,
                                     const std::string& tableName, int cid) {
    std::vector<TGroupRow> rows;
    // Without fields the column list would be empty, so the query is left untouched.
    if (fields.empty()) return rows;
    query.Close();
    query.SetSQL(GroupQueryText(fields, tableName, cid));
    query.Open();
    for (; !query.Eof(); query.Next()) {
        TGroupRow& cells = rows.emplace_back(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const platform::db::TField& column = *query.Fields()[i];
            cells[i].Text = column.AsString();
            cells[i].IsBoolean = column.DataType() == platform::db::ftBoolean;
            cells[i].SortKey = SortKeyOf(column);
            // An empty date leaves Date unset, so its node carries none.
            if (GroupKindOf(column.DataType()) == TGroupKind::DateTime && !column.IsNull())
                cells[i].Date = column.AsDateTime();
        }
    }
    query.Close();
    // The tree builder relies on this order: it compares a value only with the previous one on its
    // level.
    SortGroupRows(rows);
    return rows;
}

}  // namespace koralind::app::explorer
