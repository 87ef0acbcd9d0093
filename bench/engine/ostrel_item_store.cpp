/*
 * Works the items table straight through an engine cursor: rows are built field by field in raw
 * record buffers, and the reading operations fold the rows they meet into a checksum. The
 * constructor opens only the directory, so Create must run before the other operations, which use
 * the cursor it opens. Index, range and filter are state of that one cursor; an operation that
 * sets them undoes them before it returns, because the next one starts from whatever is left.
 */
#include "ostrel_item_store.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/blob/blob_buffer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "item_table.h"

namespace koralind::bench {
namespace {

// Commits on every path out; a failure rolls back.
class TTransaction {
public:
    explicit TTransaction(engine::TDataDirectory& directory) : directory_(directory) {
        directory_.StartTransaction();
    }
    // Rolls back when Commit was not reached, as when an exception leaves the block; the
    // InTransaction test spares a transaction already ended.
    ~TTransaction() {
        if (directory_.InTransaction()) directory_.Rollback();
    }
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit() { directory_.Commit(true); }

private:
    engine::TDataDirectory& directory_;
};

}  // namespace

TOstrelItemStore::TOstrelItemStore(const std::string& folder) {
    engine::InitializeEngine();
    directory_ = engine::GetEngineSession()->OpenDirectory("bench", folder);
}

TOstrelItemStore::~TOstrelItemStore() {
    // The cursor was built on the directory, so it has to go before the directory is closed.
    cursor_.reset();
    engine::GetEngineSession()->CloseDirectory(directory_);
}

void TOstrelItemStore::OpenCursor(bool exclusive) {
    // Dropping the old cursor first matters for an exclusive open: otherwise this store's own
    // cursor would still hold the table.
    cursor_.reset();
    cursor_ = std::make_unique<engine::TDataCursor>(*directory_);
    cursor_->SetTableName(kItemsTable);
    cursor_->SetExclusive(exclusive);
    cursor_->Open();
}

void TOstrelItemStore::Create(bool secondaryIndexes) {
    cursor_.reset();
    CreateItemTable(*directory_, secondaryIndexes);
    OpenCursor(false);
}

TOstrelItemStore::TRecord TOstrelItemStore::NewRecord() const {
    // The buffer's length comes from the cursor, so one must be open.
    TRecord record(cursor_->GetRecordSize(), 0);
    cursor_->ClearRecord(record.data());
    return record;
}

void TOstrelItemStore::SetText(TRecord& record, std::uint16_t field, std::string_view text,
                               int size) {
    std::string value(text);
    // SetField gets a pointer and no length, so short text is padded with zeros to size + 1 bytes:
    // "ab" with size 4 becomes two letters and three zeros.
    value.resize(static_cast<std::size_t>(size) + 1, '\0');
    cursor_->SetField(field, record.data(), false,
                      reinterpret_cast<const std::uint8_t*>(value.data()));
}

void TOstrelItemStore::SetInt(TRecord& record, std::uint16_t field, std::int32_t value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    cursor_->SetField(field, record.data(), false, bytes);
}

std::string TOstrelItemStore::Text(const TRecord& record, std::uint16_t field) const {
    char value[kNameSize + 2] = {};
    bool isNull = false;
    cursor_->GetField(field, record.data(), isNull, reinterpret_cast<std::uint8_t*>(value));
    return isNull ? std::string() : std::string(value);
}

std::int32_t TOstrelItemStore::Int(const TRecord& record, std::uint16_t field) const {
    std::int32_t value = 0;
    bool isNull = false;
    cursor_->GetField(field, record.data(), isNull, reinterpret_cast<std::uint8_t*>(&value));
    return value;
}

double TOstrelItemStore::Price(const TRecord& record) const {
    double value = 0;
    bool isNull = false;
    cursor_->GetField(kPriceField, record.data(), isNull, reinterpret_cast<std::uint8_t*>(&value));
    return value;
}

void TOstrelItemStore::WriteRow(const TItemRow& row) {
    TRecord record = NewRecord();
    SetInt(record, kIdField, row.Id);
    SetText(record, kNameField, row.Name, kNameSize);
    SetText(record, kCategoryField, row.Category, kCategorySize);
    // Day numbers are shifted by kDateDelta on the way into the record; SetDateRange applies the
    // same shift, or its bounds would miss the stored values.
    SetInt(record, kAcquiredField, row.AcquiredDay + engine::kDateDelta);
    std::uint8_t price[8];
    std::memcpy(price, &row.Price, sizeof price);
    cursor_->SetField(kPriceField, record.data(), false, price);
    // The memo is written against the record buffer before InsertRecord, so the row goes in with
    // its memo already attached.
    cursor_->OpenBlob(kMemoField, record.data(), true, true, engine::TBlobBuffer::kOpenForWriting);
    cursor_->WriteBlob(kMemoField, record.data(), true, static_cast<std::int32_t>(row.Memo.size()),
                       row.Memo.data(), 0);
    cursor_->InsertRecord(record.data(), false);
}

void TOstrelItemStore::Insert(std::span<const TItemRow> rows, int commitEvery) {
    for (std::span<const TItemRow> batch : Batches(rows, commitEvery)) {
        // One guard per batch: a failure undoes the batch in hand, while earlier batches stay
        // committed.
        TTransaction transaction(*directory_);
        for (const TItemRow& row : batch) WriteRow(row);
        transaction.Commit();
    }
}

TChecksum TOstrelItemStore::LookupIds(std::span<const std::int32_t> ids) {
    // Only the id changes between searches, so one key buffer serves them all. An id that is not
    // found adds nothing.
    TRecord key = NewRecord();
    TRecord found = NewRecord();
    TChecksum sum;
    for (std::int32_t id : ids) {
        SetInt(key, kIdField, id);
        if (cursor_->FindKey(false, key.data(), 1, false, 0, found.data()))
            sum.Add(Int(found, kIdField), Text(found, kNameField));
    }
    return sum;
}

// Visits what the cursor's current index, range and filter let through. Next overwrites the
// caller's buffer with each row and ends the loop with a non-zero result.
TChecksum TOstrelItemStore::WalkIdsAndNames(TRecord& record) {
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0)
        sum.Add(Int(record, kIdField), Text(record, kNameField));
    return sum;
}

