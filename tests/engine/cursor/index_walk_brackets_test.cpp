// A filtered walk in index order over records already cached: the leaves it steps onto are read
// several at a time under one read bracket, not each under reader locks and a change check of
// its own, and the walk still visits every record once, in key order.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/format/index_format.h"
#include "engine/format/record_layout.h"
#include "engine/io/file_list.h"
#include "engine/io/memory_file.h"
#include "engine/io/physical_file.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/io/scoped_file_factory.h"

namespace koralind::engine::cursor_testing {
namespace {

struct IndexFileUse {
    int readerLocks = 0;  // one per read bracket
    int pageReads = 0;    // tree pages, the header page not counted
};

// A disk file that counts, when it is an index file, the reader locks taken on it and the tree
// pages read from it.
class CountingFile final : public TPhysicalFile {
public:
    explicit CountingFile(std::shared_ptr<IndexFileUse> use) : use_(std::move(use)) {}

    bool Lock(std::int64_t start, std::int64_t length) override {
        if (IsIndexFile() && length == 1) ++use_->readerLocks;
        return TPhysicalFile::Lock(start, length);
    }
    std::int64_t Seek(int openerId, std::int64_t offset, int origin) override {
        const std::int64_t position = TPhysicalFile::Seek(openerId, offset, origin);
        position_ = position;
        return position;
    }
    std::int64_t Read(int openerId, void* buffer, std::int64_t count) override {
        if (IsIndexFile() && count == kIndexPageSize && position_ != 0) ++use_->pageReads;
        return TPhysicalFile::Read(openerId, buffer, count);
    }

private:
    bool IsIndexFile() const {
        const std::string& name = Name();
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".IDX") == 0;
    }

    std::shared_ptr<IndexFileUse> use_;
    std::int64_t position_ = 0;
};

class IndexWalkBracketsTest : public ::testing::Test {
protected:
    static constexpr int kRecords = 400;  // 101-byte keys: a dozen leaves, one read-ahead

    void SetUp() override {
        TableLayout layout;
        layout.Fields = {StringField(1, "Name", 100)};
        layout.Primary = IndexLayout("", {1});
        tables_.Create("ITEMS", layout);
        for (int i = 0; i < kRecords; ++i) tables_.Add("ITEMS", {Name(i)});
        cursor_.SetTableName("ITEMS");
        cursor_.Open();
        record_.assign(cursor_.GetRecordSize(), 0);
    }

    static std::string Name(int i) {
        char text[8];
        std::snprintf(text, sizeof text, "N%04d", i);
        return text;
    }
    std::string NameOf() const {
        return reinterpret_cast<const char*>(record_.data() + kFirstFieldOffset + 1);
    }

    std::shared_ptr<IndexFileUse> use_ = std::make_shared<IndexFileUse>();
    test::ScopedFileFactory factory_{[use = use_](bool inMemory) -> std::unique_ptr<TAbstractFile> {
        if (inMemory) return std::make_unique<TMemoryFile>();
        return std::make_unique<CountingFile>(use);
    }};
    CursorTables tables_{false};
    TDataCursor cursor_{tables_.Directory()};
    std::vector<std::uint8_t> record_;
};

TEST_F(IndexWalkBracketsTest, LeavesOfRecordsAlreadyCachedAreReadSeveralPerBracket) {
    struct Case {
        const char* name;
        bool forward;
    };
    for (const Case& c : {Case{"forward", true}, Case{"backward", false}}) {
        // The filter's resolution reads every record into the cache, in one run.
        TFilter* filter = cursor_.AddFilter({.Text = "Name <> 'N0007'"});
        cursor_.ActivateFilter(filter);
        // Leaves are read again from the file, records not.
        cursor_.Table()->IndexFile().DiscardPages(false);
        *use_ = {};

        std::vector<std::string> names;
        if (c.forward) {
            cursor_.First();
            while (cursor_.Next(record_.data()) == 0) names.push_back(NameOf());
        } else {
            cursor_.Last();
            while (cursor_.Prior(record_.data()) == 0) names.insert(names.begin(), NameOf());
        }
        ASSERT_EQ(names.size(), static_cast<std::size_t>(kRecords - 1)) << c.name;
        std::vector<std::string> expected;
        for (int i = 0; i < kRecords; ++i)
            if (i != 7) expected.push_back(Name(i));
        EXPECT_EQ(names, expected) << c.name;
        EXPECT_GE(use_->pageReads, 10) << c.name;
        EXPECT_LE(use_->readerLocks * 3, use_->pageReads) << c.name;

        cursor_.DropFilter(filter);
    }
}

}  // namespace
}  // namespace koralind::engine::cursor_testing
