/*
 * Damages BLOB files on purpose and checks how loading, freeing, verifying and repairing respond.
 * The chain tests store a three-block value, patch one block header behind the handler's back,
 * then open the file with a new handle. A non-repairing handle is expected to raise an error code,
 * while a repairing one logs each fault and cuts the chain to what can be kept. The later tests
 * cover the marking of visited blocks and apply the same damage-then-open pattern to the file
 * header, where CheckHeader judges and RepairHeader rebuilds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/format/blob_format.h"
#include "engine/format/scrambler.h"
#include "tests/engine/blob/blob_file_fixture.h"

namespace koralind::engine {
namespace {

using testing::BlobFileLocation;
using testing::BlobTableHandle;
using testing::CodeOf;
using testing::PatternBytes;

// Fault spells this number out in its text, so both must change together.
constexpr std::int32_t kRecord = 7;

std::string Fault(const std::string& fault, bool fixed) {
    return fault + " in BLOB file for physical record # 7, " +
           (fixed ? "error fixed" : "error not fixed");
}

// Block size, scrambled, in memory. A value of three full blocks is stored and the file closed;
// each test damages it on disk and opens it again.
using ChainCase = std::tuple<std::int32_t, bool, bool>;

class BlobChainTest : public ::testing::TestWithParam<ChainCase> {
protected:
    std::int32_t BlockSize() const { return std::get<0>(GetParam()); }
    bool Scrambled() const { return std::get<1>(GetParam()); }
    // Each block spends 18 bytes on its header, so a 64-byte block holds 46 bytes of data.
    std::int32_t PerBlock() const { return BlockSize() - 18; }
    std::int32_t Block(int k) const { return 512 + k * BlockSize(); }
    // Three exactly full blocks, 138 bytes at block size 64, so a lost block or a short one shows
    // up against the stored total.
    std::vector<std::uint8_t> Value() const {
        return PatternBytes(static_cast<std::size_t>(3 * PerBlock()));
    }

    // Post hands back first and id, by which the tests later find the chain. The value may still
    // be only in the cache then, so WriteBack has to come before Close.
    void SetUp() override {
        BlobTableHandle handle(location, BlockSize(), Scrambled());
        handle.file.CreateFile();
        handle.Post(first, id, Value(), kRecord);
        handle.WriteBack();
        handle.file.Close();
    }

    // Rewrites the 18-byte header of the block at offset on disk.
    void PatchBlock(std::int32_t offset, const std::function<void(TBlockHeader&)>& change) {
        // Only the header's 18 bytes are unscrambled and scrambled again, with the same seed, so
        // the data behind them stays as it was. An open handle is not told of the change: patch
        // first, open afterwards.
        std::vector<std::uint8_t> bytes = location.ReadAll();
        std::vector<std::uint8_t> image(bytes.begin() + offset, bytes.begin() + offset + 18);
        const ScramblerSeed seed = CurrentEngineSettings().dataSeed;
        if (Scrambled()) UnscrambleBuffer(image.data(), 18, seed);
        TBlockHeader header = DecodeBlockHeader(image);
        change(header);
        EncodeBlockHeader(header, image);
        if (Scrambled()) ScrambleBuffer(image.data(), 18, seed);
        location.WriteAt(offset, image);
    }

    std::unique_ptr<BlobTableHandle> Open(bool repairing = false) {
        auto handle = std::make_unique<BlobTableHandle>(location, BlockSize(), Scrambled());
        handle->table.repairing = repairing;
        handle->table.exclusive = repairing;
        handle->file.SetExclusive(repairing);
        handle->file.Open();
        return handle;
    }

    BlobFileLocation location{std::get<2>(GetParam())};
    std::int32_t first = 0;
    std::int32_t id = 0;
};

TEST_P(BlobChainTest, DamagedLinksGive8963OnLoadAndFree) {
    struct Case {
        const char* name;
        std::int32_t link;
    };
    const std::int32_t end = Block(3);
    const Case cases[] = {
        {"before the first block", 300},
        {"at the next-block offset", end},
        {"past the end", end + BlockSize()},
        {"between two blocks", Block(2) + 1},
        {"negative", -Block(1)},
        {"back to the first block", Block(0)},
        {"to itself", Block(1)},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same link, so nothing needs restoring in between. With 64-byte
        // blocks the links are 300, 704, 768, 641, -576, 512 and 576. The last two are real block
        // offsets and fail because they lead back into the chain.
        PatchBlock(Block(1), [&](TBlockHeader& header) { header.NextBlock = c.link; });
        auto handle = Open();
        EXPECT_EQ(CodeOf([&] { handle->Load(first, id); }), errBlobBlocksCorrupt) << c.name;
        std::int32_t reference = first;
        EXPECT_EQ(CodeOf([&] {
                      handle->file.FreeBlobChain(nullptr, false, false, kRecord, id, reference);
                  }),
                  errBlobBlocksCorrupt)
            << c.name;
    }
}

// The repair cuts the chain at the bad link and makes the first block's size what the chain
// still holds, which then loads.
TEST_P(BlobChainTest, RepairCutsABadLinkAndFixesTheSize) {
    // Offset 300 lies inside the file header, so the chain is cut after block 1. At block size 64
    // the total drops from 138 to 92 bytes, which is why a size mismatch follows the bad link in
    // the log.
    PatchBlock(Block(1), [](TBlockHeader& header) { header.NextBlock = 300; });
    {
        auto handle = Open(true);
        std::int32_t reference = first;
        handle->file.VerifyBlobChain(nullptr, false, false, kRecord, id, reference);
        EXPECT_EQ(reference, first);
        EXPECT_EQ(handle->table.log,
                  (std::vector<std::string>{Fault("Invalid intra-block pointer", true),
                                            Fault("BLOB size mismatch", true)}));
        handle->WriteBack();
        handle->file.Close();
    }
    auto handle = Open();
    const std::vector<std::uint8_t> whole = Value();
    EXPECT_EQ(handle->Load(first, id),
              std::vector<std::uint8_t>(whole.begin(), whole.begin() + 2 * PerBlock()));
}

TEST_P(BlobChainTest, VerificationReportsAndChangesNoByte) {
    PatchBlock(Block(1), [&](TBlockHeader& header) { header.NextBlock = Block(3); });
    const std::vector<std::uint8_t> before = location.ReadAll();
    auto handle = Open(true);
    std::int32_t reference = first;
    // The second argument asks for a report only: faults are logged as not fixed and the reference
    // stays. The free below meets the same bad link but logs no size mismatch, hence three lines.
    handle->file.VerifyBlobChain(nullptr, true, false, kRecord, id, reference);
    std::int32_t freed = first;
    handle->file.FreeBlobChain(nullptr, true, false, kRecord, id, freed);
    handle->file.RepairHeader(nullptr, true);
    EXPECT_EQ(reference, first);
    EXPECT_EQ(freed, first);
    EXPECT_EQ(handle->table.log,
              (std::vector<std::string>{Fault("Invalid intra-block pointer", false),
                                        Fault("BLOB size mismatch", false),
                                        Fault("Invalid intra-block pointer", false)}));
    EXPECT_FALSE(handle->file.WriteBlocks());
    handle->file.WriteHeader(false);
    handle->file.Close();
    EXPECT_EQ(location.ReadAll(), before);
}

TEST_P(BlobChainTest, ChainRunningBackIntoItselfIsCutOnce) {
    PatchBlock(Block(2), [&](TBlockHeader& header) { header.NextBlock = Block(0); });
    {
        auto handle = Open(true);
        std::int32_t reference = first;
        // The three blocks are kept and still add up to the stored total, so no size mismatch
        // follows and the whole value loads.
        handle->file.VerifyBlobChain(nullptr, false, false, kRecord, id, reference);
        EXPECT_EQ(handle->table.log,
                  (std::vector<std::string>{Fault("Recursive intra-block pointer", true)}));
        EXPECT_EQ(handle->Load(first, id), Value());
    }
    // The repair may have been written back while the cache made room.
    PatchBlock(Block(2), [&](TBlockHeader& header) { header.NextBlock = Block(0); });
    auto handle = Open(true);
    std::int32_t reference = first;
    handle->file.FreeBlobChain(nullptr, false, false, kRecord, id, reference);
    EXPECT_EQ(handle->table.log,
              (std::vector<std::string>{Fault("Recursive intra-block pointer", true)}));
    EXPECT_EQ(reference, 0);
    // Each block was freed once: the free chain holds the three blocks, then ends.
    EXPECT_EQ(handle->file.FreeChainHead(), Block(2));
    // Each freed block becomes the new head and points to the former one, so the chain reads 2, 1,
    // 0.
    EXPECT_EQ(handle->BlockHeader(Block(2)).NextBlock, Block(1));
    EXPECT_EQ(handle->BlockHeader(Block(1)).NextBlock, Block(0));
    EXPECT_EQ(handle->BlockHeader(Block(0)).NextBlock, 0);
}

TEST_P(BlobChainTest, BlockNotFullBeforeTheEndIsCut) {
    // A block may be partly filled only at the end of a chain. Block 1 keeps its 5 bytes but loses
    // its link to block 2, leaving 46 + 5 = 51 bytes at block size 64.
    PatchBlock(Block(1), [&](TBlockHeader& header) { header.BytesUsed = 5; });
    auto handle = Open(true);
    std::int32_t reference = first;
    handle->file.VerifyBlobChain(nullptr, false, false, kRecord, id, reference);
    EXPECT_EQ(handle->table.log, (std::vector<std::string>{Fault("Invalid block size", true),
                                                           Fault("BLOB size mismatch", true)}));
    const std::vector<std::uint8_t> whole = Value();
    EXPECT_EQ(handle->Load(first, id),
              std::vector<std::uint8_t>(whole.begin(), whole.begin() + PerBlock() + 5));
}

TEST_P(BlobChainTest, FirstBlockOfAnotherValue) {
    auto handle = Open(true);
    std::int32_t reference = first;
    // With id + 1 the first block belongs to a different value. The report-only call leaves the
    // reference alone; the repairing call after it clears the reference but frees nothing, since
    // the blocks are not this value's to give up.
    handle->file.FreeBlobChain(nullptr, true, false, kRecord, id + 1, reference);
    EXPECT_EQ(reference, first);
    handle->file.FreeBlobChain(nullptr, false, false, kRecord, id + 1, reference);
    EXPECT_EQ(reference, 0);
    EXPECT_EQ(handle->table.log, (std::vector<std::string>{Fault("Invalid BLOB offset", false),
                                                           Fault("Invalid BLOB offset", true)}));
    EXPECT_EQ(handle->file.FreeChainHead(), 0);

    handle->table.repairing = false;
    reference = first;
    EXPECT_EQ(CodeOf([&] {
                  handle->file.FreeBlobChain(nullptr, false, false, kRecord, id + 1, reference);
              }),
              errBlobBlocksCorrupt);
    // The third argument turns off the id check: the chain is freed although its id does not
    // match, and the last block freed heads the free chain.
    handle->file.FreeBlobChain(nullptr, false, true, kRecord, id + 1, reference);
    EXPECT_EQ(reference, 0);
    EXPECT_EQ(handle->file.FreeChainHead(), Block(2));
}

TEST_P(BlobChainTest, DamagedSizesGive8963WithoutSizingMemory) {
    struct Case {
        const char* name;
        std::int32_t block;
        std::function<void(TBlockHeader&)> change;
    };
    // 0xFFFF is 65535, which exceeds even the 65517 data bytes of the largest block size these
    // tests run with.
    const Case cases[] = {
        {"total beyond the file", 0, [](TBlockHeader& h) { h.TotalSize = 0x7FFFFFF0; }},
        {"negative total", 0, [](TBlockHeader& h) { h.TotalSize = -5; }},
        {"bytes used beyond the block", 2, [](TBlockHeader& h) { h.BytesUsed = 0xFFFF; }},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> saved = location.ReadAll();
        PatchBlock(Block(c.block), c.change);
        auto handle = Open();
        EXPECT_EQ(CodeOf([&] { handle->Load(first, id); }), errBlobBlocksCorrupt) << c.name;
        handle->file.Close();
        location.WriteAt(0, saved);
    }
}

TEST_P(BlobChainTest, ChainEndingEarlyGives8711) {
    // A link of 0 is a proper end of chain, not a bad link. The chain merely holds two blocks
    // where the total promises three, hence a different code.
    PatchBlock(Block(1), [](TBlockHeader& header) { header.NextBlock = 0; });
    auto handle = Open();
    EXPECT_EQ(CodeOf([&] { handle->Load(first, id); }), errEndOfBlob);
}

TEST_P(BlobChainTest, FreeChainWithABadLinkGives8963AndKeepsItsHead) {
    auto handle = Open();
    std::int32_t reference = first;
    // Shrinking to 5 bytes frees blocks 1 and 2, in that order, which gives the test a free chain
    // headed by block 2.
    handle->Post(reference, id, PatternBytes(5), kRecord);
    ASSERT_EQ(handle->file.FreeChainHead(), Block(2));
    TBlock* head = handle->file.TakeBlock(nullptr, Block(2), 1, false);
    // Damages the free chain in the cache. AllocateBlock has to judge this link before it unlinks
    // the head, or the bad offset would become the new head.
    head->SetNextBlock(Block(2) + 1);
    handle->file.ReleaseBlock(head);
    EXPECT_EQ(CodeOf([&] { handle->file.AllocateBlock(nullptr); }), errBlobBlocksCorrupt);
    EXPECT_EQ(handle->file.FreeChainHead(), Block(2));
}

// Runs each test in 12 settings: three block sizes, plain or scrambled, disk or memory. GoogleTest
// needs a unique name for each, such as Block64PlainDisk.
INSTANTIATE_TEST_SUITE_P(BlockSizes, BlobChainTest,
                         ::testing::Combine(::testing::Values(64, 512, 65535), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return "Block" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Scrambled" : "Plain") +
                                    (std::get<2>(info.param) ? "Memory" : "Disk");
                         });

// A walk marks the blocks it meets wherever they lie in the file: ahead of the first, far
// behind it (a chain through reused blocks), and tells every second visit.
TEST(VisitedBlocksTest, EachBlockIsMetOnceWhereverTheChainLeads) {
    const BlobFileLocation location(true);
    BlobTableHandle handle(location, 64, false);
    const auto block = [](std::int32_t k) { return 512 + k * 64; };
    VisitedBlocks visited(handle.file);
    // Block 500 comes first and 3 and 0 later, so marks must also reach back before the starting
    // point. The third loop checks that close neighbours such as 62, 65, 499 and 502 were left
    // unmarked.
    const std::vector<std::int32_t> walk = {500, 501, 700, 3, 0, 64, 63, 1'000'000, 128};
    for (const std::int32_t k : walk) EXPECT_TRUE(visited.Visit(block(k))) << k;
    for (const std::int32_t k : walk) EXPECT_FALSE(visited.Visit(block(k))) << k;
    for (const std::int32_t k : {1, 2, 62, 65, 499, 502, 999'999}) EXPECT_TRUE(visited.Visit(block(k))) << k;
    EXPECT_FALSE(visited.Visit(100)) << "inside the header";
}

class BlobHeaderTest : public ::testing::Test {
protected:
    // Builds a file whose header the test chooses: the handler writes a valid one, change edits a
    // copy of it, and a raw write puts the copy back without the handler's checks.
    void Make(std::int32_t blockSize, std::int64_t length,
              const std::function<void(std::vector<std::uint8_t>&)>& change = {}) {
        blockSize_ = blockSize;
        BlobTableHandle handle(location, blockSize, false);
        handle.file.CreateFile();
        handle.file.WriteHeader(false);
        std::vector<std::uint8_t> header(handle.file.HeaderImage().begin(),
                                         handle.file.HeaderImage().end());
        handle.file.Close();
        if (change) change(header);
        location.WriteAt(0, header);
        // One zero byte at the last position stretches the file to length; at 512 the header alone
        // is already that long.
        if (length > 512) location.WriteAt(length - 1, {0});
    }

    std::unique_ptr<BlobTableHandle> Open() {
        auto handle = std::make_unique<BlobTableHandle>(location, blockSize_, false);
        handle->table.repairing = true;
        handle->file.Open();
        return handle;
    }

    BlobFileLocation location{true};
    std::int32_t blockSize_ = 512;
};

TEST_F(BlobHeaderTest, CheckHeaderCases) {
    struct Case {
        const char* name;
        std::int32_t version;
        std::int32_t freeHead;
        std::int32_t nextBlock;
        std::uint16_t code;
    };
    // Code 0 means CheckHeader raised nothing. A free head must be 0 or a block start below the
    // next block: 1024 passes under 1536, while 700 lies 188 bytes past the first block's start.
    // The file is 512 bytes long in each case, so the next block is not held against the file's
    // length.
    const Case cases[] = {
        {"new file", 4, 0, 512, 0},
        {"free head inside the blocks", 4, 1024, 1536, 0},
        {"version 3", 3, 0, 512, errWrongVersion},
        {"free head without blocks", 4, 512, 512, errHeaderCorrupt},
        {"free head at the next block", 4, 1536, 1536, errHeaderCorrupt},
        {"free head inside the header", 4, 100, 1536, errHeaderCorrupt},
        {"free head between blocks", 4, 700, 1536, errHeaderCorrupt},
        {"next block inside the header", 4, 0, 100, errHeaderCorrupt},
        {"next block between blocks", 4, 0, 1000, errHeaderCorrupt},
    };
    for (const Case& c : cases) {
        Make(512, 512, [&](std::vector<std::uint8_t>& header) {
            header[kBlobVersionAt] = static_cast<std::uint8_t>(c.version);
            PutI32(header, kBlobFreeHeadAt, c.freeHead);
            PutI32(header, kBlobNextBlockAt, c.nextBlock);
        });
        auto handle = Open();
        EXPECT_EQ(CodeOf([&] { handle->file.CheckHeader(); }), c.code) << c.name;
    }
}

TEST_F(BlobHeaderTest, RepairCutsAPartialBlockAndRebuildsTheHeader) {
    Make(512, 512 + 2 * 512 + 100, [](std::vector<std::uint8_t>& header) {
        header[kBlobVersionAt] = 9;
        PutI32(header, kBlobFreeHeadAt, 1024);
        PutI32(header, kBlobNextBlockAt, 4096);
    });
    {
        auto handle = Open();
        handle->file.RepairHeader(nullptr, true);
        EXPECT_EQ(handle->table.log,
                  (std::vector<std::string>{"BLOB blocks not aligned on even block size "
                                            "boundaries, error not fixed"}));
        EXPECT_FALSE(handle->file.HeaderModified());
        EXPECT_EQ(handle->file.GetFileSize(), 1636);
        // The repair works from the file's length, not from the damaged 4096: 1636 is cut to 1536,
        // the last block boundary, which becomes the next-block offset. The old free chain is
        // given up, as its head goes to 0.
        handle->file.RepairHeader(nullptr);
        EXPECT_EQ(handle->table.log.back(),
                  "BLOB blocks not aligned on even block size boundaries, error fixed");
        EXPECT_EQ(handle->file.GetFileSize(), 1536);
        EXPECT_EQ(handle->file.EndOffset(), 1536);
        EXPECT_EQ(handle->file.FreeChainHead(), 0);
        EXPECT_EQ(handle->file.HeaderImage()[kBlobVersionAt], 4);
        EXPECT_TRUE(handle->file.HeaderModified());
        handle->file.CheckHeader();
        handle->file.WriteHeader(false);
        handle->file.Close();
    }
    EXPECT_EQ(location.ReadAll().size(), 1536u);
}

TEST_F(BlobHeaderTest, RepairNeverSetsTheNextBlockInsideTheHeader) {
    Make(512, 512, [](std::vector<std::uint8_t>& header) { PutI32(header, kBlobNextBlockAt, 0); });
    auto handle = Open();
    // The cut comes after Open because Open refuses a file shorter than its header, as the next
    // test shows.
    handle->file.Seek(100, 0);
    handle->file.Truncate();
    handle->file.RepairHeader(nullptr);
    EXPECT_TRUE(handle->table.log.empty());
    EXPECT_EQ(handle->file.EndOffset(), 512);
    handle->file.WriteHeader(false);
    handle->file.CheckHeader();
    EXPECT_EQ(handle->file.GetFileSize(), 512);
}

TEST_F(BlobHeaderTest, ShortHeaderGives8961) {
    Make(512, 512);
    // One byte short of the header is enough for Open to fail, and the failed Open leaves the file
    // closed.
    location.CutAt(511);
    BlobTableHandle handle(location, 512, false);
    EXPECT_EQ(CodeOf([&] { handle.file.Open(); }), errHeaderCorrupt);
    EXPECT_FALSE(handle.file.IsOpen());
}

}  // namespace
}  // namespace koralind::engine
