/*
 * Composes the SQL of a search and the record filter made from its result. Names and criteria are
 * joined in as they stand, so the definition must come from ReadSearchDefinition; the search text
 * and cid are left as parameters.
 */
#include "app/search/search_statement.h"

#include <QString>

namespace koralind::app::search {
namespace {

// The parentheses keep an "or" inside the criteria: without them, a=1 or b=2 would let in rows of
// other collections.
std::string AndCriteria(const TSearchDefinition& definition) {
    return definition.AdditionalCriteria.empty() ? std::string()
                                                 : " and (" + definition.AdditionalCriteria + ")";
}

}  // namespace

TSearchStatement SearchStatement(const TSearchDefinition& definition, const std::string& itemTable,
                                 bool textColumn) {
    TSearchStatement statement;
    if (!definition.IsMainTable) {
        // An item with two matching rows in td comes back twice; the repeated id changes nothing
        // in the filter.
        statement.Sql = "select tm.itemid,tm.cid from " + itemTable + " tm," +
                        definition.TableName + " td where LOWER(td." + definition.Column +
                        ") like :text and td.itemid=tm.itemid and tm.cid = :cid";
    } else if (textColumn) {
        statement.Sql = "select itemid,cid from " + itemTable + " where LOWER(" +
                        definition.Column + ") like :text and cid = :cid";
    } else {
        statement.Sql = "select itemid,cid from " + itemTable + " where " + definition.Column +
                        " = :text and cid = :cid";
        statement.MatchesPattern = false;
    }
    statement.Sql += AndCriteria(definition);
    return statement;
}

// "Red" becomes "%red%", in lower case because the statement compares it with LOWER of the column.
std::string SearchPattern(const std::string& text) {
    return "%" + QString::fromStdString(text).toLower().toStdString() + "%";
}

std::string SearchValuesSql(const TSearchDefinition& definition, const std::string& itemTable) {
    return "select distinct td." + definition.Column + " from " +
           (definition.IsMainTable ? itemTable : definition.TableName) +
           " td where td.cid=:cid" + AndCriteria(definition);
}

// "4,7" gives "itemid in (4,7)"; an empty list needs its own form because "in ()" is not valid
// SQL.
std::string FoundItemsFilter(const std::string& itemIds) {
    return itemIds.empty() ? "itemid =-1" : "itemid in (" + itemIds + ")";
}

}  // namespace koralind::app::search
