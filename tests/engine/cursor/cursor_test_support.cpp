/*
 * Builds and edits table contents for tests beneath the cursor, working on the data file and the
 * index trees directly. Adding a record turns the values into a record image, stores it and
 * derives its keys from the stored bytes; deleting works out the same keys from those bytes again
 * to remove them. The calls by table name open the table, hand over to the overload for an open
 * table and close it again. Both kinds of change run inside a TableWriteScope and end by writing
 * the buffers with both headers forced.
 */
#include "tests/engine/cursor/cursor_test_support.h"

#include <cstring>
#include <stdexcept>

#include "engine/base/byte_order.h"
#include "engine/format/field_types.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree.h"
#include "record_keys.h"

namespace koralind::engine::cursor_testing {
namespace {

TFieldDescriptor MakeField(std::uint16_t number, const std::string& name, std::uint8_t type,
                           std::uint8_t size) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = name;
    field.FieldType = type;
    field.Size = size;
    SetStoredSize(field);
    return field;
}

// Rebuilds the key from the record's bytes, so these must still be the ones the key was inserted
// with; a changed key field or status byte could give another key.
void DeleteKey(TDataTable& table, int slot, const std::uint8_t* record) {
    TIndexFile& file = table.IndexFile();
    const std::vector<std::uint8_t> key =
        test::RecordKey(table, file.Descriptor(slot), slot, record);
    TIndexTree tree(file, nullptr, slot);
    tree.Delete(key.data());
}

TDataTable* OpenShared(TDataDirectory& directory, const std::string& name, bool inMemory) {
    TTableOpenRequest request;
    request.InMemory = inMemory;
    int result = 0;
    TDataTable* table = directory.OpenTable(name, request, result);
    if (result != 0 || table == nullptr) throw std::runtime_error("table not opened");
    return table;
}

}  // namespace

TFieldDescriptor IntegerField(std::uint16_t number, const std::string& name) {
    return MakeField(number, name, fldInteger, 0);
}

TFieldDescriptor StringField(std::uint16_t number, const std::string& name, std::uint8_t size) {
    return MakeField(number, name, fldString, size);
}

TFieldDescriptor AutoIncField(std::uint16_t number, const std::string& name) {
    TFieldDescriptor field = MakeField(number, name, fldInteger, 0);
    field.SubType = fldstAutoInc;
    return field;
}

// folder_ can be set from scratch_ in the initializer list only because scratch_ is declared
// before it. The scratch folder is made for in-memory tables too, which then leave it unused.
CursorTables::CursorTables(bool inMemory)
    : inMemory_(inMemory), folder_(scratch_.emplace().Path()) {
    session_.LockRetryCount = 0;
    session_.LockWaitTime = 0;
    directory_ =
        inMemory ? session_.OpenDirectory("MEMORY", "") : session_.OpenDirectory("cursor", folder_);
}

CursorTables::CursorTables(const std::string& folder) : inMemory_(false), folder_(folder) {
    session_.LockRetryCount = 0;
    session_.LockWaitTime = 0;
    directory_ = session_.OpenDirectory("cursor", folder_);
}

CursorTables::~CursorTables() {
    session_.CloseDirectory(directory_);
}

void CursorTables::Create(const std::string& name, const TableLayout& layout) {
    TTableDefinition definition = test::MakeTableDefinition(layout);
    int result = 0;
    TDataTable* table = directory_->CreateTable(name, inMemory_, false, definition, result);
    if (result != 0 || table == nullptr) throw std::runtime_error("table not created");
    directory_->CloseTable(table, false);
}

std::int32_t CursorTables::Add(const std::string& name, const std::vector<TestValue>& values) {
    TDataTable* table = OpenShared(*directory_, name, inMemory_);
    const std::int32_t number = Add(*table, values);
    directory_->CloseTable(table, false);
    return number;
}

