// A transaction that stores more BLOB values than its budget of memory writes the blocks it
// appended ahead of its commit. Whatever ends the transaction, the table must be all of it or
// none of it: the commit keeps every value, a rollback leaves the files as they were (to the
// byte count), and so does a writer killed in the middle, once the next one opens the table.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/base/engine_settings.h"
#include "engine/io/file_list.h"
#include "platform/scoped_value.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/table/table_peer_process.h"

namespace koralind::engine::editing_testing {
namespace {

constexpr const char* kTable = "items";

std::string MemoOf(std::int32_t id) {
    return std::string(1500 + static_cast<std::size_t>(id % 5) * 300,
                       static_cast<char>('a' + id % 26));
}

class TransactionGrowthTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        // Every post of a value goes past the budget.
        budget_.emplace(CurrentEngineSettings().transactionBlobBytesInMemory, 0);
    }

    std::uintmax_t SizeOf(const char* extension) const {
        return std::filesystem::file_size(std::filesystem::path(tables_->Folder()) /
                                          (std::string(kTable) + extension));
    }

    bool JournalIsHot() const {
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder())) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.' && name.find("spill") == std::string::npos &&
                entry.file_size() > 0) {
                std::FILE* file = std::fopen(entry.path().c_str(), "rb");
                const int first = std::fgetc(file);
                std::fclose(file);
                if (first != 0) return true;
            }
        }
        return false;
    }

    void InsertItems(TDataCursor& cursor, std::int32_t first, std::int32_t last) {
        for (std::int32_t id = first; id <= last; ++id) {
            TBuffer record = Item(cursor, id, "N" + std::to_string(id), 0, 1000 + id);
            PutBlob(cursor, record, MemoOf(id));
            cursor.InsertRecord(record.data(), false);
        }
    }

    void ExpectItems(std::int32_t count) {
        auto cursor = Open(kTable);
        ASSERT_EQ(cursor->GetRecordCount(), count);
        for (std::int32_t id = 1; id <= count; ++id) {
            const std::optional<TBuffer> record = Find(*cursor, id);
            ASSERT_TRUE(record.has_value()) << "record " << id;
            EXPECT_EQ(BlobOf(*cursor, *record), MemoOf(id)) << "record " << id;
        }
        ExpectConsistent(*cursor);
    }

    std::optional<platform::TScopedValue<std::int64_t>> budget_;
};

TEST_F(TransactionGrowthTest, CommitKeepsEveryValueWrittenAheadAndChangedAfterwards) {
    {
        auto cursor = Open(kTable);
        InsertItems(*cursor, 1, 5);
        const std::uintmax_t committedBlobs = SizeOf(".BLB");
        tables_->Directory().StartTransaction();
        InsertItems(*cursor, 6, 40);
        EXPECT_GT(SizeOf(".BLB"), committedBlobs) << "the new blocks went to the file early";
        EXPECT_TRUE(JournalIsHot());
        // A value written ahead is read back, and changed, within the same transaction.
        std::optional<TBuffer> early = Find(*cursor, 7);
        ASSERT_TRUE(early.has_value());
        EXPECT_EQ(BlobOf(*cursor, *early), MemoOf(7));
        PutBlob(*cursor, *early, MemoOf(8));
        cursor->ModifyRecord(early->data(), false, true);
        std::optional<TBuffer> back = Find(*cursor, 7);
        PutBlob(*cursor, *back, MemoOf(7));
        cursor->ModifyRecord(back->data(), false, true);
        tables_->Directory().Commit(true);
        EXPECT_FALSE(JournalIsHot());
    }
    ExpectItems(40);
}

TEST_F(TransactionGrowthTest, RollbackCutsTheFilesBackAndTheNextTransactionCommits) {
    auto cursor = Open(kTable);
    InsertItems(*cursor, 1, 5);
    const std::uintmax_t committedBlobs = SizeOf(".BLB");
    const std::uintmax_t committedData = SizeOf(".DAT");
    tables_->Directory().StartTransaction();
    InsertItems(*cursor, 6, 30);
    ASSERT_GT(SizeOf(".BLB"), committedBlobs);
    tables_->Directory().Rollback();
    EXPECT_EQ(SizeOf(".BLB"), committedBlobs);
    EXPECT_EQ(SizeOf(".DAT"), committedData);
    EXPECT_FALSE(JournalIsHot());
    cursor.reset();
    ExpectItems(5);

    cursor = Open(kTable);
    tables_->Directory().StartTransaction();
    InsertItems(*cursor, 6, 20);
    tables_->Directory().Commit(true);
    cursor.reset();
    ExpectItems(20);
}

