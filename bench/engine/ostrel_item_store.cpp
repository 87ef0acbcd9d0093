#include "ostrel_item_store.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/blob_buffer.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/engine_globals.h"
#include "engine/field_types.h"
#include "engine/table_definition_check.h"

namespace koralind::bench {
namespace {

using engine::TFieldDescriptor;
using engine::TIndexDefinition;

constexpr const char* kTable = "ITEMS";
constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kName = 2;
constexpr std::uint16_t kCategory = 3;
constexpr std::uint16_t kAcquired = 4;
constexpr std::uint16_t kPrice = 5;
constexpr std::uint16_t kMemo = 6;

TFieldDescriptor Field(std::uint16_t number, std::string name, std::uint8_t type,
                       std::uint8_t subType = engine::fldstNone, std::uint8_t size = 0) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = std::move(name);
    field.FieldType = type;
    field.SubType = subType;
    field.Size = size;
    return field;
}

TIndexDefinition Index(std::string name, std::uint16_t field, bool unique) {
    TIndexDefinition index;
    index.Name = std::move(name);
    index.FieldNumbers = {field};
    index.Unique = unique;
    return index;
}

engine::TTableDefinitionRequest ItemTable(bool secondaryIndexes) {
    engine::TTableDefinitionRequest definition;
    definition.Fields = {
        Field(kId, "Id", engine::fldInteger),
        Field(kName, "Name", engine::fldString, engine::fldstNone, kNameSize),
        Field(kCategory, "Category", engine::fldString, engine::fldstNone, kCategorySize),
        Field(kAcquired, "Acquired", engine::fldDate),
        Field(kPrice, "Price", engine::fldFloat, engine::fldstMoney),
        Field(kMemo, "Memo", engine::fldBlob, engine::fldstMemo),
    };
    definition.Indexes = {Index("", kId, true)};
    if (secondaryIndexes) {
        definition.Indexes.push_back(Index("ByName", kName, false));
        definition.Indexes.push_back(Index("ByDate", kAcquired, false));
    }
    definition.Overwrite = true;
    return definition;
}

// Commits on every path out; a failure rolls back.
class TTransaction {
public:
    explicit TTransaction(engine::TDataDirectory& directory) : directory_(directory) {
        directory_.StartTransaction();
    }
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
    cursor_.reset();
    engine::GetEngineSession()->CloseDirectory(directory_);
}

void TOstrelItemStore::OpenCursor(bool exclusive) {
    cursor_.reset();
    cursor_ = std::make_unique<engine::TDataCursor>(*directory_);
    cursor_->SetTableName(kTable);
    cursor_->SetExclusive(exclusive);
    cursor_->Open();
}

void TOstrelItemStore::Create(bool secondaryIndexes) {
    cursor_.reset();
    engine::TDataCursor creator(*directory_);
    creator.SetTableName(kTable);
    creator.SetExclusive(true);
    engine::TTableDefinitionRequest definition = ItemTable(secondaryIndexes);
    creator.CreateTable(definition);
    OpenCursor(false);
}

TOstrelItemStore::TRecord TOstrelItemStore::NewRecord() const {
    TRecord record(cursor_->GetRecordSize(), 0);
    cursor_->ClearRecord(record.data());
    return record;
}

void TOstrelItemStore::SetText(TRecord& record, std::uint16_t field, std::string_view text,
                               int size) {
    std::string value(text);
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
    cursor_->GetField(kPrice, record.data(), isNull, reinterpret_cast<std::uint8_t*>(&value));
    return value;
}

void TOstrelItemStore::WriteRow(const TItemRow& row) {
    TRecord record = NewRecord();
    SetInt(record, kId, row.Id);
    SetText(record, kName, row.Name, kNameSize);
    SetText(record, kCategory, row.Category, kCategorySize);
    SetInt(record, kAcquired, row.AcquiredDay + engine::kDateDelta);
    std::uint8_t price[8];
    std::memcpy(price, &row.Price, sizeof price);
    cursor_->SetField(kPrice, record.data(), false, price);
    cursor_->OpenBlob(kMemo, record.data(), true, true, engine::TBlobBuffer::kOpenForWriting);
    cursor_->WriteBlob(kMemo, record.data(), true, static_cast<std::int32_t>(row.Memo.size()),
                       row.Memo.data(), 0);
    cursor_->InsertRecord(record.data(), false);
}

void TOstrelItemStore::Insert(std::span<const TItemRow> rows, int commitEvery) {
    const std::size_t batch = commitEvery > 0 ? static_cast<std::size_t>(commitEvery) : rows.size();
    for (std::size_t start = 0; start < rows.size(); start += batch) {
        TTransaction transaction(*directory_);
        for (const TItemRow& row : rows.subspan(start, std::min(batch, rows.size() - start)))
            WriteRow(row);
        transaction.Commit();
    }
}

TChecksum TOstrelItemStore::LookupIds(std::span<const std::int32_t> ids) {
    TRecord key = NewRecord();
    TRecord found = NewRecord();
    TChecksum sum;
    for (std::int32_t id : ids) {
        SetInt(key, kId, id);
        if (cursor_->FindKey(false, key.data(), 1, false, 0, found.data()))
            sum.Add(Int(found, kId), Text(found, kName));
    }
    return sum;
}

TChecksum TOstrelItemStore::WalkIdsAndNames(TRecord& record) {
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0) sum.Add(Int(record, kId), Text(record, kName));
    return sum;
}

