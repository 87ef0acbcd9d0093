#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app::search {

// A search of the search bar, one row of srchdefs: a column of the item table (IsMainTable), or
// a column of TableName, a table whose rows belong to items through their itemid, narrowed by
// AdditionalCriteria (a condition of that table, such as fldname="Colours").
struct TSearchDefinition {
    std::string Name;
    bool IsMainTable = true;
    std::string Column;
    std::string TableName;
    std::string AdditionalCriteria;
};

// A definition whose table, column or criteria could not be used as they are (the message names
// the search), or a search text its column cannot take (the message names the column).
class ESearchDefinition : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The collection's search names in the order srchdefs holds them.
std::vector<std::string> SearchNames(sql::TOSTRELDatabase& database, std::int32_t cid);

// The collection's definition of that name, checked against the tables before any statement is
// made of it: Column and TableName must be identifiers naming a column of the searched table,
// which must exist and (for another table) have the itemid and cid columns the statements join
// and narrow on; AdditionalCriteria must keep its parentheses balanced outside its quotes, so that
// it cannot reach past the parentheses it is put in. ESearchDefinition otherwise, or when the
// collection has no such search.
TSearchDefinition ReadSearchDefinition(sql::TOSTRELDatabase& database, std::int32_t cid,
                                       const std::string& name, const std::string& itemTable);

// Whether the parentheses of a condition close in order outside its quoted texts.
bool BalancedParentheses(const std::string& condition);

}  // namespace koralind::app::search
