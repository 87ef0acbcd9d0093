/*
 * Binds and runs a search in the same way for the window's query and a reader's: BindSearch first,
 * then FoundItemIds.
 */
#include "app/search/search_run.h"

#include <exception>

#include "app/search/search_definition.h"
#include "platform/db/field.h"
#include "sql/params.h"
#include "sql/query.h"

namespace koralind::app::search {

void BindSearch(sql::TOSTRELQuery& query, const TSearchRun& run) {
    query.ParamByName("cid").SetAsInteger(run.Cid);
    sql::TOSTRELParam& value = query.ParamByName("text");
    if (run.MatchesPattern) {
        value.SetAsString(run.Text);
        return;
    }
    // The type goes first because SetText reads the text by it.
    value.SetDataType(run.ColumnType);
    try {
        value.SetText(run.Text);
    } catch (const std::exception& error) {
        throw ESearchDefinition("The search text \"" + run.Text + "\" does not fit the column " +
                                run.Column + ": " + error.what());
    }
}

std::string FoundItemIds(sql::TOSTRELQuery& query) {
    std::string itemIds;
    for (query.Open(); !query.Eof(); query.Next()) {
        // Rows 4, 7 and 9 give "4,7,9"; no rows give an empty string, which FoundItemsFilter
        // handles.
        if (!itemIds.empty()) itemIds += ',';
        itemIds += query.Fields()[0]->AsString();
    }
    query.Close();
    return itemIds;
}

}  // namespace koralind::app::search
