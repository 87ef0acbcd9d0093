#pragma once

#include <cstdint>
#include <string>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::online {

// The open collection a publish run sends: the program's database, the item table the main
// window's record table is open on (a name the template installation checked), the collection's
// id and its template id.
struct TPublishTarget {
    sql::TOSTRELDatabase* Database = nullptr;
    std::string ItemTableName;
    std::int32_t CollectionId = 0;
    std::string TemplateId;
};

}  // namespace koralind::online
