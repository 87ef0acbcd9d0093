#pragma once

#include <cstdint>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app {

// Deletes collection cid with every row it owns: its records in its item table, its row of
// collections and its rows of fields, ldfields, listdata, picklistchoices, reports, srchdefs and
// weblinks, all in one transaction, so a failure part-way deletes nothing. The templates row and
// the collection's rows of deleted stay.
//
// Afterwards the item table itself is dropped, but only when it holds no record and no remaining
// collection (of any template) names it: item tables are shared between collections.
//
// The item table's name comes from the database: one that is no identifier, or names a system
// table, is refused before any statement is built.
void DeleteCollectionData(sql::TOSTRELDatabase& database, std::int32_t cid);

}  // namespace koralind::app
