/*
 * Tests how an index file caches its pages: which requests read the file, what is evicted and when
 * modified pages are written. Two counters make this visible. The fake table counts how often it
 * is asked about changes, which happens once for a page that must be read and not for one found in
 * the cache, and the file subclass records its writes. Pages are obtained pinned and must be
 * released, either explicitly or through HeldPage, before eviction or the idle pool can have them.
 * Later tests damage stored bytes directly and expect the damage to be refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/format/index_format.h"
#include "engine/index/index_file.h"
#include "engine/io/file_list.h"
#include "engine_error_code.h"
#include "tests/engine/index/index_file_fixture.h"

namespace koralind::engine {
namespace {

using test::FakeIndexTable;
using Bytes = std::vector<std::uint8_t>;

using test::CodeOf;

// Records every write: where it went and how many bytes.
class RecordingIndexFile : public TIndexFile {
public:
    using TIndexFile::TIndexFile;

    // Seek(0, 1) moves by nothing from the current position and so returns it. It has to run
    // before the real write, which moves the position on.
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        writes.emplace_back(Seek(0, 1), count);
        return TIndexFile::Write(buffer, count);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> writes;
};

constexpr int kSecondary = 1;

class IndexPageCacheTest : public ::testing::Test {
protected:
    // Leaves a file whose header is stored and whose two indexes have no pages yet, so the first
    // page a test allocates lands on kFirstTreePage.
    void SetUp() override {
        table_.fields = {test::MakeField(1, fldBytes, 9)};
        table_.file = &file_;
        name_ = test::UniqueIndexFileName();
        file_.SetInMemory(true);
        file_.SetFileName(name_);
        file_.CreateFile();
        TIndexDefinition primary;
        primary.KeyLength = 10;
        primary.FieldNumbers = {1};
        file_.SetPrimaryIndex(primary);
        TIndexDefinition secondary = primary;
        secondary.Name = "Other";
        file_.AddSecondaryIndex(secondary);
        file_.WriteHeader(false);
    }

    void TearDown() override {
        file_.Close();
        ProcessFileList().DeleteFile(name_, true);
    }

    // count leaf pages of the primary index, each holding one entry that names it, written out
    // and no longer cached.
    std::vector<std::int32_t> MakePages(int count) {
        // Must be the first allocation in a test: Touch derives the entry's pointer from the
        // offset and relies on the pages following each other from kFirstTreePage.
        std::vector<std::int32_t> offsets;
        for (int i = 0; i < count; ++i) {
            // The page is pinned for one round of the loop, so no more than one is held at a time
            // even when count exceeds the cache size.
            HeldPage page(file_, file_.AllocatePage(nullptr, kPrimaryIndex));
            page->SetType(ptLeaf);
            Bytes key(10, 0);
            PutBigEndian<std::uint32_t>(key, 1, static_cast<std::uint32_t>(page->Offset()));
            page->InsertEntryAfter(0, key.data(), i + 1, 0);
            offsets.push_back(page->Offset());
        }
        // Writing comes before discarding, as a discard drops modified pages too. Clearing the
        // records afterwards lets tests count their own reads and writes from zero.
        file_.WritePages();
        file_.DiscardPages(true);
        file_.writes.clear();
        table_.changeChecks = 0;
        return offsets;
    }

    void Touch(std::int32_t offset, bool modify = false) {
        TPage* page = nullptr;
        ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, offset, false, page));
        // Entry 1 names its page: the third page lies two page sizes behind the first, so it holds
        // 2 + 1 = 3. A wrong or reused buffer is noticed here.
        ASSERT_EQ(page->PointerAt(1), (offset - kFirstTreePage) / kIndexPageSize + 1);
        // Marks the page modified and leaves the pointer checked above as it is.
        if (modify) page->SetRecordCountAt(1, 0);
        file_.ReleasePage(page);
    }

    FakeIndexTable table_;
    RecordingIndexFile file_{&table_};
    std::string name_;
};

TEST_F(IndexPageCacheTest, TheNextFreePageIsAppendedWithoutReading) {
    const std::int32_t next = file_.NextFreePage();
    const std::int64_t size = file_.GetFileSize();
    TPage* page = nullptr;
    // Asking for exactly the next free offset creates a page instead of reading one: the table is
    // not asked, the new page is modified from the start, and the file keeps its size until a
    // write.
    ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, next, false, page));
    HeldPage held(file_, page);
    EXPECT_EQ(table_.changeChecks, 0);
    EXPECT_EQ(page->Offset(), next);
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(file_.NextFreePage(), next + kIndexPageSize);
    EXPECT_EQ(file_.GetFileSize(), size);
}

TEST_F(IndexPageCacheTest, TheSixteenthPageEvictsTheLeastRecentlyUsed) {
    const std::vector<std::int32_t> pages = MakePages(20);
    // Fifteen pages fill the cache, with one change check per page read.
    for (int i = 0; i < 15; ++i) Touch(pages[i]);
    EXPECT_EQ(table_.changeChecks, 15);
    EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 15);
    Touch(pages[0]);  // now the most recent: page 1 is the least recently used
    EXPECT_EQ(table_.changeChecks, 15);

    // The sixteenth page pushes out page 1. Pages 0 and 2 are then still found in the cache, while
    // page 1 has to be read again, which raises the count to 17.
    Touch(pages[15]);
    EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 15);
    EXPECT_EQ(table_.changeChecks, 16);
    Touch(pages[0]);
    Touch(pages[2]);
    EXPECT_EQ(table_.changeChecks, 16);
    Touch(pages[1]);
    EXPECT_EQ(table_.changeChecks, 17);
    // The evicted pages were unmodified, so evicting them writes nothing.
    EXPECT_TRUE(file_.writes.empty());
}

TEST_F(IndexPageCacheTest, AFullCacheOfModifiedPagesIsWrittenBackInRuns) {
    const std::vector<std::int32_t> pages = MakePages(20);
    // Fifteen pages with gaps at 5, 9, 15 and 17.
    const std::vector<int> cached = {0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 16, 18};
    for (int i : cached) Touch(pages[i], true);
    ASSERT_TRUE(file_.writes.empty());

    // With no unmodified page to evict, the whole cache is written first, not just one victim.
    // Neighbouring pages go out in one write, in file order: 0-4, 6-8, 10-14, 16 and 18, which
    // makes 5 + 3 + 5 + 1 + 1 = 15 pages in five writes.
    Touch(pages[19]);
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {pages[0], 5 * kIndexPageSize},  {pages[6], 3 * kIndexPageSize},
        {pages[10], 5 * kIndexPageSize}, {pages[16], kIndexPageSize},
        {pages[18], kIndexPageSize},
    };
    EXPECT_EQ(file_.writes, expected);
    EXPECT_TRUE(table_.modified);
    EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 15);
}

TEST_F(IndexPageCacheTest, InsideATransactionTheCacheGrowsInsteadOfWriting) {
    const std::vector<std::int32_t> pages = MakePages(20);
    // A transaction must not have its pages written early, so the sixteenth modified page enlarges
    // the cache by 64 places, from 15 to 79.
    table_.inTransaction = true;
    for (int i = 0; i < 16; ++i) Touch(pages[i], true);
    EXPECT_TRUE(file_.writes.empty());
    EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 16);
    EXPECT_EQ(file_.CacheRoom(kPrimaryIndex), 15 + 64);

    table_.inTransaction = false;
    EXPECT_TRUE(file_.WritePages());
    // The sixteen pages adjoin each other, so a single write covers them.
    EXPECT_EQ(file_.writes.size(), 1u);
    // Trimming follows the write, when the pages are unmodified and one can be dropped to return
    // to 15.
    file_.TrimCaches(true);
    EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 15);
    EXPECT_EQ(file_.CacheRoom(kPrimaryIndex), 15);
    // The result tells whether anything was written, and nothing is modified any more.
    EXPECT_FALSE(file_.WritePages());
}

TEST_F(IndexPageCacheTest, FreedPagesGoBackOnlyToTheirOwnIndex) {
    TPage* page = file_.AllocatePage(nullptr, kPrimaryIndex);
    const std::int32_t freed = page->Offset();
    // The page is still pinned when it is freed, so it needs its release as well.
    file_.FreePage(nullptr, page);
    file_.ReleasePage(page);
    EXPECT_EQ(file_.FreeChainHead(kPrimaryIndex), freed);

    // The secondary index has no free page of its own and gets a new one, although the primary
    // index has one to offer.
    HeldPage other(file_, file_.AllocatePage(nullptr, kSecondary));
    EXPECT_NE(other->Offset(), freed);
    HeldPage again(file_, file_.AllocatePage(nullptr, kPrimaryIndex));
    // Taking the only page off the chain clears its free mark and sets the chain head back to 0.
    EXPECT_EQ(again->Offset(), freed);
    EXPECT_FALSE(again->Free());
    EXPECT_EQ(file_.FreeChainHead(kPrimaryIndex), 0);
}

TEST_F(IndexPageCacheTest, AFreePageIsWrittenWithoutEntriesAndChainsToTheNext) {
    const std::vector<std::int32_t> pages = MakePages(2);
    for (std::int32_t offset : pages) {
        TPage* page = nullptr;
        ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, offset, false, page));
        // Freeing puts a page at the head of the chain, so pages[1], freed last, links to
        // pages[0].
        file_.FreePage(nullptr, page);
        file_.ReleasePage(page);
    }
    file_.WritePages();
    // Drops the cached copies so that the checks below see what was stored.
    file_.DiscardPages(true);
    TPage* page = nullptr;
    ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, pages[1], false, page));
    HeldPage held(file_, page);
    EXPECT_EQ(page->Count(), 0);
    EXPECT_EQ(page->NextPage(), pages[0]);
    EXPECT_EQ(page->Type(), ptLeaf);
}

TEST_F(IndexPageCacheTest, OffsetsOutsideTheFileAreRefused) {
    MakePages(2);
    // In order: the header, a place inside the header, an offset off a page boundary, a negative
    // one, and one page past the next free page. The next free offset itself is not listed,
    // because that request appends a page.
    for (std::int32_t offset :
         {0, 100, kFirstTreePage + 1, -kIndexPageSize, file_.NextFreePage() + kIndexPageSize}) {
        TPage* page = nullptr;
        EXPECT_EQ(CodeOf([&] { file_.GetPage(nullptr, kPrimaryIndex, offset, false, page); }),
                  errIndexPagesCorrupt)
            << offset;
    }
}

TEST_F(IndexPageCacheTest, ADamagedPageIsRefusedAndNotCached) {
    const std::vector<std::int32_t> pages = MakePages(3);
    struct Damage {
        const char* what;
        std::int64_t at;
        std::uint8_t byte;
    };
    // Offsets are relative to the page. Byte 2 is the high byte of the entry count, so 0x10 turns
    // one entry into 16 * 256 + 1 = 4097.
    const std::vector<Damage> damages = {
        {"page type", 0, 7},
        {"more entries than a page holds", 2, 0x10},
        {"next link", 9, 0x7F},
        {"previous link off a page boundary", 3, 0x01},
    };
    for (const Damage& damage : damages) {
        std::uint8_t original = 0;
        file_.Seek(pages[1] + damage.at, 0);
        file_.Read(&original, 1);
        // Seeks again because reading one byte has moved the position.
        file_.Seek(pages[1] + damage.at, 0);
        file_.Write(&damage.byte, 1);
        TPage* page = nullptr;
        EXPECT_EQ(CodeOf([&] { file_.GetPage(nullptr, kPrimaryIndex, pages[1], false, page); }),
                  errIndexPagesCorrupt)
            << damage.what;
        // A refused page must not stay behind, or the next request would find it in the cache and
        // skip the check.
        EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 0) << damage.what;
        file_.Seek(pages[1] + damage.at, 0);
        file_.Write(&original, 1);
        // Each round starts from an empty cache, so that the page is read again with its new
        // damage.
        file_.DiscardPages(true);
    }
    // With the bytes restored the page loads normally, so the refusals came from the damage alone.
    Touch(pages[1]);
}

TEST_F(IndexPageCacheTest, APageBeyondTheEndOfTheFileReadsAsZerosOnlyWhenExclusive) {
    TPage* page = nullptr;
    ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, file_.NextFreePage(), false, page));
    const std::int32_t unwritten = page->Offset();
    file_.ReleasePage(page);
    // Throws the appended page away unwritten. The header in memory still counts it, so its offset
    // is valid but lies past the end of the stored file.
    file_.DiscardPages(true);

    EXPECT_EQ(CodeOf([&] { file_.GetPage(nullptr, kPrimaryIndex, unwritten, false, page); }),
              errReadFailed);
    // With exclusive use the missing page is taken as zeros, which reads as a page without
    // entries; otherwise the short read is an error.
    table_.exclusive = true;
    ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, unwritten, false, page));
    EXPECT_EQ(page->Count(), 0);
    file_.ReleasePage(page);
}

TEST_F(IndexPageCacheTest, APinnedPageOutlivesADiscardAndReturnsToThePoolAtItsRelease) {
    const std::vector<std::int32_t> pages = MakePages(1);
    TPage* page = nullptr;
    ASSERT_TRUE(file_.GetPage(nullptr, kPrimaryIndex, pages[0], false, page));
    const std::int32_t idle = file_.IdlePageCount();
    file_.DiscardPages(true);
    EXPECT_EQ(file_.CachedPageCount(kPrimaryIndex), 0);
    // The pinned page has left the cache but is not idle yet, so its buffer cannot be handed out
    // while the caller reads it. The release then adds it to the pool.
    EXPECT_EQ(file_.IdlePageCount(), idle);
    EXPECT_EQ(page->PointerAt(1), 1);
    file_.ReleasePage(page);
    EXPECT_EQ(file_.IdlePageCount(), idle + 1);
}

TEST_F(IndexPageCacheTest, NoPageIsAppendedOnceTheFileIsFull) {
    // The damaged or extreme header is built on a copy and stored directly, as the file itself
    // would not reach this state in a short test.
    TIndexHeader full = file_.Header();
    // The first page boundary at or after the limit: the file never grows past it.
    full.SetNextFreePage((kMaxNextFreePage + kIndexPageSize - 1) / kIndexPageSize * kIndexPageSize);
    // HeaderChanged goes by the counter, so the stored one must differ or the new header would be
    // ignored. The rounding above turns 4097 into 8192 and leaves 8192 as it is.
    full.SetChangeCounter(full.ChangeCounter() + 5);
    file_.Seek(0, 0);
    file_.Write(full.Image().data(), kIndexPageSize);
    ASSERT_TRUE(file_.HeaderChanged());
    EXPECT_EQ(CodeOf([&] { file_.AllocatePage(nullptr, kPrimaryIndex); }), errTableFull);
}

TEST_F(IndexPageCacheTest, AChainHeadOutsideTheFileIsNeverFollowed) {
    TIndexHeader damaged = file_.Header();
    // The file has no tree pages yet, so page 64 is far outside it.
    damaged.SetFreeChainHead(kPrimaryIndex, 64 * kIndexPageSize);
    damaged.SetChangeCounter(damaged.ChangeCounter() + 5);
    file_.Seek(0, 0);
    file_.Write(damaged.Image().data(), kIndexPageSize);
    ASSERT_TRUE(file_.HeaderChanged());
    const std::int32_t next = file_.NextFreePage();
    EXPECT_EQ(CodeOf([&] { file_.AllocatePage(nullptr, kPrimaryIndex); }), errIndexPagesCorrupt);
    // The failed allocation must not fall back to appending a page, so the next free offset stays
    // put.
    EXPECT_EQ(file_.NextFreePage(), next);
}

}  // namespace
}  // namespace koralind::engine
