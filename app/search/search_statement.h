#pragma once

#include <string>

#include "app/search/search_definition.h"

namespace koralind::app::search {

// The statement that finds the items of the open collection a search matches. It selects
// itemid and cid and takes two parameters: :cid, the open collection, and :text, the search text
// as a LIKE pattern (SearchPattern) for a text column, else the text as typed for the column's
// own comparison.
struct TSearchStatement {
    std::string Sql;
    bool MatchesPattern = true;
};

// textColumn: the searched column of the item table holds text or a memo (a search of another
// table always compares text).
TSearchStatement SearchStatement(const TSearchDefinition& definition, const std::string& itemTable,
                                 bool textColumn);

// The LIKE pattern of a search text: the text in lower case between "%" signs. "%" and "_" typed
// in it stay wildcards.
std::string SearchPattern(const std::string& text);

// The statement of the value list of edsearch: the distinct values of the searched column among
// the open collection's rows (parameter :cid).
std::string SearchValuesSql(const TSearchDefinition& definition, const std::string& itemTable);

// The record filter of the found items: "itemid in (...)", or "itemid =-1" when none was found.
std::string FoundItemsFilter(const std::string& itemIds);

}  // namespace koralind::app::search
