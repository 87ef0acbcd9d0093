#pragma once

// Fakes of the table and the cursor a data file works for, and helpers that make small tables
// in the in-memory database.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/data/data_file_owner.h"
#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"

namespace koralind::engine::testing {

class FakeTable : public TDataFileOwner {
public:
    std::string name = "Books";
    bool inTransaction = false;
    bool hasPrimaryIndex = false;
    bool strictChangeDetection = true;
    int modifiedCount = 0;

    std::string TableName() const override { return name; }
    bool InTransaction() const override { return inTransaction; }
    bool HasPrimaryIndex() const override { return hasPrimaryIndex; }
    bool StrictChangeDetection() const override { return strictChangeDetection; }
    void MarkModified() override { ++modifiedCount; }
};

class FakeCursor : public TDataFileCursor {
public:
    bool changedElsewhere = false;
    int changeChecks = 0;
    std::int32_t expectedVisits = 1;
    std::vector<std::string> log;

    bool CheckForChangesAndReposition() override {
        ++changeChecks;
        return changedElsewhere;
    }
    std::int32_t ExpectedVisitCount(bool) override { return expectedVisits; }
    void ReportRepair(std::string_view text) override { log.emplace_back(text); }
};

// A data file that counts its reads and writes and can be told to fail its writes.
class SpyDataFile : public TDataFile {
public:
    using TDataFile::TDataFile;

    int reads = 0;
    int writes = 0;  // writes of data; a truncating write (count 0) is not counted
    bool failWrites = false;

    std::int64_t Read(void* buffer, std::int64_t count, bool allowShortRead) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
};

TFieldDescriptor Field(std::uint16_t number, std::string name, std::uint8_t type,
                       std::uint8_t size = 0, std::uint8_t subType = fldstNone);
// Fields with numbers and record offsets as a new table gets them.
std::vector<TFieldDescriptor> Numbered(std::vector<TFieldDescriptor> fields);
// One string field of the declared size: records of declaredSize + 11 bytes.
std::vector<TFieldDescriptor> OneStringField(std::uint8_t declaredSize);

// A name for an in-memory table that no other test uses.
std::string UniqueTableName(std::string_view stem);

// Creates the table in memory (or on disk, name being a path) with the fields and writes header
// and descriptors, then writes records 1..recordCount whose "Name" text (field 1 when it is a
// string) is "R<number>". The file is left open for sharing, with an empty cache.
void CreateTable(SpyDataFile& file, const std::string& name,
                 const std::vector<TFieldDescriptor>& fields, std::int32_t recordCount = 0,
                 bool encrypted = false, bool inMemory = true);

// The whole content of a file of the in-memory database, or of a disk file.
std::vector<std::uint8_t> FileBytes(const std::string& name, bool inMemory = true);
// Writes raw bytes over a file at an offset (the file must exist).
void PatchFile(const std::string& name, std::int64_t offset, const std::vector<std::uint8_t>& bytes,
               bool inMemory = true);
// Writes a whole file from a header, fields and extra bytes after the descriptors.
void WriteRawTable(const std::string& name, const TDataHeader& header,
                   const std::vector<TFieldDescriptor>& fields, std::size_t dataBytes,
                   bool inMemory = true);
void DeleteFile(const std::string& name, bool inMemory = true);

}  // namespace koralind::engine::testing