TChecksum TOstrelItemStore::FilteredIdsAndNames(const std::string& condition) {
    engine::TFilter* filter = cursor_->AddFilter(nullptr, condition, false, false, false, false,
                                                 nullptr, false, nullptr);
    cursor_->ActivateFilter(filter);
    TRecord record = NewRecord();
    const TChecksum sum = WalkIdsAndNames(record);
    cursor_->DropFilter(filter);
    return sum;
}

TChecksum TOstrelItemStore::ScanCategoryAbovePrice(std::string_view category, double minPrice) {
    return FilteredIdsAndNames("Category = '" + std::string(category) + "' AND Price > " +
                               std::to_string(minPrice));
}

TChecksum TOstrelItemStore::NamePrefix(std::string_view prefix) {
    return FilteredIdsAndNames("Name = '" + std::string(prefix) + "*'");
}

void TOstrelItemStore::SetDateRange(std::int32_t fromDay, std::int32_t toDay) {
    cursor_->SetIndexName("ByDate");
    TRecord from = NewRecord();
    TRecord to = NewRecord();
    SetInt(from, kAcquired, fromDay + engine::kDateDelta);
    SetInt(to, kAcquired, toDay + engine::kDateDelta);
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

TChecksum TOstrelItemStore::RaisePricesInDateRange(std::int32_t fromDay, std::int32_t toDay) {
    TTransaction transaction(*directory_);
    SetDateRange(fromDay, toDay);
    TRecord record = NewRecord();
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0) {
        sum.Add(Int(record, kId), Text(record, kName));
        const double raised = RaisedPrice(Price(record));
        std::uint8_t price[8];
        std::memcpy(price, &raised, sizeof price);
        cursor_->SetField(kPrice, record.data(), false, price);
        cursor_->ModifyRecord(record.data(), true, false);
    }
    cursor_->CancelRange();
    cursor_->SetIndexName("");
    transaction.Commit();
    return sum;
}

TChecksum TOstrelItemStore::DeleteIdRange(std::int32_t fromId, std::int32_t toId) {
    TTransaction transaction(*directory_);
    TRecord from = NewRecord();
    TRecord to = NewRecord();
    SetInt(from, kId, fromId);
    SetInt(to, kId, toId);
    cursor_->SetRange(false, from.data(), 1, to.data(), 1);
    TRecord record = NewRecord();
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0) {
        sum.Add(Int(record, kId), Text(record, kName));
        cursor_->DeleteRecord(record.data(), false);
    }
    cursor_->CancelRange();
    transaction.Commit();
    return sum;
}

TChecksum TOstrelItemStore::AddCategoryIndex() {
    OpenCursor(true);
    TIndexDefinition index = Index("ByCategory", kCategory, false);
    cursor_->AddIndex(index);
    TChecksum sum;
    sum.Count = cursor_->GetRecordCount();
    OpenCursor(false);
    return sum;
}

TChecksum TOstrelItemStore::AllPrices() {
    TRecord record = NewRecord();
    TChecksum sum;
    cursor_->First();
    while (cursor_->Next(record.data()) == 0)
        sum.Add(Int(record, kId), std::to_string(std::llround(Price(record) * 100)));
    return sum;
}

}  // namespace koralind::bench
