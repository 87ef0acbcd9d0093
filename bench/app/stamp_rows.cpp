/*
 * Appends the benchmark's generated stamps to the collection's table one record at a time through
 * the table component, with one transaction around each batch of up to 10,000.
 */
#include "bench/app/stamp_rows.h"

#include <memory>

#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app::bench {

void FillStamps(sql::TOSTRELDatabase& database, std::int32_t cid, int count) {
    std::unique_ptr<sql::TOSTRELTable> table = collection::NewTable(database, "Stamps");
    table->Open();
    // With a count of 25,000 the batches start at 0, 10,000 and 20,000, and the inner test against
    // count ends the last after 5,000 rows. A count of zero starts no transaction.
    for (int first = 0; first < count; first += 10000) {
        collection::TDatabaseTransaction transaction(database);
        for (int i = first; i < count && i < first + 10000; ++i) {
            const TStampRow row = StampRow(i);
            table->Append();
            table->FieldByName("CID").SetAsInteger(cid);
            table->FieldByName("Title").SetAsString(row.Title);
            table->FieldByName("Country").SetAsString(row.Country);
            table->FieldByName("Condition").SetAsString(row.Condition);
            table->FieldByName("Year").SetAsInteger(row.Year);
            table->Post();
        }
        transaction.Commit();
    }
    table->Close();
}

}  // namespace koralind::app::bench