// An intermediate commit takes over what was written ahead; what is written after it belongs to
// the next interval, which a rollback undoes alone.
TEST_F(TransactionGrowthTest, RollbackAfterAnIntermediateCommitKeepsTheCommittedInterval) {
    auto cursor = Open(kTable);
    tables_->Directory().StartTransaction();
    InsertItems(*cursor, 1, 15);
    tables_->Directory().Commit(false);
    const std::uintmax_t committedBlobs = SizeOf(".BLB");
    InsertItems(*cursor, 16, 30);
    tables_->Directory().Rollback();
    EXPECT_EQ(SizeOf(".BLB"), committedBlobs);
    cursor.reset();
    ExpectItems(15);
}

// Blocks freed by deletes lie within the committed file and cannot go ahead: past the budget
// they neither start a journal (with its sync) nor get written before the commit.
TEST_F(TransactionGrowthTest, DeletesPastTheBudgetWriteNothingAhead) {
    auto cursor = Open(kTable);
    InsertItems(*cursor, 1, 30);
    const std::uintmax_t committedBlobs = SizeOf(".BLB");
    tables_->Directory().StartTransaction();
    for (std::int32_t id = 1; id <= 20; ++id) {
        const std::optional<TBuffer> record = Find(*cursor, id);
        ASSERT_TRUE(record.has_value()) << id;
        cursor->DeleteRecord(record->data(), true);
        EXPECT_FALSE(JournalIsHot()) << "after deleting " << id;
    }
    EXPECT_EQ(SizeOf(".BLB"), committedBlobs);
    tables_->Directory().Commit(true);
    EXPECT_EQ(cursor->GetRecordCount(), 10);
    ExpectConsistent(*cursor);
}

// The journal a running transaction keeps for its blocks written ahead is its own: another
// process opens and reads the committed table at once instead of waiting for the header lock
// (the peer would wait for it without end).
TEST_F(TransactionGrowthTest, AnotherProcessReadsTheCommittedTableWhileATransactionWritesAhead) {
    auto cursor = Open(kTable);
    InsertItems(*cursor, 1, 5);
    tables_->Directory().StartTransaction();
    InsertItems(*cursor, 6, 30);
    ASSERT_TRUE(JournalIsHot());

    test::TablePeerProcess peer;
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Ask("structural 1000000000 3"), 0);
    ASSERT_EQ(peer.Ask("open " + tables_->Folder() + " " + std::string(kTable) + " shared"), 0);
    EXPECT_EQ(peer.Ask("count"), 5);
    tables_->Directory().Commit(true);
    EXPECT_EQ(peer.Ask("count"), 30);
}

// The writer dies in its transaction, after it wrote blocks ahead; the next opener finds the
// table as the last commit left it, its BLOB file cut back to the committed length.
TEST_F(TransactionGrowthTest, AWriterKilledAfterWritingAheadLeavesTheLastCommit) {
    {
        auto cursor = Open(kTable);
        InsertItems(*cursor, 1, 5);
    }
    const std::uintmax_t committedBlobs = SizeOf(".BLB");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProcessFileList().Clear();
        try {
            auto cursor = Open(kTable);
            tables_->Directory().StartTransaction();
            InsertItems(*cursor, 6, 30);
        } catch (...) {
            ::_exit(2);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer status " << status;
    ASSERT_GT(SizeOf(".BLB"), committedBlobs) << "the writer wrote nothing ahead";
    ASSERT_TRUE(JournalIsHot());

    ExpectItems(5);
    EXPECT_EQ(SizeOf(".BLB"), committedBlobs);
    EXPECT_FALSE(JournalIsHot());
}

}  // namespace
}  // namespace koralind::engine::editing_testing
