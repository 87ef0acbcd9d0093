#pragma once

// A result table for the sort tests, built with the data file alone: fields Name (text), Qty,
// Total, Count (integers) and Avg (float), optionally followed by wide filler fields, in memory
// or on disk, scrambled or not. A session of its own gives the sort its private folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/data/data_file_owner.h"
#include "engine/sort/external_sort.h"
#include "tests/engine/index/index_file_fixture.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
class TDataSession;
}

namespace koralind::engine::sort_testing {

class ResultTable : public TDataFileOwner {
public:
    std::string TableName() const override { return "RESULT"; }
    bool InTransaction() const override { return false; }
    bool HasPrimaryIndex() const override { return false; }
    bool StrictChangeDetection() const override { return true; }
    void MarkModified() override { modified = true; }
    bool modified = false;
};

// Fails the data file's writes of data once writesBeforeFailure of them went through.
class FaultyDataFile : public TDataFile {
public:
    using TDataFile::TDataFile;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    int writesBeforeFailure = -1;
};

// Lowers the run size for as long as it lives.
class SmallRuns {
public:
    explicit SmallRuns(std::int32_t records);
    ~SmallRuns();
    SmallRuns(const SmallRuns&) = delete;
    SmallRuns& operator=(const SmallRuns&) = delete;

private:
    ExternalSortSettings saved_;
};

struct TableOptions {
    std::uint16_t language = 0;
    std::uint16_t sortId = 0;
    bool scrambled = false;
    bool inMemory = false;
    int fillerFields = 0;  // text fields of 250 characters, to make records wide
};

struct Row {
    std::string name;
    std::int32_t qty = 0;
    std::int32_t total = 0;
    std::int32_t count = 0;
    std::int32_t id = 0;
    bool operator==(const Row&) const = default;
};

// Cached: every record in the cache (the in-memory path). Runs: nothing cached and runs of
// kRunRecords records (the external path). RowBatches: the records taken out as rows and given
// back, kRunRecords at a time, to sorted row runs on the emptied table.
enum class SortPath { Cached, Runs, RowBatches };
inline constexpr std::int32_t kRunRecords = 5;

std::string PathName(const ::testing::TestParamInfo<SortPath>& info);

void PutInt(std::span<std::uint8_t> image, const TFieldDescriptor& field, std::int32_t value);
std::int32_t GetInt(std::span<const std::uint8_t> image, const TFieldDescriptor& field);

class SortFixture {
public:
    SortFixture();
    ~SortFixture();
    SortFixture(const SortFixture&) = delete;
    SortFixture& operator=(const SortFixture&) = delete;

    void CreateTable(const TableOptions& options = {});
    // Adds a record; an empty name is stored as null.
    void AddRow(const std::string& name, std::int32_t qty = 0);
    void AddRows(const std::vector<std::pair<std::string, std::int32_t>>& rows);
    // Writes everything back and leaves the cache as the path needs it.
    void Ready(SortPath path);
    void Sort(const TSortRequest& request);

    // The records in file order; each read from the file.
    std::vector<Row> Rows();
    std::vector<std::string> Names();
    // The record number stored in record n's image on disk (unscrambled tables).
    std::int32_t StoredNumber(std::int32_t n);
    // The bytes of the record area as stored.
    std::string RecordAreaBytes();
    // The run files that exist now: regular ".TMP" files of the private folder, or in-memory
    // ".TMP" files for an in-memory table.
    std::vector<std::string> RunFiles() const;

    const TFieldDescriptor& Field(const std::string& name) const;
    TSortRequest SortBy(std::vector<std::pair<std::string, bool>> fieldsDescending) const;

    FaultyDataFile& File() { return file_; }
    TIndexFile& IndexFile() { return index_.file; }
    test::FakeIndexTable& IndexTable() { return indexTable_; }
    const std::string& PrivateFolder() const { return privateFolder_.Path(); }
    std::int64_t DataAreaEnd();

private:
    test::ScratchFolder tableFolder_;
    test::ScratchFolder privateFolder_;
    TDataSession* session_ = nullptr;
    ResultTable owner_;
    FaultyDataFile file_{owner_};
    test::FakeIndexTable indexTable_;
    test::MemoryIndexFile index_{indexTable_};
    std::vector<TFieldDescriptor> fields_;
    std::optional<SmallRuns> smallRuns_;
    std::vector<std::uint8_t> batchRows_;
    bool inBatches_ = false;
};

}  // namespace koralind::engine::sort_testing
