#include "dataset_fixture.h"

#include <cstring>
#include <stdexcept>

#include "engine/byte_order.h"
#include "engine/data_directory.h"
#include "engine/data_table.h"
#include "engine/engine_error.h"
#include "engine/index_tree.h"
#include "engine/key_encoding.h"
#include "engine/record_layout.h"
#include "engine/table_definition.h"
#include "sql/session.h"
#include "sql/session_list.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace engine;

TIndexDefinition Definition(const IndexSpec& spec, const std::vector<TFieldDescriptor>& fields) {
    TIndexDefinition definition;
    definition.Name = spec.Name;
    definition.Unique = spec.Unique;
    definition.CaseInsensitive = spec.CaseInsensitive;
    definition.FieldNumbers = spec.Fields;
    int length = spec.Unique ? 0 : kLogicalIdKeySize;
    for (std::uint16_t number : spec.Fields) length += fields[number - 1].StoredSize + 1;
    definition.KeyLength = static_cast<std::uint16_t>(length);
    return definition;
}

std::vector<std::uint8_t> KeyOf(const TDataTable& table, const TIndexDescriptor& index, int slot,
                                const std::uint8_t* record) {
    std::vector<std::uint8_t> key(index.KeyLength, 0);
    const std::int32_t id = GetI32({record, kFirstFieldOffset}, kRecordIdOffset);
    if (slot == kSysDeletedIndex) {
        key[0] = record[kRecordStatusOffset];
        IntegerToKey(id, {key.data() + 1, 4});
        return key;
    }
    const auto fields = table.TableFields();
    std::size_t at = 0;
    for (int i = 0; i < index.FieldCount; ++i) {
        const TFieldDescriptor& field = fields[index.FieldNumbers[i] - 1];
        const bool autoInc = IsAutoIncField(field);
        key[at] = autoInc ? kValueFlag : record[field.Offset];
        const std::uint8_t* value = autoInc ? record + kRecordIdOffset : record + field.Offset + 1;
        ValueToKey(field, {value, field.StoredSize}, {key.data() + at, field.StoredSize + 1u},
                   table.SortID(), table.LanguageID(), false, index.CaseInsensitive);
        at += field.StoredSize + 1u;
    }
    if (!index.Unique) IntegerToKey(id, {key.data() + key.size() - 4, 4});
    return key;
}

void InsertKey(TDataTable& table, int slot, const std::uint8_t* record, std::int32_t number) {
    TIndexFile& file = table.IndexFile();
    const std::vector<std::uint8_t> key = KeyOf(table, file.Descriptor(slot), slot, record);
    TIndexTree tree(file, nullptr, slot);
    tree.Insert(key.data(), number);
}

void PutValue(std::vector<std::uint8_t>& record, const TFieldDescriptor& field,
              const StoredValue& value) {
    if (std::holds_alternative<std::monostate>(value) || !HasRecordPlace(field)) return;
    std::uint8_t* slot = record.data() + field.Offset + 1;
    const std::span<std::uint8_t> bytes(slot, field.StoredSize);
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (field.FieldType == fldString) {
            PutStringValue(record, field, *text);
            return;
        }
        std::memcpy(slot, text->data(), std::min<std::size_t>(text->size(), field.StoredSize));
    } else if (const auto* real = std::get_if<double>(&value)) {
        PutF64(bytes, 0, *real);
    } else {
        const std::int64_t number = std::get<std::int64_t>(value);
        switch (field.StoredSize) {
            case 2:
                PutI16(bytes, 0, static_cast<std::int16_t>(number));
                break;
            case 4:
                PutI32(bytes, 0, static_cast<std::int32_t>(number));
                break;
            default:
                PutI64(bytes, 0, number);
                break;
        }
    }
    record[field.Offset] = kValueFlag;
}

}  // namespace

TFieldDescriptor Field(const std::string& name, std::uint8_t type, std::uint8_t size,
                       std::uint8_t subType) {
    TFieldDescriptor field;
    field.FieldName = name;
    field.FieldType = type;
    field.SubType = subType;
    if (type == fldBCD) {
        field.Decimals = size;
    } else {
        field.Size = size;
    }
    SetStoredSize(field);
    return field;
}

TDataCursor* TestTable::CreateHandle() {
    auto cursor = std::make_unique<TDataCursor>(*DBHandle());
    cursor->SetTableName(TableName);
    cursor->SetReadOnly(ReadOnly);
    cursor->Open();
    if (!IndexName.empty()) cursor->SetIndexName(IndexName);
    return cursor.release();
}

