#pragma once

// What a cursor does to a shared table, reduced to the few steps the table tests need, so that
// the test process and its peer process do them alike: tables of one text field "Name" whose
// records hold numbers as text.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"
#include "engine/table/table_definition.h"

namespace koralind::engine::tableops {

inline TTableDefinition NameTableDefinition(bool withBlob = false) {
    TTableDefinition definition;
    TFieldDescriptor name;
    name.FieldNumber = 1;
    name.FieldName = "Name";
    name.FieldType = fldString;
    name.Size = 20;
    SetStoredSize(name);
    definition.Data.Fields.push_back(name);
    if (withBlob) {
        TFieldDescriptor notes;
        notes.FieldNumber = 2;
        notes.FieldName = "Notes";
        notes.FieldType = fldBlob;
        SetStoredSize(notes);
        definition.Data.Fields.push_back(notes);
        definition.Data.BlobBlockSize = 512;
    }
    AssignFieldOffsets(definition.Data.Fields);
    return definition;
}

// The engine code an action raised, 0 when it raised nothing.
inline int CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

// Writes the record (a new one at the end when number is 0) under the write bracket, as a
// cursor's post does: the data header, and with it its change counter, is always rewritten, so
// that other users see the change. Returns the record's number.
inline std::int32_t WriteRecord(TDataTable& table, std::int32_t value, std::int32_t number = 0) {
    TableWriteScope write(table);
    TDataFile& file = table.DataFile();
    const std::int32_t target = number == 0 ? file.NextRecord() : number;
    TRecord* record = nullptr;
    file.GetRecord(nullptr, target, record, true, false, false);
    if (number == 0) record->Clear(true);
    PutStringValue(record->Image(), file.GetFieldDescriptor(1), std::to_string(value));
    record->SetModified(true);
    file.ReleaseRecord(record);
    table.WriteBuffers({.ForceDataHeader = true});
    return target;
}

// The same through a cursor in physical order, which keeps the table's indexes as an application's
// changes do (the writes above leave them behind the records).
inline std::int32_t WriteRecord(TDataCursor& cursor, std::int32_t value, std::int32_t number = 0) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    const std::string text = std::to_string(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    if (number == 0) {
        cursor.InitRecord(record.data());
        cursor.SetField(1, record.data(), false, bytes);
        cursor.InsertRecord(record.data(), true);
        return cursor.CurrentRecordNumber();
    }
    cursor.SetRecNo(number);
    if (cursor.CurrentRecordNumber() != number) RaiseEngineError(errRecordNotFound, "");
    cursor.GetCurrentRecord(record.data(), false);
    cursor.SetField(1, record.data(), false, bytes);
    cursor.ModifyRecord(record.data(), false, false);
    return number;
}

// The value of record n under the read bracket; -1 when the table has no such record.
inline std::int32_t ReadRecord(TDataTable& table, std::int32_t number) {
    TableReadScope read(table);
    TDataFile& file = table.DataFile();
    if (number < 1 || number > file.RecordCount()) return -1;
    TRecord* record = nullptr;
    file.GetRecord(nullptr, number, record, true, false, false);
    const std::string text = GetStringValue(record->Image(), file.GetFieldDescriptor(1));
    file.ReleaseRecord(record);
    return std::atoi(text.c_str());
}

// Record 1 less the sum of the values of all the other records, all read under one read bracket:
// 0 for a table that keeps record 1 as the balance of the others.
inline std::int32_t BalanceGap(TDataTable& table) {
    TableReadScope read(table);
    std::int32_t gap = ReadRecord(table, 1);
    for (std::int32_t n = 2; n <= table.DataFile().RecordCount(); ++n) gap -= ReadRecord(table, n);
    return gap;
}

// Physical records as the table sees them after looking for changes.
inline std::int32_t RecordCount(TDataTable& table) {
    TableReadScope read(table);
    return table.DataFile().RecordCount();
}

}  // namespace koralind::engine::tableops
