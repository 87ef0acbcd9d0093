/*
 * Gives tests a data file whose reads and writes can be counted and made to fail, and builds,
 * inspects and alters small tables. Field descriptors pass from Field through Numbered either to
 * CreateTable, which drives a data file and its records, or to WriteRawTable, which encodes the
 * bytes directly. Helpers that take a table name but no file object open a handler of their own,
 * so their inMemory flag must match the one the table was created with.
 */
#include "tests/engine/data/data_file_test_support.h"

#include <atomic>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/record_layout.h"
#include "engine/io/file_handler.h"

namespace koralind::engine::testing {

std::int64_t SpyDataFile::Read(void* buffer, std::int64_t count, bool allowShortRead) {
    ++reads;
    return TDataFile::Read(buffer, count, allowShortRead);
}

std::int64_t SpyDataFile::Write(const void* buffer, std::int64_t count) {
    // Counted before the failure is raised, so a refused write counts too. A truncating write is
    // not counted, but failWrites still refuses it.
    if (count > 0) ++writes;
    if (failWrites) RaiseEngineError(errWriteFailed, FileName());
    return TDataFile::Write(buffer, count);
}

TFieldDescriptor Field(std::uint16_t number, std::string name, std::uint8_t type, std::uint8_t size,
                       std::uint8_t subType) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = std::move(name);
    field.FieldType = type;
    field.Size = size;
    field.SubType = subType;
    SetStoredSize(field);
    return field;
}

// Numbers from the caller are replaced by position, starting at 1. Stored sizes are set again, so
// descriptors not made by Field work too.
std::vector<TFieldDescriptor> Numbered(std::vector<TFieldDescriptor> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
        SetStoredSize(fields[i]);
    }
    AssignFieldOffsets(fields);
    return fields;
}

std::vector<TFieldDescriptor> OneStringField(std::uint8_t declaredSize) {
    return Numbered({Field(1, "Name", fldString, declaredSize)});
}

std::string UniqueTableName(std::string_view stem) {
    // All stems share the counter: "A" then "B" give A_1.DAT and B_2.DAT.
    static std::atomic<int> counter{0};
    return std::string(stem) + "_" + std::to_string(++counter) + ".DAT";
}

void CreateTable(SpyDataFile& file, const std::string& name,
                 const std::vector<TFieldDescriptor>& fields, std::int32_t recordCount,
                 bool encrypted, bool inMemory) {
    file.SetInMemory(inMemory);
    file.SetFileName(name);
    TDataFileDefinition definition;
    definition.Fields = fields;
    definition.Encrypted = encrypted;
    file.CreateDataFile(definition);
    for (std::int32_t n = 1; n <= recordCount; ++n) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, n, record, true, false, false);
        record->Clear(true);
        if (!fields.empty() && fields[0].FieldType == fldString)
            PutStringValue(record->Image(), fields[0], "R" + std::to_string(n));
        // The text went straight into the image, past the record's setters, so the flag has to be
        // set by hand.
        record->SetModified(true);
        file.ReleaseRecord(record);
    }
    file.FlushRecords();
    file.WriteHeader(false);
    file.WriteDescriptors();
    // The spy's counters keep what was counted here; a test that checks them sets them to zero
    // first.
    file.Close();
    file.Open();
}

std::vector<std::uint8_t> FileBytes(const std::string& name, bool inMemory) {
    TFileHandler handler;
    handler.SetInMemory(inMemory);
    handler.SetFileName(name);
    handler.Open();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(handler.GetFileSize()));
    handler.Seek(0, 0);
    if (!bytes.empty()) handler.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void PatchFile(const std::string& name, std::int64_t offset, const std::vector<std::uint8_t>& bytes,
               bool inMemory) {
    TFileHandler handler;
    handler.SetInMemory(inMemory);
    handler.SetFileName(name);
    handler.Open();
    handler.Seek(offset, 0);
    handler.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void WriteRawTable(const std::string& name, const TDataHeader& header,
                   const std::vector<TFieldDescriptor>& fields, std::size_t dataBytes,
                   bool inMemory) {
    // The vector starts zeroed, so the data area is all zeros. The header is encoded as given,
    // without comparing it to the fields or dataBytes, so a test can write a table that
    // contradicts itself.
    std::vector<std::uint8_t> image(kDataHeaderSize + DescriptorAreaSize(fields.size()) +
                                    dataBytes);
    EncodeDataHeader(header, std::span(image).first(kDataHeaderSize));
    EncodeDescriptorArea(
        fields, std::span(image).subspan(kDataHeaderSize, DescriptorAreaSize(fields.size())));
    TFileHandler handler;
    handler.SetInMemory(inMemory);
    handler.SetFileName(name);
    handler.CreateFile();
    handler.Write(image.data(), static_cast<std::int64_t>(image.size()));
}

void DeleteFile(const std::string& name, bool inMemory) {
    TFileHandler handler;
    handler.SetInMemory(inMemory);
    handler.SetFileName(name);
    // A missing file is left alone, so cleanup may run twice.
    if (handler.Exists()) handler.Delete();
}

}  // namespace koralind::engine::testing