TChecksum TOstrelItemStore::FilteredIdsAndNames(const std::string& indexName,
                                                const std::string& condition) {
    cursor_->SetIndexName(indexName);
    engine::TFilter* filter = cursor_->AddFilter({.Text = condition});
    cursor_->ActivateFilter(filter);
    TRecord record = NewRecord();
    const TChecksum sum = WalkIdsAndNames(record);
    // Left in place, the filter and index would still shape later walks, and searches by id would
    // run on the wrong index.
    cursor_->DropFilter(filter);
    cursor_->SetIndexName("");
    return sum;
}

TChecksum TOstrelItemStore::ScanCategoryAbovePrice(std::string_view category, double minPrice) {
    // to_string writes six decimals: "Coins" and 12.5 give Category = 'Coins' AND Price >
    // 12.500000.
    return FilteredIdsAndNames(
        "", "Category = '" + std::string(category) + "' AND Price > " + std::to_string(minPrice));
}

TChecksum TOstrelItemStore::NamePrefix(std::string_view prefix) {
    return FilteredIdsAndNames("ByName", "Name = '" + std::string(prefix) + "*'");
}

// Leaves both the ByDate index and the range set on the cursor; the caller must cancel the range
// and reset the index name when done.
void TOstrelItemStore::SetDateRange(std::int32_t fromDay, std::int32_t toDay) {
    cursor_->SetIndexName("ByDate");
    TRecord from = NewRecord();
    TRecord to = NewRecord();
    SetInt(from, kAcquiredField, fromDay + engine::kDateDelta);
    SetInt(to, kAcquiredField, toDay + engine::kDateDelta);
    cursor_->SetRange(false, from.data(), 1, to.data(), 1);
}

TChecksum TOstrelItemStore::DateRange(std::int32_t fromDay, std::int32_t toDay) {
    SetDateRange(fromDay, toDay);
    TRecord record = NewRecord();
    const TChecksum sum = WalkIdsAndNames(record);
    cursor_->CancelRange();
    cursor_->SetIndexName("");
    return sum;
}

TChecksum TOstrelItemStore::RaiseEachPrice(std::int32_t fromDay, std::int32_t toDay,
                                           bool lockFirst) {
    SetDateRange(fromDay, toDay);
    TRecord record = NewRecord();
    TChecksum sum;
    cursor_->First();
    // Only the price changes while the walk follows the date index, so a rewritten record keeps
    // its place and is not met again.
    while (cursor_->Next(record.data()) == 0) {
        sum.Add(Int(record, kIdField), Text(record, kNameField));
        // Reads the record again into the same buffer as it locks it, so the new price is worked
        // out from the locked copy and not from the one Next returned.
        if (lockFirst) cursor_->GetCurrentRecord(record.data(), true);
        const double raised = RaisedPrice(Price(record));
        std::uint8_t price[8];
        std::memcpy(price, &raised, sizeof price);
        cursor_->SetField(kPriceField, record.data(), false, price);
        cursor_->ModifyRecord(record.data(), true, false);
    }
    cursor_->CancelRange();
    cursor_->SetIndexName("");
    return sum;
}

TChecksum TOstrelItemStore::RaisePricesInDateRange(std::int32_t fromDay, std::int32_t toDay) {
    TTransaction transaction(*directory_);
    const TChecksum sum = RaiseEachPrice(fromDay, toDay, false);
    transaction.Commit();
    return sum;
}

TChecksum TOstrelItemStore::RaisePricesOneByOne(std::int32_t fromDay, std::int32_t toDay) {
    return RaiseEachPrice(fromDay, toDay, true);
}

TChecksum TOstrelItemStore::DeleteIdRange(std::int32_t fromId, std::int32_t toId) {
    TTransaction transaction(*directory_);
    TRecord from = NewRecord();
    TRecord to = NewRecord();
    SetInt(from, kIdField, fromId);
    SetInt(to, kIdField, toId);
    // No index is chosen here: the bounds carry only the id, so the range counts on earlier calls
    // having reset the index name.
    cursor_->SetRange(false, from.data(), 1, to.data(), 1);
    TRecord record = NewRecord();
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0) {
        sum.Add(Int(record, kIdField), Text(record, kNameField));
        cursor_->DeleteRecord(record.data(), false);
    }
    cursor_->CancelRange();
    transaction.Commit();
    return sum;
}

TChecksum TOstrelItemStore::AddCategoryIndex() {
    // The index is added through an exclusive cursor; the second OpenCursor puts a shared one back
    // for later calls.
    OpenCursor(true);
    engine::TIndexDefinition index = CategoryIndexDefinition();
    cursor_->AddIndex(index);
    TChecksum sum;
    sum.Count = cursor_->GetRecordCount();
    OpenCursor(false);
    return sum;
}

// Prices enter the sum as whole cents, so tiny binary differences do not show: 19.99 * 100 comes
// to slightly under 1999, and llround makes it 1999.
TChecksum TOstrelItemStore::AllPrices() {
    TRecord record = NewRecord();
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0)
        sum.Add(Int(record, kIdField), std::to_string(std::llround(Price(record) * 100)));
    return sum;
}

}  // namespace koralind::bench
