#pragma once

#include <cstdint>
#include <string>

#include "app/common/reader_session.h"
#include "platform/db/field_type.h"

namespace koralind::sql {
class TOSTRELQuery;
}

namespace koralind::app::search {

// One search of the open collection, as its statement runs it: on the window's database or on a
// reader's own (Table gives the folder, language and result folder a reader's session takes).
struct TSearchRun {
    TTableWalk Table;
    std::string Sql;  // SearchStatement's, with :cid and :text
    std::int32_t Cid = -1;
    // :text is the LIKE pattern; else the text as typed, read as a value of Column's type.
    bool MatchesPattern = true;
    std::string Text;
    std::string Column;
    platform::db::TFieldType ColumnType = platform::db::ftUnknown;
};

// Sets the query's parameters: a text the column cannot take fails here (ESearchDefinition),
// before the query runs.
void BindSearch(sql::TOSTRELQuery& query, const TSearchRun& run);

// Runs the bound query: the found item ids, comma-separated in the order it returns them.
std::string FoundItemIds(sql::TOSTRELQuery& query);

}  // namespace koralind::app::search
