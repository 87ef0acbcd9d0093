/*
 * Turns lists of C++ values into stored records and index keys, then hands out datasets that read
 * them back through the database component named "Test". A table must exist before AddRecord can
 * open it; both CreateTable and AddRecord close the table again when they succeed. AddRecord lays
 * the values out with PutValue and then adds the keys itself, index by index. MakeTable only
 * configures a TestTable, whose cursor comes from CreateHandle on the shared database handle. The
 * free functions at the end reduce a pass over a dataset or a thrown error to a plain value that a
 * test can compare.
 */
#include "dataset_fixture.h"

#include <cstring>
#include <stdexcept>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "engine/table/table_definition.h"
#include "record_keys.h"
#include "sql/session.h"
#include "sql/session_list.h"

namespace koralind::sql::dataset_test {
namespace {

using namespace engine;

void PutValue(std::vector<std::uint8_t>& record, const TFieldDescriptor& field,
              const StoredValue& value) {
    // The image starts zeroed, so returning here leaves the flag byte at Offset 0, which is how a
    // null is stored.
    if (std::holds_alternative<std::monostate>(value) || !HasRecordPlace(field)) return;
    std::uint8_t* slot = record.data() + field.Offset + 1;
    const std::span<std::uint8_t> bytes(slot, field.StoredSize);
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (field.FieldType == fldString) {
            PutStringValue(record, field, *text);
            return;
        }
        // Longer text is cut at the stored size, and shorter text keeps the image's zeros behind
        // it.
        std::memcpy(slot, text->data(), std::min<std::size_t>(text->size(), field.StoredSize));
    } else if (const auto* real = std::get_if<double>(&value)) {
        PutF64(bytes, 0, *real);
    } else {
        const std::int64_t number = std::get<std::int64_t>(value);
        // Narrowing keeps the low bits, so 65535 in a two-byte field is stored as FF FF.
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
    // For a BCD field the size argument gives the decimals: Field("Amount", fldBCD, 2) holds two.
    if (type == fldBCD) {
        field.Decimals = size;
    } else {
        field.Size = size;
    }
    SetStoredSize(field);
    return field;
}

// The unique_ptr frees the cursor if Open or SetIndexName throws; release then passes ownership to
// the caller. The index is chosen once the table is open, and an empty IndexName keeps the order
// the cursor opens with.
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
    // With no retries and no waiting, a lock conflict shows at once instead of stalling the test.
    Session().SetLockRetryCount(0);
    Session().SetLockWaitTime(0);
}

// The body runs before folder_ is destroyed, so the sessions are freed while the scratch folder
// still exists.
DataSetTest::~DataSetTest() {
    FreeSessions();
}

void DataSetTest::CreateTable(const std::string& name, const TableLayout& layout) {
    TableLayout numbered = layout;
    // Numbers start at 1, and the index layouts name fields by them: {2} is the second field.
    for (std::size_t i = 0; i < numbered.Fields.size(); ++i)
        numbered.Fields[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    TTableDefinition definition = test::MakeTableDefinition(numbered);
    definition.Data.BlobBlockSize = 512;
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
        // Values are matched by position. Fields beyond the list stay null, and surplus values are
        // ignored.
        for (std::size_t i = 0; i < values.size() && i < file.FieldCount(); ++i) {
            PutValue(image, file.GetFieldDescriptor(static_cast<std::uint16_t>(i + 1)), values[i]);
        }
        number = file.NextRecord();
        TRecord* record = nullptr;
        file.GetRecord(nullptr, number, record, true, false, false);
        record->Clear(true);
        record->CopyFields(image.data());
        // The keys are built from the record's own buffer after CopyFields, not from image, and
        // the copy outlives the release of the record.
        const std::vector<std::uint8_t> stored(record->Buffer(),
                                               record->Buffer() + file.RecordSize());
        file.ReleaseRecord(record);
        TIndexFile& index = table->IndexFile();
        if (table->HasPrimaryIndex())
            test::InsertRecordKey(*table, kPrimaryIndex, stored.data(), number);
        for (int slot = 1; slot <= index.SecondaryCount(); ++slot) {
            test::InsertRecordKey(*table, slot, stored.data(), number);
        }
        test::InsertRecordKey(*table, kSysDeletedIndex, stored.data(), number);
        index.IncrementRecordCount();
        // Still inside the write scope, which ends with this block, before the table is closed.
        table->WriteBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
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
                 IndexLayout{"", {1}},
                 {IndexLayout{"ByName", {2}, false}}});
    // The lower-case "carla" makes the two orders differ: the case-sensitive ByName puts it after
    // Emil, while by ID it comes third.
    const char* names[] = {"Anna", "Bernd", "carla", "Dora", "Emil"};
    for (int i = 0; i < 5; ++i) {
        AddRecord("People", {std::int64_t{i + 1}, std::string(names[i]),
                             std::int64_t{kDateDelta + 30000 + i}});
    }
}

// Moves the dataset: afterwards it stands at the end, with the last record current.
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

// Only engine errors are turned into a code; any other exception passes through and fails the
// test.
int EngineCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

}  // namespace koralind::sql::dataset_test