std::int32_t CursorTables::Add(TDataTable& table, const std::vector<TestValue>& values) {
    TableWriteScope write(table);
    TDataFile& file = table.DataFile();
    const std::vector<std::uint8_t> image = MakeRecord(file, values);
    const std::int32_t number = file.NextRecord();
    TRecord* record = nullptr;
    file.GetRecord(nullptr, number, record, true, false, false);
    record->Clear(true);
    record->CopyFields(image.data());
    // The copy is taken after CopyFields and before the record is released, so the keys come from
    // the stored form rather than from the image passed in.
    const std::vector<std::uint8_t> stored(record->Buffer(), record->Buffer() + file.RecordSize());
    file.ReleaseRecord(record);
    TIndexFile& index = table.IndexFile();
    // The primary index is optional, secondaries use slots 1 to SecondaryCount(), and the "Sys
    // Deleted" index gets its key in either case.
    if (table.HasPrimaryIndex()) test::InsertRecordKey(table, kPrimaryIndex, stored.data(), number);
    for (int slot = 1; slot <= index.SecondaryCount(); ++slot)
        test::InsertRecordKey(table, slot, stored.data(), number);
    test::InsertRecordKey(table, kSysDeletedIndex, stored.data(), number);
    index.IncrementRecordCount();
    table.WriteBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    return number;
}

void CursorTables::Delete(const std::string& name, std::int32_t number) {
    TDataTable* table = OpenShared(*directory_, name, inMemory_);
    Delete(*table, number);
    directory_->CloseTable(table, false);
}

void CursorTables::Delete(TDataTable& table, std::int32_t number) {
    TableWriteScope write(table);
    TDataFile& file = table.DataFile();
    TRecord* record = nullptr;
    file.GetRecord(nullptr, number, record, true, false, false);
    std::vector<std::uint8_t> stored(record->Buffer(), record->Buffer() + file.RecordSize());
    TIndexFile& index = table.IndexFile();
    // The keys have to go while the copy still holds the old status, because DeleteKey works them
    // out from its bytes.
    if (table.HasPrimaryIndex()) DeleteKey(table, kPrimaryIndex, stored.data());
    for (int slot = 1; slot <= index.SecondaryCount(); ++slot)
        DeleteKey(table, slot, stored.data());
    DeleteKey(table, kSysDeletedIndex, stored.data());
    // Only the copy changes here, so that the new "Sys Deleted" key is built with the deleted
    // status under the same record number.
    stored[kRecordStatusOffset] = kRecordDeleted;
    test::InsertRecordKey(table, kSysDeletedIndex, stored.data(), number);
    file.DeleteRecord(*record);
    record->SetModified(true);
    file.ReleaseRecord(record);
    index.DecrementRecordCount();
    table.WriteBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
}

std::vector<std::uint8_t> MakeRecord(const TDataFile& file, const std::vector<TestValue>& values) {
    std::vector<std::uint8_t> record(file.RecordSize(), 0);
    // values[i] belongs to field number i + 1. Surplus values are ignored, and a missing or null
    // value leaves its field all zeros, without the value flag.
    for (std::size_t i = 0; i < values.size() && i < file.FieldCount(); ++i) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(static_cast<std::uint16_t>(i + 1));
        if (!HasRecordPlace(field)) continue;
        if (const auto* number = std::get_if<std::int32_t>(&values[i])) {
            record[field.Offset] = kValueFlag;
            PutI32(record, field.Offset + 1u, *number);
        } else if (const auto* text = std::get_if<std::string>(&values[i])) {
            PutStringValue(record, field, *text);
        }
    }
    return record;
}

std::int32_t IntegerOf(const TDataFile& file, const std::uint8_t* record, std::uint16_t field) {
    const TFieldDescriptor& descriptor = file.GetFieldDescriptor(field);
    // An ordinary integer starts one byte after the field's offset, behind its value flag, while
    // an auto-increment field is read from the record id. The flag is not checked, so a null in a
    // MakeRecord buffer reads as 0.
    const std::size_t at = IsAutoIncField(descriptor) ? kRecordIdOffset : descriptor.Offset + 1u;
    return GetI32({record, file.RecordSize()}, at);
}

std::string TextOf(const TDataFile& file, const std::uint8_t* record, std::uint16_t field) {
    return GetStringValue({record, file.RecordSize()}, file.GetFieldDescriptor(field));
}

}  // namespace koralind::engine::cursor_testing
