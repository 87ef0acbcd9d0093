#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/database.h"

namespace koralind::collection {

// A collection's pick lists (table picklistchoices: CID, LID, Item), as the edit pages read and
// extend them. Every value reaches the statement as a quoted SQL string (common/sql_text.h).

// "select Item" / "FROM picklistchoices" / "WHERE CID = n" / "AND LID = 'list'", and with ordered
// "Order by item" as a last line.
std::string PickListChoicesSql(std::int32_t cid, std::string_view listName, bool ordered);
// The choices query with "AND Item = 'text'" as a last line.
std::string PickListChoiceSql(std::int32_t cid, std::string_view listName, std::string_view item);
std::string InsertPickListChoiceSql(std::int32_t cid, std::string_view listName,
                                    std::string_view item);

// The list's choices in the order the query gives them (ordered: by item).
std::vector<std::string> ReadPickListChoices(sql::TOSTRELDatabase& database, std::int32_t cid,
                                             std::string_view listName, bool ordered);
// Adds item to the list (the text as typed) unless it holds it already, trailing blanks aside;
// nothing for a text of blanks only. True when a row was added.
bool AddPickListChoice(sql::TOSTRELDatabase& database, std::int32_t cid, std::string_view listName,
                       const std::string& item);

}  // namespace koralind::collection
