/*
 * Lists the searches a collection keeps in srchdefs and checks the chosen one before it is used.
 * Parameters can stand for values in SQL but not for table names, column names or conditions, so
 * those parts end up in statements as plain text. ReadSearchDefinition therefore tests them
 * against the database first and throws at the first one that fails.
 */
#include "app/search/search_definition.h"

#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"

namespace koralind::app::search {
namespace {

// Must not return: the checks below carry on after a call to it as if they had passed.
void Refuse(const std::string& name, const std::string& reason) {
    throw ESearchDefinition("The search \"" + name + "\" cannot be used: " + reason + ".");
}

// Refuses the definition unless table exists and holds every one of columns.
void CheckColumns(sql::TOSTRELDatabase& database, const std::string& searchName,
                  const std::string& tableName, const std::vector<std::string>& columns) {
    // The name has to be an identifier before a table is even looked for under it.
    if (!platform::IsValidIdent(tableName)) Refuse(searchName, "\"" + tableName + "\" is not a table name");
    auto table = collection::NewTable(database, tableName);
    if (!table->Exists()) Refuse(searchName, "there is no table " + tableName);
    table->Open();
    for (const std::string& column : columns) {
        if (!platform::IsValidIdent(column) || table->FindField(column) == nullptr)
            Refuse(searchName, "the table " + tableName + " has no column \"" + column + "\"");
    }
}

}  // namespace

std::vector<std::string> SearchNames(sql::TOSTRELDatabase& database, std::int32_t cid) {
    auto query = collection::NewQuery(database, "select searchname from srchdefs where cid=:cid");
    query->ParamByName("cid").SetAsInteger(cid);
    query->Open();
    std::vector<std::string> names;
    for (; !query->Eof(); query->Next()) names.push_back(query->Fields()[0]->AsString());
    return names;
}

// In fldname=")" the parenthesis is quoted and not counted, so the condition passes. In a=1) or
// (b=2 the counts match, but depth falls to -1 at the first one and the condition fails. A quote
// left open fails as well.
bool BalancedParentheses(const std::string& condition) {
    int depth = 0;
    char quote = 0;
    for (const char c : condition) {
        if (quote != 0) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            return false;
        }
    }
    return depth == 0 && quote == 0;
}

TSearchDefinition ReadSearchDefinition(sql::TOSTRELDatabase& database, std::int32_t cid,
                                       const std::string& name, const std::string& itemTable) {
    auto query = collection::NewQuery(
        database, "select * from srchdefs where cid=:cid and searchname=:searchname");
    query->ParamByName("cid").SetAsInteger(cid);
    query->ParamByName("searchname").SetAsString(name);
    query->Open();
    // A missing search is refused here, before any field of the row is read.
    if (query->Eof()) Refuse(name, "the collection has no such search");
    TSearchDefinition definition;
    definition.Name = name;
    definition.IsMainTable = query->FieldByName("ismaintable").AsBoolean();
    definition.Column = query->FieldByName("column").AsString();
    definition.TableName = query->FieldByName("tablename").AsString();
    definition.AdditionalCriteria = query->FieldByName("addlcriteria").AsString();
    query->Close();

    if (definition.IsMainTable) {
        CheckColumns(database, name, itemTable, {definition.Column});
    } else {
        CheckColumns(database, name, definition.TableName, {definition.Column, "itemid", "cid"});
    }
    // Tested for both kinds of search, since the criteria are added to either statement. Empty
    // criteria pass, as depth and quote both stay 0.
    if (!BalancedParentheses(definition.AdditionalCriteria))
        Refuse(name, "its criteria " + definition.AdditionalCriteria + " do not close");
    return definition;
}

}  // namespace koralind::app::search