DataSetTest::DataSetTest() {
    database_ = new TOSTRELDatabase(&Session());
    database_->SetDatabaseName("Test");
    database_->SetDirectory(folder_.Path());
    Session().SetLockRetryCount(0);
    Session().SetLockWaitTime(0);
}

DataSetTest::~DataSetTest() {
    FreeSessions();
}

void DataSetTest::CreateTable(const std::string& name, const TableSpec& spec) {
    TTableDefinition definition;
    definition.Data.Fields = spec.Fields;
    for (std::size_t i = 0; i < definition.Data.Fields.size(); ++i) {
        definition.Data.Fields[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    }
    AssignFieldOffsets(definition.Data.Fields);
    definition.Data.BlobBlockSize = 512;
    if (spec.Primary) definition.PrimaryIndex = Definition(*spec.Primary, definition.Data.Fields);
    for (const IndexSpec& index : spec.Secondaries) {
        definition.SecondaryIndexes.push_back(Definition(index, definition.Data.Fields));
    }
    database_->Open();
    int result = 0;
    TDataDirectory& directory = *database_->Handle();
    TDataTable* table = directory.CreateTable(name, false, false, definition, result);
    if (result != 0 || table == nullptr) throw std::runtime_error("table not created");
    directory.CloseTable(table, false);
}

std::int32_t DataSetTest::AddRecord(const std::string& name,
                                    const std::vector<StoredValue>& values) {
    database_->Open();
    TDataDirectory& directory = *database_->Handle();
    TTableOpenRequest request;
    int result = 0;
    TDataTable* table = directory.OpenTable(name, request, result);
    if (result != 0 || table == nullptr) throw std::runtime_error("table not opened");
    std::int32_t number = 0;
    {
        TableWriteScope write(*table);
        TDataFile& file = table->DataFile();
        std::vector<std::uint8_t> image(file.RecordSize(), 0);
        for (std::size_t i = 0; i < values.size() && i < file.FieldCount(); ++i) {
            PutValue(image, file.GetFieldDescriptor(static_cast<std::uint16_t>(i + 1)), values[i]);
        }
        number = file.NextRecord();
        TRecord* record = nullptr;
        file.GetRecord(nullptr, number, record, true, false, false);
        record->Clear(true);
        record->CopyFields(image.data());
        const std::vector<std::uint8_t> stored(record->Buffer(),
                                               record->Buffer() + file.RecordSize());
        file.ReleaseRecord(record);
        TIndexFile& index = table->IndexFile();
        if (table->HasPrimaryIndex()) InsertKey(*table, kPrimaryIndex, stored.data(), number);
        for (int slot = 1; slot <= index.SecondaryCount(); ++slot) {
            InsertKey(*table, slot, stored.data(), number);
        }
        InsertKey(*table, kSysDeletedIndex, stored.data(), number);
        index.IncrementRecordCount();
        table->WriteBuffers(false, true, true);
    }
    directory.CloseTable(table, false);
    return number;
}

std::unique_ptr<TestTable> DataSetTest::MakeTable(const std::string& name,
                                                  const std::string& indexName) {
    auto table = std::make_unique<TestTable>(nullptr);
    table->SetDatabaseName("Test");
    table->TableName = name;
    table->IndexName = indexName;
    return table;
}

void DataSetTest::CreatePeople() {
    CreateTable("People",
                {{Field("ID", fldInteger), Field("Name", fldString, 20), Field("Born", fldDate)},
                 IndexSpec{"", {1}},
                 {IndexSpec{"ByName", {2}, false}}});
    const char* names[] = {"Anna", "Bernd", "carla", "Dora", "Emil"};
    for (int i = 0; i < 5; ++i) {
        AddRecord("People", {std::int64_t{i + 1}, std::string(names[i]),
                             std::int64_t{kDateDelta + 30000 + i}});
    }
}

std::vector<int> Ids(platform::db::TDataSet& dataSet, const std::string& field) {
    std::vector<int> ids;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        ids.push_back(dataSet.FieldByName(field).AsInteger());
    }
    return ids;
}

std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::db::EDatabaseError& error) {
        return error.what();
    }
    return {};
}

int EngineCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

}  // namespace koralind::sql::dataset_test
