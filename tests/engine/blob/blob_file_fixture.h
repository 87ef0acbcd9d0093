#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/blob/blob_buffer.h"
#include "engine/blob/blob_file.h"
#include "engine/format/data_header.h"
#include "engine/io/file_handler.h"
#include "engine_error_code.h"

namespace koralind::engine::testing {

// The table as the BLOB file sees it: flags the tests set, a repair log they read, and the
// change check of a shared table (a changed header drops every cached block).
class FakeBlobTable : public TBlobFileOwner {
public:
    TBlobFile* file = nullptr;
    bool headerLock = false;
    bool exclusive = false;
    bool modified = false;
    bool scrambled = false;
    bool repairing = false;
    int changeChecks = 0;
    std::vector<std::string> log;

    bool TableChanged(TDataCursor*) override {
        ++changeChecks;
        if (file == nullptr || !file->IsOpen() || !file->HeaderChanged()) return false;
        file->DiscardBlocks();
        return true;
    }
    bool TransactionHoldsHeaderLock() const override { return headerLock; }
    bool TableExclusive() const override { return exclusive; }
    bool TableModified() const override { return modified; }
    void MarkTableModified() override { modified = true; }
    bool TableScrambled() const override { return scrambled; }
    bool CursorRepairing(TDataCursor*) const override { return repairing; }
    void LogRepair(TDataCursor*, const std::string& message) override { log.push_back(message); }
};

// Where a test's BLOB files live: the in-memory database or a fresh folder on disk.
class BlobFileLocation {
public:
    explicit BlobFileLocation(bool inMemory) : inMemory_(inMemory) {
        static std::atomic<int> counter{0};
        const std::string unique =
            std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
        if (inMemory_) {
            name_ = "BLOBTEST" + unique + ".BLB";
        } else {
            folder_ = std::filesystem::temp_directory_path() / ("koralind_blob_" + unique);
            std::filesystem::create_directories(folder_);
            name_ = (folder_ / "TABLE.BLB").string();
        }
    }
    ~BlobFileLocation() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    BlobFileLocation(const BlobFileLocation&) = delete;
    BlobFileLocation& operator=(const BlobFileLocation&) = delete;

    bool InMemory() const { return inMemory_; }
    const std::string& Name() const { return name_; }

    // Every byte of the closed file, read through the file layer.
    std::vector<std::uint8_t> ReadAll() const {
        TFileHandler raw;
        Describe(raw);
        raw.Open();
        const std::int64_t size = raw.GetFileSize();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        raw.Seek(0, 0);
        if (size > 0) raw.Read(bytes.data(), size);
        raw.Close();
        return bytes;
    }

    void WriteAt(std::int64_t offset, const std::vector<std::uint8_t>& bytes) const {
        TFileHandler raw;
        Describe(raw);
        raw.Open();
        raw.Seek(offset, 0);
        raw.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        raw.Close();
    }

    void CutAt(std::int64_t size) const {
        TFileHandler raw;
        Describe(raw);
        raw.Open();
        raw.Seek(size, 0);
        raw.Truncate();
        raw.Close();
    }

    void Describe(TFileHandler& handler) const {
        handler.SetInMemory(inMemory_);
        handler.SetFileName(name_);
    }

private:
    bool inMemory_;
    std::string name_;
    std::filesystem::path folder_;
};

// One table's BLOB file handler with its fake table.
struct BlobTableHandle {
    FakeBlobTable table;
    TBlobFile file{&table};

    BlobTableHandle(const BlobFileLocation& location, std::int32_t blockSize, bool scrambled) {
        table.file = &file;
        table.scrambled = scrambled;
        location.Describe(file);
        file.SetBlockSize(blockSize);
    }

    // Writes back what a table writes back outside a transaction.
    void WriteBack() {
        file.WriteBlocks();
        file.WriteHeader(false);
    }

    // Posts bytes as a value with a new id, as the cursor does; returns the reference.
    void Post(std::int32_t& firstBlock, std::int32_t& blobId,
              const std::vector<std::uint8_t>& bytes, std::int32_t recordNumber = 1) {
        TBlobBuffer buffer(nullptr, file);
        buffer.SetFirstBlock(firstBlock);
        buffer.SetRecordNumber(recordNumber);
        buffer.SetSize(static_cast<std::int32_t>(bytes.size()));
        if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), buffer.GetData());
        blobId = NextLogicalId(blobId);
        buffer.SetBlobId(blobId);
        buffer.Store();
        firstBlock = buffer.FirstBlock();
        EXPECT_FALSE(buffer.Modified());
    }

    // The header of the block at offset, as the file has it now (cached or read).
    TBlockHeader BlockHeader(std::int32_t offset) {
        HeldBlock block(file, file.TakeBlock(nullptr, offset, 1, false));
        return block->Header();
    }

    std::vector<std::uint8_t> Load(std::int32_t firstBlock, std::int32_t blobId) {
        TBlobBuffer buffer(nullptr, file);
        buffer.SetFirstBlock(firstBlock);
        buffer.SetBlobId(blobId);
        buffer.Load();
        EXPECT_FALSE(buffer.Modified());
        return std::vector<std::uint8_t>(buffer.GetData(), buffer.GetData() + buffer.Size());
    }
};

inline std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

using test::CodeOf;

}  // namespace koralind::engine::testing
