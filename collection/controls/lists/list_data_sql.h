#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koralind::collection {

// The statements of the list controls over the system tables listdata (rows of a list field) and
// picklistchoices (a pick list's values), one element per line. Ids are written as integers; the
// field name and the list id as SQL strings.

// The rows of one item's list field.
struct TListDataKey {
    std::int32_t CID = 0;
    std::string FieldName;
    std::int32_t ItemID = 0;
};

std::vector<std::string> LoadRowsSql(const TListDataKey& key);
std::vector<std::string> DeleteRowsSql(const TListDataKey& key);
// With the parameters :column1 .. :column5.
std::vector<std::string> InsertRowSql(const TListDataKey& key);
// With the parameter :column1.
std::vector<std::string> InsertCheckSql(const TListDataKey& key);
std::vector<std::string> LoadChecksSql(const TListDataKey& key);
std::vector<std::string> LoadChoicesSql(std::int32_t cid, const std::string& listName);

}  // namespace koralind::collection
