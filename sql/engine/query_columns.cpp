/*
 * Ties the column references of expressions to the source tables and evaluates trees on the rows
 * those tables hold. ResolveColumn searches by name once and leaves the table and field number in
 * the node; ReadColumn then goes straight to that table's record. A tree must therefore be
 * resolved before EvaluateOnRows, and the result follows whatever rows the tables stand on at the
 * call.
 */
#include "sql/engine/query_columns.h"

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_columns.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "platform/text_compare.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/source_table.h"

namespace koralind::sql {

using namespace engine;

TSourceTable* FindSourceTable(const TDataQuery& query, std::string_view qualifier,
                              std::string_view column, std::uint16_t& fieldNumber) {
    fieldNumber = 0;
    for (const auto& table : query.SourceTables) {
        if (!qualifier.empty() && !platform::SameText(table->CorrelationName, qualifier)) continue;
        if (column.empty() || column == "*") return table.get();
        // FieldNumber looks through the table's cursor, so a table not yet open is passed over.
        if (!table->IsOpen()) continue;
        fieldNumber = table->FieldNumber(column);
        if (fieldNumber != 0) return table.get();
    }
    return nullptr;
}

bool TQueryColumns::ResolveColumn(TExpToken& node) {
    std::uint16_t number = 0;
    TSourceTable* table = FindSourceTable(query_, node.TableName, node.ColumnName, number);
    // A name of "*" finds a table but leaves the number 0, so it is refused here as a column.
    if (table == nullptr || number == 0) return false;
    const TFieldDescriptor field = table->Cursor->GetTableFieldDesc(number);
    node.BoundSource = table;
    node.FieldNumber = static_cast<std::int16_t>(number);
    node.TableName = table->CorrelationName;
    node.Type = field.FieldType;
    node.Subtype = field.SubType;
    node.Size = field.StoredSize;
    node.Scale = field.Decimals;
    return true;
}

void TQueryColumns::ReadColumn(const void*, TExpToken& result) {
    TSourceTable* table = result.BoundSource;
    // A column that was never bound, or whose table has not been opened, reads as NULL.
    if (table == nullptr || table->Columns == nullptr) {
        result.IsNull = true;
        return;
    }
    table->Columns->ReadColumn(table->Record.data(), result);
}

TQueryLanguage LanguageOf(const TDataQuery& query) {
    const TDataSession& session = query.Statement().Database().Session();
    return {session.LanguageID, session.SortID};
}

ExpTokenPtr EvaluateOnRows(const TDataQuery& query, const TExpToken& tree) {
    TQueryColumns columns(query);
    const TQueryLanguage language = LanguageOf(query);
    return EvaluateExpression(tree, nullptr, &columns, language.Language, language.Sort);
}

}  // namespace koralind::sql
