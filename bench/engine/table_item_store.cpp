/*
 * Runs the benchmark's item operations through the table component: a named database, one table
 * bound to it by that name, and field pointers fetched when the table opens. Reads move the
 * table's current row and take values through those pointers; changes go through Append or Edit
 * followed by Post, or through Delete. Create must run first, as it opens the table the others
 * use. Index, range and filter stay on the table until undone, so an operation that sets them
 * clears them again.
 */
#include "table_item_store.h"

#include <cmath>
#include <string>
#include <vector>

#include "item_rows.h"
#include "item_table.h"
#include "platform/db/field.h"
#include "platform/db/field_defs.h"
#include "platform/db/index_defs.h"
#include "platform/variant.h"
#include "sql/database.h"
#include "sql/table.h"

namespace koralind::bench {
namespace {

using platform::Variant;

// Each store is a database of its own in the default session, so each needs its own name.
std::string NextDatabaseName() {
    static int count = 0;
    // The count goes up before it is used, so the first store is Bench1 and the second Bench2.
    return "Bench" + std::to_string(++count);
}

// Commits on the way out through Commit; any other way out rolls back.
class TDatabaseTransaction {
public:
    explicit TDatabaseTransaction(sql::TOSTRELDatabase& database) : database_(database) {
        database_.StartTransaction();
    }
    ~TDatabaseTransaction() {
        if (database_.InTransaction()) database_.Rollback();
    }
    TDatabaseTransaction(const TDatabaseTransaction&) = delete;
    TDatabaseTransaction& operator=(const TDatabaseTransaction&) = delete;
    void Commit() { database_.Commit(); }

private:
    sql::TOSTRELDatabase& database_;
};

Variant DayValue(std::int32_t day) {
    return Variant::FromDate(static_cast<double>(day));
}

}  // namespace

// Without an owner the database binds to the default session.
TTableItemStore::TTableItemStore(const std::string& folder)
    : database_(std::make_unique<sql::TOSTRELDatabase>(nullptr)),
      table_(std::make_unique<sql::TOSTRELTable>(nullptr)) {
    // The table finds its database by name, so the name is settled here before it is handed on to
    // the table.
    database_->SetDatabaseName(NextDatabaseName());
    database_->SetDirectory(folder);
    database_->Open();
    table_->SetDatabaseName(database_->DatabaseName());
    table_->SetTableName(kItemsTable);
}

TTableItemStore::~TTableItemStore() {
    // The table refers to the database, so it goes first.
    table_.reset();
    database_.reset();
}

void TTableItemStore::OpenTable() {
    table_->Open();
    // The pointers are fetched anew at each opening; CloseTable clears them, so none from an
    // earlier opening is used.
    id_ = &table_->FieldByName("Id");
    name_ = &table_->FieldByName("Name");
    category_ = &table_->FieldByName("Category");
    acquired_ = &table_->FieldByName("Acquired");
    price_ = &table_->FieldByName("Price");
    memo_ = &table_->FieldByName("Memo");
}

void TTableItemStore::CloseTable() {
    table_->Close();
    id_ = name_ = category_ = acquired_ = price_ = memo_ = nullptr;
}

// The component replaces a table of that name: the old one goes first, as the engine's side
// has its cursor overwrite it.
void TTableItemStore::Create(bool secondaryIndexes) {
    using namespace platform::db;
    CloseTable();
    if (table_->Exists()) table_->DeleteTable();
    TFieldDefs& fields = table_->FieldDefs();
    // The definitions belong to the table object, which outlives this call; without Clear a second
    // Create would add the fields again.
    fields.Clear();
    fields.Add("Id", ftInteger);
    fields.Add("Name", ftString, kNameSize);
    fields.Add("Category", ftString, kCategorySize);
    fields.Add("Acquired", ftDate);
    fields.Add("Price", ftCurrency);
    fields.Add("Memo", ftMemo);
    TIndexDefs& indexes = table_->IndexDefs();
    indexes.Clear();
    indexes.Add("", "Id", {ixPrimary, ixUnique});
    if (secondaryIndexes) {
        indexes.Add("ByName", "Name", {});
        indexes.Add("ByDate", "Acquired", {});
    }
    table_->CreateTable();
    OpenTable();
}

void TTableItemStore::AppendRow(const TItemRow& row) {
    table_->Append();
    id_->SetAsInteger(row.Id);
    name_->SetAsString(row.Name);
    category_->SetAsString(row.Category);
    acquired_->SetAsDateTime(static_cast<double>(row.AcquiredDay));
    price_->SetAsFloat(row.Price);
    memo_->SetAsString(row.Memo);
    table_->Post();
}

void TTableItemStore::Insert(std::span<const TItemRow> rows, int commitEvery) {
    for (std::span<const TItemRow> batch : Batches(rows, commitEvery)) {
        // Each batch has its own guard, so a failure takes back the current batch and leaves
        // earlier ones committed.
        TDatabaseTransaction transaction(*database_);
        for (const TItemRow& row : batch) AppendRow(row);
        transaction.Commit();
    }
}

TChecksum TTableItemStore::LookupIds(std::span<const std::int32_t> ids) {
    TChecksum sum;
    for (std::int32_t id : ids) {
        const Variant key[] = {Variant(id)};
        // A hit makes the found row current, so id_ and name_ then read from it; a miss adds
        // nothing.
        if (table_->FindKey(key)) sum.Add(id_->AsInteger(), name_->AsString());
    }
    return sum;
}

// Walks the rows that the present index, range and filter let through, and leaves the table at
// their end.
TChecksum TTableItemStore::ViewIdsAndNames() {
    TChecksum sum;
    for (table_->First(); !table_->Eof(); table_->Next())
        sum.Add(id_->AsInteger(), name_->AsString());
    return sum;
}

TChecksum TTableItemStore::FilteredIdsAndNames(const std::string& indexName,
                                               const std::string& filter) {
    table_->SetIndexName(indexName);
    table_->SetFilter(filter);
    table_->SetFiltered(true);
    const TChecksum sum = ViewIdsAndNames();
    // Switching the filter off is enough: its text stays behind without effect until the next call
    // replaces it.
    table_->SetFiltered(false);
    table_->SetIndexName("");
    return sum;
}

TChecksum TTableItemStore::ScanCategoryAbovePrice(std::string_view category, double minPrice) {
    return FilteredIdsAndNames(
        "", "Category = '" + std::string(category) + "' AND Price > " + std::to_string(minPrice));
}

// In name order, as a list of names would show them: the filter is then answered by the
// index the view walks.
TChecksum TTableItemStore::NamePrefix(std::string_view prefix) {
    return FilteredIdsAndNames("ByName", "Name = '" + std::string(prefix) + "*'");
}

// A range applies to the index in force, so ByDate is selected before the bounds are set;
// ClearRange undoes both.
void TTableItemStore::SetDateRange(std::int32_t fromDay, std::int32_t toDay) {
    table_->SetIndexName("ByDate");
    const Variant from[] = {DayValue(fromDay)};
    const Variant to[] = {DayValue(toDay)};
    table_->SetRange(from, to);
}

void TTableItemStore::ClearRange() {
    table_->CancelRange();
    table_->SetIndexName("");
}

TChecksum TTableItemStore::DateRange(std::int32_t fromDay, std::int32_t toDay) {
    SetDateRange(fromDay, toDay);
    const TChecksum sum = ViewIdsAndNames();
    ClearRange();
    return sum;
}

TChecksum TTableItemStore::RaiseEachPrice(std::int32_t fromDay, std::int32_t toDay) {
    SetDateRange(fromDay, toDay);
    TChecksum sum;
    // The date index orders this walk and only the price is changed, so Post leaves the row in its
    // place and Next goes on to the following one.
    for (table_->First(); !table_->Eof(); table_->Next()) {
        sum.Add(id_->AsInteger(), name_->AsString());
        table_->Edit();
        price_->SetAsFloat(RaisedPrice(price_->AsFloat()));
        table_->Post();
    }
    ClearRange();
    return sum;
}

TChecksum TTableItemStore::RaisePricesInDateRange(std::int32_t fromDay, std::int32_t toDay) {
    TDatabaseTransaction transaction(*database_);
    const TChecksum sum = RaiseEachPrice(fromDay, toDay);
    transaction.Commit();
    return sum;
}

TChecksum TTableItemStore::RaisePricesOneByOne(std::int32_t fromDay, std::int32_t toDay) {
    // There is no guard here: each Post stands on its own, unlike in RaisePricesInDateRange.
    return RaiseEachPrice(fromDay, toDay);
}

// Delete leaves the table on the record after the deleted one, the next one of the range.
TChecksum TTableItemStore::DeleteIdRange(std::int32_t fromId, std::int32_t toId) {
    TDatabaseTransaction transaction(*database_);
    const Variant from[] = {Variant(fromId)};
    const Variant to[] = {Variant(toId)};
    // The bounds are ids, so an index name set by an earlier call must have been reset by now.
    table_->SetRange(from, to);
    TChecksum sum;
    // A Next in this loop would skip rows: of ids 1, 2 and 3, deleting 1 lands on 2, and Next
    // would pass over it to 3.
    for (table_->First(); !table_->Eof();) {
        sum.Add(id_->AsInteger(), name_->AsString());
        table_->Delete();
    }
    table_->CancelRange();
    transaction.Commit();
    return sum;
}

// The table is closed, so the component builds the index through an exclusive cursor of its own.
TChecksum TTableItemStore::AddCategoryIndex() {
    CloseTable();
    table_->AddIndex("ByCategory", "Category", {});
    OpenTable();
    TChecksum sum;
    sum.Count = table_->RecordCount();
    return sum;
}

TChecksum TTableItemStore::AllPrices() {
    TChecksum sum;
    // Prices are compared as whole cents: 4.35 * 100 falls just below 435 in binary, and llround
    // brings it back to 435.
    for (table_->First(); !table_->Eof(); table_->Next())
        sum.Add(id_->AsInteger(), std::to_string(std::llround(price_->AsFloat() * 100)));
    return sum;
}

}  // namespace koralind::bench
