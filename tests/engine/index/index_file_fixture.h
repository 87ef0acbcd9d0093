#pragma once

// A fake table for the index file tests and an in-memory index file owned by it.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/index_file_owner.h"
#include "engine/io/file_list.h"

namespace koralind::engine::test {

class FakeIndexTable : public TIndexFileOwner {
public:
    bool TableChanged(TDataCursor*) override {
        ++changeChecks;
        if (!reportChange) return false;
        reportChange = false;
        if (file != nullptr) file->DiscardPages(true);
        return true;
    }
    bool TransactionHoldsHeaderLock() const override { return inTransaction; }
    bool TableExclusive() const override { return exclusive; }
    bool TableModified() const override { return modified; }
    void MarkTableModified() override { modified = true; }
    bool TableScrambled() const override { return scrambled; }
    std::uint16_t LanguageID() const override { return languageId; }
    std::uint16_t SortID() const override { return sortId; }
    std::span<const TFieldDescriptor> TableFields() const override { return fields; }
    void LogRepair(TDataCursor*, const std::string& message) override {
        repairLog.push_back(message);
    }

    TIndexFile* file = nullptr;
    bool reportChange = false;
    int changeChecks = 0;
    bool inTransaction = false;
    bool exclusive = false;
    bool modified = false;
    bool scrambled = false;
    std::uint16_t languageId = 0;
    std::uint16_t sortId = 0;
    std::vector<TFieldDescriptor> fields;
    std::vector<std::string> repairLog;
};

inline TFieldDescriptor MakeField(std::uint16_t number, std::uint8_t type,
                                  std::uint8_t storedSize) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = "F" + std::to_string(number);
    field.FieldType = type;
    field.StoredSize = storedSize;
    return field;
}

// A unique in-memory file name per call, so that tests never meet each other's files.
inline std::string UniqueIndexFileName() {
    static std::atomic<int> counter{0};
    return "INDEXTEST" + std::to_string(++counter) + ".IDX";
}

// An index file on a fresh in-memory file, created (header in memory, not yet written).
class MemoryIndexFile {
public:
    explicit MemoryIndexFile(FakeIndexTable& table) : file(&table) {
        table.file = &file;
        name = UniqueIndexFileName();
        file.SetInMemory(true);
        file.SetFileName(name);
        file.CreateFile();
    }
    ~MemoryIndexFile() {
        file.Close();
        ProcessFileList().DeleteFile(name, true);
    }
    MemoryIndexFile(const MemoryIndexFile&) = delete;
    MemoryIndexFile& operator=(const MemoryIndexFile&) = delete;

    // Writes pages and header, closes and opens the file again.
    void Reopen() {
        file.WritePages();
        file.WriteHeader(false);
        file.Close();
        file.Open();
    }

    TIndexFile file;
    std::string name;
};

}  // namespace koralind::engine::test
