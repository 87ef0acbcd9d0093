#pragma once

#include <cstdint>

namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELTable;
}  // namespace koralind::sql

namespace koralind::app {

// Deletes items's current record and logs it in the system table deleted under collection cid,
// for the online library to learn of at the next publish. Both are one transaction: a delete that
// fails leaves the record and no log row, so no record that still exists is reported deleted.
void DeleteAndLogRecord(sql::TOSTRELDatabase& database, sql::TOSTRELTable& items, std::int32_t cid);

}  // namespace koralind::app
