#pragma once

#include <string>
#include <vector>

#include "app/explorer/group_tree_builder.h"

namespace koralind::sql {
class TOSTRELQuery;
}

namespace koralind::app::explorer {

// The statement of the explorer's grouped query over the collection's records in its item table.
std::string GroupQueryText(const std::vector<std::string>& fields, const std::string& tableName,
                           int cid);

// Runs the grouped query on query (closed again afterwards) and returns its rows in the order
// the tree shows them. Used on the window's query and on a reader's own one alike, so that both
// give the same tree.
std::vector<TGroupRow> ReadGroupRows(sql::TOSTRELQuery& query,
                                     const std::vector<std::string>& fields,
                                     const std::string& tableName, int cid);

}  // namespace koralind::app::explorer
