/*
 * Exercises the BLOB file handler on undamaged files: values are posted as chains of blocks,
 * written back, reopened and loaded. Storing again reuses the old chain, surplus blocks go to a
 * free chain, and new blocks come from there before the file grows. Further tests follow the block
 * cache, which writes itself out when full, or grows instead while the fake table reports a
 * transaction. Posted data is sure to be in the file only after WriteBack, so tests that reopen
 * call it before Close. The last tests cover size limits and the reader and writer locks between
 * two handles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_settings.h"
#include "tests/engine/blob/blob_file_fixture.h"

namespace koralind::engine {
namespace {

using testing::BlobFileLocation;
using testing::BlobTableHandle;
using testing::CodeOf;
using testing::PatternBytes;

// Block size, scrambled, in memory.
using BlobCase = std::tuple<std::int32_t, bool, bool>;

class BlobFileTest : public ::testing::TestWithParam<BlobCase> {
protected:
    std::int32_t BlockSize() const { return std::get<0>(GetParam()); }
    bool Scrambled() const { return std::get<1>(GetParam()); }
    std::int32_t PerBlock() const { return BlockSize() - 18; }

    BlobFileLocation location{std::get<2>(GetParam())};

    // The header is written at once, so the file holds its 512 bytes before any value is posted.
    std::unique_ptr<BlobTableHandle> Create() {
        auto handle = std::make_unique<BlobTableHandle>(location, BlockSize(), Scrambled());
        handle->file.CreateFile();
        handle->file.WriteHeader(false);
        return handle;
    }

    std::unique_ptr<BlobTableHandle> Reopen() {
        auto handle = std::make_unique<BlobTableHandle>(location, BlockSize(), Scrambled());
        handle->file.Open();
        return handle;
    }

    // The file written with one value and opened again, its cache empty.
    std::unique_ptr<BlobTableHandle> ReopenedWith(const std::vector<std::uint8_t>& value,
                                                  std::int32_t& first, std::int32_t& id) {
        {
            // Post fills in first and id for the caller. The inner scope ends the writing handle,
            // so what is read later comes from the file and not from its cache.
            auto handle = Create();
            handle->Post(first, id, value);
            handle->WriteBack();
            handle->file.Close();
        }
        return Reopen();
    }
};

TEST_P(BlobFileTest, ValuesAcrossBlockBoundariesSurviveReopening) {
    const std::int32_t per = PerBlock();
    // Sizes around the block edge need 1, 1, 1, 2, 2 and 4 blocks, 11 in all, so with 64-byte
    // blocks the file ends at 512 + 704 = 1216.
    const std::vector<std::int32_t> sizes = {1, per - 1, per, per + 1, 2 * per, 3 * per + 5};
    std::vector<std::int32_t> firsts(sizes.size(), 0);
    std::vector<std::int32_t> ids(sizes.size(), 0);
    {
        auto handle = Create();
        // Each id starts from 0, so the values all get the same id, 1; the seed that differs per
        // value is what would expose mixed-up chains.
        for (std::size_t i = 0; i < sizes.size(); ++i)
            handle->Post(
                firsts[i], ids[i],
                PatternBytes(static_cast<std::size_t>(sizes[i]), static_cast<std::uint8_t>(i)));
        handle->WriteBack();
        handle->file.Close();
    }
    auto handle = Reopen();
    handle->file.CheckHeader();
    std::int64_t blocks = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(handle->Load(firsts[i], ids[i]),
                  PatternBytes(static_cast<std::size_t>(sizes[i]), static_cast<std::uint8_t>(i)))
            << "size " << sizes[i];
        blocks += BlocksForSize(sizes[i], BlockSize());
    }
    EXPECT_EQ(handle->file.EndOffset(), 512 + blocks * BlockSize());
    EXPECT_EQ(static_cast<std::int64_t>(location.ReadAll().size()), 512 + blocks * BlockSize());
}

TEST_P(BlobFileTest, EmptyValueHasNoChain) {
    auto handle = Create();
    std::int32_t first = 0;
    std::int32_t id = 0;
    // An empty value is expressed by reference 0 alone: no block is taken, so the end stays right
    // behind the header.
    handle->Post(first, id, {});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(handle->file.EndOffset(), 512);
    EXPECT_TRUE(handle->Load(first, id).empty());
}

// Three blocks shrink to one: the second and third are freed in that order, so the third heads
// the free chain, and the next two blocks allocated are the third and then the second.
TEST_P(BlobFileTest, ShrinkingFreesTheTailInOrderAndReusesIt) {
    const std::int32_t bs = BlockSize();
    auto handle = Create();
    std::int32_t first = 0;
    std::int32_t id = 0;
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(3 * PerBlock())));
    ASSERT_EQ(first, 512);
    const std::int32_t second = 512 + bs;
    const std::int32_t third = 512 + 2 * bs;
    handle->Post(first, id, PatternBytes(10, 9));
    EXPECT_EQ(first, 512);
    EXPECT_EQ(handle->file.FreeChainHead(), third);
    EXPECT_EQ(handle->BlockHeader(third).NextBlock, second);
    EXPECT_EQ(handle->BlockHeader(second).NextBlock, 0);
    EXPECT_EQ(handle->BlockHeader(512).NextBlock, 0);
    EXPECT_EQ(handle->Load(first, id), PatternBytes(10, 9));

    std::int32_t otherFirst = 0;
    // Gives the second value id 101, well away from the first value's 2, so a mixed-up chain fails
    // by id too.
    std::int32_t otherId = 100;
    handle->Post(otherFirst, otherId, PatternBytes(static_cast<std::size_t>(2 * PerBlock()), 3));
    EXPECT_EQ(otherFirst, third);
    EXPECT_EQ(handle->BlockHeader(third).NextBlock, second);
    // Both freed blocks were used up, so the free chain is empty and the end has not moved.
    EXPECT_EQ(handle->file.FreeChainHead(), 0);
    EXPECT_EQ(handle->file.EndOffset(), 512 + 3 * bs);
    handle->WriteBack();
    handle->file.Close();

    auto reopened = Reopen();
    EXPECT_EQ(reopened->Load(first, id), PatternBytes(10, 9));
    EXPECT_EQ(reopened->Load(otherFirst, otherId),
              PatternBytes(static_cast<std::size_t>(2 * PerBlock()), 3));
}

// Storing reuses the old chain in place and gives every block the new id.
TEST_P(BlobFileTest, StoreReusesTheOldChainInPlace) {
    auto handle = Create();
    std::int32_t first = 0;
    std::int32_t id = 0;
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(2 * PerBlock())));
    const std::int32_t end = handle->file.EndOffset();
    // One byte less still takes two blocks, so none is freed and none appended; the later
    // three-block value keeps both and adds one.
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(2 * PerBlock() - 1), 5));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(handle->file.EndOffset(), end);
    EXPECT_EQ(handle->BlockHeader(512).BlobId, 2);
    EXPECT_EQ(handle->BlockHeader(512 + BlockSize()).BlobId, 2);
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(3 * PerBlock()), 6));
    EXPECT_EQ(handle->file.EndOffset(), end + BlockSize());
    EXPECT_EQ(handle->Load(first, id), PatternBytes(static_cast<std::size_t>(3 * PerBlock()), 6));
}

// Every post draws a new id; after the largest id the next is 1, and every block carries it.
TEST_P(BlobFileTest, EveryPostGivesTheChainANewIdThatWrapsToOne) {
    auto handle = Create();
    std::int32_t first = 0;
    // Post draws the next id before storing, so starting one below the largest gives the largest
    // first and then 1, skipping 0.
    std::int32_t id = kMaxLogicalId - 1;
    const auto size = static_cast<std::size_t>(2 * PerBlock());
    handle->Post(first, id, PatternBytes(size));
    EXPECT_EQ(id, kMaxLogicalId);
    handle->Post(first, id, PatternBytes(size, 2));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(handle->BlockHeader(first).BlobId, 1);
    EXPECT_EQ(handle->BlockHeader(first + BlockSize()).BlobId, 1);
    // The id stored in the blocks is how Load notices that a reference is out of date.
    EXPECT_EQ(CodeOf([&] { handle->Load(first, kMaxLogicalId); }), errRecordChanged);
    EXPECT_EQ(handle->Load(first, 1), PatternBytes(size, 2));
}

TEST_P(BlobFileTest, DeleteFreesTheWholeChain) {
    auto handle = Create();
    std::int32_t first = 0;
    std::int32_t id = 0;
    // These bytes need three blocks. Storing an empty value then frees them, with the last as
    // head. The next three-block value begins at that last block and uses up the free chain, so
    // the end stays put.
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(2 * PerBlock() + 1)));
    handle->Post(first, id, {});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(handle->file.FreeChainHead(), 512 + 2 * BlockSize());
    std::int32_t again = 0;
    handle->Post(again, id, PatternBytes(static_cast<std::size_t>(3 * PerBlock())));
    EXPECT_EQ(again, 512 + 2 * BlockSize());
    EXPECT_EQ(handle->file.FreeChainHead(), 0);
    EXPECT_EQ(handle->file.EndOffset(), 512 + 3 * BlockSize());
}

// Another handle of the file stores a new version into the same blocks: the first handle's
// change check drops its cache, and its old id no longer matches (8708).
TEST_P(BlobFileTest, LoadAfterAnotherHandleStoredANewVersionGives8708) {
    std::int32_t first = 0;
    std::int32_t id = 0;
    {
        auto handle = Create();
        handle->Post(first, id, PatternBytes(static_cast<std::size_t>(PerBlock() + 3)));
        handle->WriteBack();
        handle->file.Close();
    }
    auto reader = Reopen();
    auto writer = Reopen();
    // Fills the reader's cache with the old blocks, so the change check has something stale to
    // drop.
    EXPECT_EQ(reader->Load(first, id), PatternBytes(static_cast<std::size_t>(PerBlock() + 3)));
    const std::int32_t oldId = id;
    std::int32_t writerFirst = first;
    writer->Post(writerFirst, id, PatternBytes(static_cast<std::size_t>(PerBlock() + 3), 4));
    EXPECT_EQ(writerFirst, first);
    // The reader detects the new version by comparing headers, so the writer's changed header must
    // be in the file before the check below.
    writer->WriteBack();
    // The reader's table runs its change check when its next read operation starts.
    EXPECT_TRUE(reader->table.TableChanged(nullptr));
    EXPECT_EQ(CodeOf([&] { reader->Load(first, oldId); }), errRecordChanged);
    EXPECT_EQ(reader->Load(first, id), PatternBytes(static_cast<std::size_t>(PerBlock() + 3), 4));
}

TEST_P(BlobFileTest, CacheWritesBackWhenFullOutsideATransaction) {
    auto handle = Create();
    const std::int32_t limit = handle->file.CacheLimit();
    // Three blocks more than the cache's limit, so some must be written out while the value is
    // still being stored. That early write is what marks the table modified before WriteBack is
    // called.
    const auto size = static_cast<std::size_t>((limit + 3) * PerBlock());
    std::int32_t first = 0;
    std::int32_t id = 0;
    handle->Post(first, id, PatternBytes(size));
    EXPECT_LE(handle->file.CachedBlockCount(), limit);
    EXPECT_TRUE(handle->table.modified);
    EXPECT_EQ(handle->Load(first, id), PatternBytes(size));
    handle->WriteBack();
    handle->file.Close();
    EXPECT_EQ(Reopen()->Load(first, id), PatternBytes(size));
}

// Inside a transaction nothing is written: the cache grows by 255 blocks at a time, and the
// commit's write-back and trim bring it back to its limit.
TEST_P(BlobFileTest, TransactionGrowsTheCacheInsteadOfWriting) {
    auto handle = Create();
    handle->table.headerLock = true;
    // Cleared after Create so that the check below sees the effect of Post alone.
    handle->table.modified = false;
    const std::int32_t limit = handle->file.CacheLimit();
    const auto size = static_cast<std::size_t>((limit + 3) * PerBlock());
    std::int32_t first = 0;
    std::int32_t id = 0;
    handle->Post(first, id, PatternBytes(size));
    EXPECT_FALSE(handle->table.modified);
    // The limit is passed by three, so the room grows by one step of 255 while the file keeps its
    // bare 512-byte header.
    EXPECT_EQ(handle->file.CachedBlockCount(), limit + 3);
    EXPECT_EQ(handle->file.CacheRoom(), limit + 255);
    EXPECT_EQ(handle->file.GetFileSize(), 512);

    handle->table.headerLock = false;
    // Written before trimming: the blocks exist nowhere else yet, and dropping them would lose the
    // value.
    EXPECT_TRUE(handle->file.WriteBlocks());
    handle->file.TrimCache();
    EXPECT_EQ(handle->file.CachedBlockCount(), limit);
    EXPECT_EQ(handle->file.CacheRoom(), limit);
    EXPECT_EQ(handle->Load(first, id), PatternBytes(size));
}

// Once a transaction's cache held nothing reusable it grows without searching; a block released
// clean makes reuse possible again, and it goes before the room grows a second time.
TEST_P(BlobFileTest, TransactionReusesABlockReleasedCleanBeforeGrowingAgain) {
    auto handle = Create();
    std::int32_t kept = 0;
    std::int32_t keptId = 0;
    handle->Post(kept, keptId, PatternBytes(1));
    handle->WriteBack();
    // This block is clean, and being held is what keeps it from being reused while the next post
    // fills the cache.
    TBlock* held = handle->file.TakeBlock(nullptr, kept, 1, false);
    handle->table.headerLock = true;
    const std::int32_t limit = handle->file.CacheLimit();
    const std::int32_t room = limit + 255;
    std::int32_t first = 0;
    std::int32_t id = 0;
    // The held block and limit new ones make limit + 1, which forces the first growth, to limit +
    // 255.
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(limit * PerBlock())));
    ASSERT_EQ(handle->file.CacheRoom(), room);
    ASSERT_EQ(handle->file.CachedBlockCount(), limit + 1);

    handle->file.ReleaseBlock(held);
    std::int32_t more = 0;
    // With the released block this would need limit + 1 + 255 places, one more than the room.
    // Reusing that clean block avoids a second growth, and its content can be read from the file
    // again later.
    handle->Post(more, id, PatternBytes(static_cast<std::size_t>((room - limit) * PerBlock())));
    EXPECT_EQ(handle->file.CacheRoom(), room);
    EXPECT_EQ(handle->file.CachedBlockCount(), room);

    handle->table.headerLock = false;
    handle->WriteBack();
    EXPECT_EQ(handle->Load(kept, keptId), PatternBytes(1));
    // By now id belongs to this last post, so the first large value is not loaded here.
    EXPECT_EQ(handle->Load(more, id),
              PatternBytes(static_cast<std::size_t>((room - limit) * PerBlock())));
}

TEST_P(BlobFileTest, ReadAheadReadsTheChainInOneRun) {
    const auto size = static_cast<std::size_t>(3 * PerBlock());
    std::int32_t first = 0;
    std::int32_t id = 0;
    auto handle = ReopenedWith(PatternBytes(size), first, id);
    TBlock* block = nullptr;
    ASSERT_TRUE(handle->file.GetBlock(nullptr, first, 3, true, block));
    // The run is capped by the handler's read-ahead limit, so fewer than the three blocks asked
    // for may arrive. A single change check covers the whole run.
    const std::int32_t expected = std::min(3, handle->file.ReadAheadLimit());
    EXPECT_EQ(handle->file.CachedBlockCount(), expected);
    EXPECT_EQ(handle->table.changeChecks, 1);
    handle->file.ReleaseBlock(block);
    EXPECT_EQ(handle->Load(first, id), PatternBytes(size));
}

// A transaction's cache full of modified blocks, one slot free: the run's first block takes
// the slot, and each next one must not push out the one before it, or the read would leave the
// requested block alone cached and every following one to be read again.
TEST_P(BlobFileTest, ReadAheadInAFullTransactionCacheKeepsTheWholeRun) {
    const auto size = static_cast<std::size_t>(3 * PerBlock());
    std::int32_t first = 0;
    std::int32_t id = 0;
    auto handle = ReopenedWith(PatternBytes(size), first, id);
    handle->table.headerLock = true;
    const std::int32_t limit = handle->file.CacheLimit();
    std::int32_t filling = 0;
    std::int32_t fillingId = 0;
    // Inside a transaction these blocks stay modified in the cache and cannot be given up; limit -
    // 1 of them leave one free place.
    handle->Post(filling, fillingId,
                 PatternBytes(static_cast<std::size_t>((limit - 1) * PerBlock()), 7));
    ASSERT_EQ(handle->file.CachedBlockCount(), limit - 1);
    ASSERT_EQ(handle->file.CacheRoom(), limit);

    TBlock* block = nullptr;
    ASSERT_TRUE(handle->file.GetBlock(nullptr, first, 3, true, block));
    const std::int32_t run = std::min(3, handle->file.ReadAheadLimit());
    // The modified blocks and the run are cached together. A run of three makes limit + 2, so the
    // room has to grow past the limit.
    EXPECT_EQ(handle->file.CachedBlockCount(), limit - 1 + run);
    handle->file.ReleaseBlock(block);
    EXPECT_EQ(handle->Load(first, id), PatternBytes(size));
    EXPECT_EQ(handle->Load(filling, fillingId),
              PatternBytes(static_cast<std::size_t>((limit - 1) * PerBlock()), 7));
}

// Dropping the cache while a block is held keeps that block alive until it is released.
TEST_P(BlobFileTest, DiscardingKeepsHeldBlocksUntilReleased) {
    auto handle = Create();
    std::int32_t first = 0;
    std::int32_t id = 0;
    handle->Post(first, id, PatternBytes(20));
    TBlock* block = nullptr;
    ASSERT_TRUE(handle->file.GetBlock(nullptr, first, 1, false, block));
    // The one block in the cache is held, so the discard recycles nothing and the idle count moves
    // only on release.
    const std::int32_t idle = handle->file.IdleBlockCount();
    handle->file.DiscardBlocks();
    EXPECT_EQ(handle->file.CachedBlockCount(), 0);
    EXPECT_EQ(block->Offset(), first);
    EXPECT_EQ(handle->file.IdleBlockCount(), idle);
    handle->file.ReleaseBlock(block);
    EXPECT_EQ(handle->file.IdleBlockCount(), idle + 1);
}

TEST_P(BlobFileTest, HeaderChangeCounterAndReset) {
    auto handle = Create();
    EXPECT_EQ(handle->file.ChangeCounter(), 1);
    EXPECT_FALSE(handle->file.HeaderModified());
    // A bump changes the counter in memory without marking the header modified. HeaderChanged then
    // compares it with the file's 1, reports a difference and takes over the file's value, so a
    // second call finds none.
    handle->file.BumpChangeCounter();
    EXPECT_EQ(handle->file.ChangeCounter(), 2);
    EXPECT_FALSE(handle->file.HeaderModified());
    EXPECT_TRUE(handle->file.HeaderChanged());
    EXPECT_EQ(handle->file.ChangeCounter(), 1);
    EXPECT_FALSE(handle->file.HeaderChanged());

    std::int32_t first = 0;
    std::int32_t id = 0;
    handle->Post(first, id, PatternBytes(static_cast<std::size_t>(2 * PerBlock())));
    // Shrinking from two blocks to one leaves a free chain, so Reset has a head to clear as well
    // as an end to move back.
    handle->Post(first, id, PatternBytes(1));
    handle->WriteBack();
    handle->file.Reset();
    EXPECT_EQ(handle->file.EndOffset(), 512);
    EXPECT_EQ(handle->file.FreeChainHead(), 0);
    EXPECT_TRUE(handle->file.HeaderModified());
    EXPECT_EQ(handle->file.CachedBlockCount(), 0);
    handle->WriteBack();
    EXPECT_EQ(handle->file.GetFileSize(), 512);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, BlobFileTest,
                         ::testing::Combine(::testing::Values(64, 512, 65535), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return "Block" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Scrambled" : "Plain") +
                                    (std::get<2>(info.param) ? "Memory" : "Disk");
                         });

TEST(BlobFileLimitsTest, BlockDataBeyondOneBlockGives10029) {
    BlobFileLocation location(true);
    BlobTableHandle handle(location, 64, false);
    handle.file.CreateFile();
    TBlock* block = handle.file.AllocateBlock(nullptr);
    std::vector<std::uint8_t> bytes(47);
    // A 64-byte block takes 46 data bytes. Offset 40 plus 7 makes 47 and is refused; plus 6 makes
    // 46 and fits. Failures come back as a negated error code instead of being raised.
    EXPECT_EQ(block->WriteData(0, bytes.data(), 47), -errInvalidBlobLength);
    EXPECT_EQ(block->WriteData(40, bytes.data(), 7), -errInvalidBlobLength);
    EXPECT_EQ(block->WriteData(40, bytes.data(), 6), 6);
    EXPECT_EQ(block->BytesUsed(), 46);
    EXPECT_EQ(block->ReadData(0, bytes.data(), 47), -errInvalidBlobLength);
    // A count that fits in a block is clipped to the bytes in use, here 44 and 45. The 47 above is
    // refused because it is longer than a block's data.
    EXPECT_EQ(block->ReadData(44, bytes.data(), 10), 2);
    handle.file.ReleaseBlock(block);
}

TEST(BlobFileLimitsTest, AppendStopsAtTheFileLimitWith9479) {
    BlobFileLocation location(true);
    BlobTableHandle handle(location, 512, false);
    handle.file.CreateFile();
    handle.file.WriteHeader(false);
    std::vector<std::uint8_t> header(handle.file.HeaderImage().begin(),
                                     handle.file.HeaderImage().end());
    handle.file.Close();
    // The first block boundary at or past the limit.
    PutI32(header, kBlobNextBlockAt, 512 + 3906250 * 512);
    // The next-block offset is now 2,000,000,512, still within a signed 32-bit integer. The file
    // itself stays 512 bytes long, so the limit is reached without writing that much, and the
    // empty free chain forces the allocation to append.
    location.WriteAt(0, header);
    handle.file.Open();
    handle.file.CheckHeader();
    EXPECT_EQ(CodeOf([&] { handle.file.AllocateBlock(nullptr); }), errTableFull);
}

TEST(BlobFileLimitsTest, BlockSizeOutsideTheFormatIsRefused) {
    BlobFileLocation location(true);
    BlobTableHandle handle(location, 63, false);
    // The same bad size gives two codes: creating blames the block size, opening blames the
    // header.
    EXPECT_EQ(CodeOf([&] { handle.file.CreateFile(); }), errBlobBlockSize);
    EXPECT_EQ(CodeOf([&] { handle.file.Open(); }), errHeaderCorrupt);
}

class BlobLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are shared by the whole process, so they are saved here and restored in
        // TearDown. Three attempts without waiting let the refusals the test expects come quickly.
        saved_ = CurrentEngineSettings();
        CurrentEngineSettings().structuralLockAttempts = 3;
        CurrentEngineSettings().structuralLockWaitMs = 0;
        BlobTableHandle creator(location, 512, false);
        creator.file.CreateFile();
        creator.file.WriteHeader(false);
        creator.file.Close();
        // Both handles are built before SetUp runs but can open only now, once the creator has
        // made the file.
        first.file.Open();
        second.file.Open();
    }
    void TearDown() override { CurrentEngineSettings() = saved_; }

    EngineSettings saved_;
    BlobFileLocation location{true};
    BlobTableHandle first{location, 512, false};
    BlobTableHandle second{location, 512, false};
};

TEST_F(BlobLockTest, WriterExcludesReadersAndReadersShare) {
    std::uint16_t readerOne = 0;
    std::uint16_t readerTwo = 0;
    // LockReader hands back the id it drew, and the same id must be given to UnlockReader.
    ASSERT_TRUE(first.file.LockReader(readerOne));
    EXPECT_GE(readerOne, 1);
    EXPECT_LE(readerOne, 65534);
    EXPECT_FALSE(second.file.LockWriter());
    // A second reader only collides when it draws the same id; a few tries find another.
    bool shared = false;
    for (int i = 0; i < 5 && !shared; ++i) shared = second.file.LockReader(readerTwo);
    EXPECT_TRUE(shared);
    EXPECT_NE(readerOne, readerTwo);
    EXPECT_TRUE(first.file.UnlockReader(readerOne));
    EXPECT_TRUE(second.file.UnlockReader(readerTwo));

    // Possible only now that both readers have let go; the writer shuts out readers and other
    // writers alike until it unlocks.
    ASSERT_TRUE(first.file.LockWriter());
    EXPECT_FALSE(second.file.LockReader(readerTwo));
    EXPECT_FALSE(second.file.LockWriter());
    EXPECT_TRUE(first.file.UnlockWriter());
    EXPECT_TRUE(second.file.LockWriter());
    EXPECT_TRUE(second.file.UnlockWriter());
}

}  // namespace
}  // namespace koralind::engine
