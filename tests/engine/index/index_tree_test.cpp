/*
 * Checks single operations of the index tree on small indexes whose page contents can be worked
 * out by hand. The fixture builds an in-memory index file, turns numbers into keys that sort like
 * the numbers, and changes the tree through short-lived TIndexTree objects. The tests then look at
 * pages through copied views of their type, entry counts and links, and mostly finish with a check
 * of the whole file. They cover root creation and release, splits, merging and sharing, deletes of
 * absent keys, damaged links, collation, and the restart after a change.
 */
#include "engine/index/index_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/format/index_format.h"
#include "engine/lang/language_support.h"
#include "engine_error_code.h"
#include "tests/engine/index/index_file_fixture.h"
#include "tests/engine/index/index_tree_checker.h"

namespace koralind::engine {
namespace {

using test::CheckIndexFile;
using test::FakeIndexTable;
using test::MemoryIndexFile;
using Bytes = std::vector<std::uint8_t>;

using test::CodeOf;

// A primary index over one byte field: with 9 bytes the key length is 10, so that a plain leaf
// holds 255 entries and a branch page 204.
class IndexTreeTest : public ::testing::Test {
protected:
    // Replaces the table's fields and the whole index file, so a test can call it again for a
    // fresh, empty index. The extra byte in the key length is the null flag in front of the field.
    void CreateIndex(TIndexCompression compression, std::uint8_t fieldSize = 9) {
        keyLength_ = fieldSize + 1;
        table_.fields = {test::MakeField(1, fldBytes, fieldSize)};
        index_ = std::make_unique<MemoryIndexFile>(table_);
        TIndexDefinition definition;
        definition.KeyLength = static_cast<std::uint16_t>(keyLength_);
        definition.Compression = compression;
        definition.FieldNumbers = {1};
        index_->file.SetPrimaryIndex(definition);
    }

    // The number is stored high byte first behind the flag, so comparing bytes compares numbers:
    // 258 gives 01 00 00 01 02 and then zeros. The field must have at least four bytes.
    Bytes Key(std::uint32_t n) const {
        Bytes key(keyLength_, 0);
        key[0] = 1;
        PutBigEndian<std::uint32_t>(key, 1, n);
        return key;
    }

    TIndexFile& File() { return index_->file; }

    // The number serves as the record number too, so an entry can be recognised by either.
    void Insert(std::uint32_t n) {
        TIndexTree tree(File(), nullptr, kPrimaryIndex);
        ASSERT_TRUE(tree.Insert(Key(n).data(), static_cast<std::int32_t>(n)));
    }
    void Delete(std::uint32_t n) {
        TIndexTree tree(File(), nullptr, kPrimaryIndex);
        ASSERT_TRUE(tree.Delete(Key(n).data()));
    }

    // A copy of what the tests look at, still valid after the page has been released, changed or
    // freed. For a branch page, counts holds the number of records below each entry.
    struct PageView {
        std::uint8_t type = 0;
        int count = 0;
        std::int32_t next = 0;
        std::vector<std::int32_t> pointers;
        std::vector<std::int32_t> counts;
        Bytes firstKey;
    };

    // HeldPage keeps the page while its entries are read and lets go of it on return. Entries on a
    // page are numbered from 1, while the view's vectors start at 0. firstKey stays empty for a
    // page without entries.
    PageView View(std::int32_t offset) {
        TPage* page = nullptr;
        EXPECT_TRUE(File().GetPage(nullptr, kPrimaryIndex, offset, false, page));
        HeldPage held(File(), page);
        PageView view{page->Type(), page->Count(), page->NextPage(), {}, {}, {}};
        for (int i = 1; i <= page->Count(); ++i) {
            view.pointers.push_back(page->PointerAt(i));
            view.counts.push_back(page->RecordCountAt(i));
        }
        if (page->Count() > 0) view.firstKey.assign(page->KeyAt(1), page->KeyAt(1) + keyLength_);
        return view;
    }

    // Meant for an index with entries, as RootPage is 0 for an empty one.
    PageView Root() { return View(File().RootPage(kPrimaryIndex)); }

    void ExpectSound() {
        const std::vector<std::string> faults = CheckIndexFile(File());
        EXPECT_TRUE(faults.empty()) << faults.front();
    }

    FakeIndexTable table_;
    std::unique_ptr<MemoryIndexFile> index_;
    int keyLength_ = 0;
};

TEST_F(IndexTreeTest, FirstEntryMakesARootLeafAndTheLastFreesIt) {
    CreateIndex(icNone);
    Insert(7);
    const std::int32_t root = File().RootPage(kPrimaryIndex);
    EXPECT_EQ(root, kFirstTreePage);
    EXPECT_EQ(View(root).type, ptRootLeaf);
    EXPECT_EQ(View(root).count, 1);

    Delete(7);
    EXPECT_EQ(File().RootPage(kPrimaryIndex), 0);
    EXPECT_EQ(File().FreeChainHead(kPrimaryIndex), root);
    ExpectSound();

    // The freed page must be taken from the free chain before the file grows: the root gets its
    // old offset back, the chain is empty again, and NextFreePage still lies just one page past
    // it.
    Insert(8);
    EXPECT_EQ(File().RootPage(kPrimaryIndex), root);
    EXPECT_EQ(File().FreeChainHead(kPrimaryIndex), 0);
    EXPECT_EQ(File().NextFreePage(), root + kIndexPageSize);
}

TEST_F(IndexTreeTest, The256thEntrySplitsAPlainRootLeafInHalves) {
    CreateIndex(icNone);
    for (std::uint32_t n = 1; n <= 255; ++n) Insert(n);
    const std::int32_t oldRoot = File().RootPage(kPrimaryIndex);
    EXPECT_EQ(View(oldRoot).count, 255);
    // The 256 entries are shared out as 128 and 128. Keys 1 to 128 stay in the old page, which
    // turns into an ordinary leaf, 129 opens the new right leaf, and a further page becomes the
    // root above both.
    Insert(256);

    const std::int32_t root = File().RootPage(kPrimaryIndex);
    ASSERT_NE(root, oldRoot);
    const PageView top = View(root);
    EXPECT_EQ(top.type, ptRootBranch);
    ASSERT_EQ(top.count, 2);
    EXPECT_EQ(top.pointers[0], oldRoot);
    EXPECT_EQ(top.counts, (std::vector<std::int32_t>{128, 128}));
    const PageView left = View(oldRoot);
    EXPECT_EQ(left.type, ptLeaf);
    EXPECT_EQ(left.count, 128);
    EXPECT_EQ(View(top.pointers[1]).firstKey, Key(129));
    ExpectSound();
}

TEST_F(IndexTreeTest, ALowestKeyReachesEveryPageOfTheLeftmostPath) {
    CreateIndex(icNone, 200);  // 19 entries a page
    for (std::uint32_t n = 1000; n < 1000 + 5 * 2000; n += 5) Insert(n);
    // The other keys start at 1000, so 3 becomes the lowest. Each branch entry carries the lowest
    // key below it, so the first entry has to change on every level, not in the leaf alone.
    Insert(3);
    std::int32_t offset = File().RootPage(kPrimaryIndex);
    int depth = 0;
    // Goes down through the first pointer of each page. depth counts the steps, so 3 at the end
    // stands for a root, two more branch levels and a leaf.
    for (PageView view = View(offset);; view = View(offset), ++depth) {
        EXPECT_EQ(view.firstKey, Key(3)) << "depth " << depth;
        if (IsLeafPageType(view.type)) break;
        offset = view.pointers[0];
    }
    EXPECT_GE(depth, 3);
    ExpectSound();
}

// Keys 10, 20 .. 2560 make two leaves of 128; a leaf that drops below 127 (half of 255) merges
// with its neighbour when both hold fewer than 255 together, and shares with it otherwise.
TEST_F(IndexTreeTest, AnUnderfullLeafMergesOrSharesWithItsNeighbour) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> inserts;
        std::vector<std::uint32_t> deletes;
        std::vector<std::int32_t> counts;  // of the root's entries afterwards; empty: one leaf
    };
    // After two deletes a leaf of 128 has 126, one below the limit of 127. Beside an untouched
    // neighbour that makes 254, which fits one leaf. With five more keys in the neighbour the sum
    // is 126 + 133 = 259, too many for one, so they are shared out as 130 and 129, the larger part
    // staying with the neighbour.
    const std::vector<Case> cases = {
        {"right leaf merges into the left", {}, {1290, 1300}, {}},
        {"left leaf merges into the right", {}, {10, 20}, {}},
        {"right leaf shares; the left keeps one more",
         {15, 25, 35, 45, 55},
         {1290, 1300},
         {130, 129}},
        {"left leaf shares with the right, which keeps one more",
         {2565, 2575, 2585, 2595, 2605},
         {10, 20},
         {129, 130}},
    };
    for (const Case& c : cases) {
        CreateIndex(icNone);
        for (std::uint32_t n = 10; n <= 2560; n += 10) Insert(n);
        // The cases count on this starting point, with 10 to 1280 on the left and 1290 to 2560 on
        // the right.
        ASSERT_EQ(Root().counts, (std::vector<std::int32_t>{128, 128})) << c.what;
        for (std::uint32_t n : c.inserts) Insert(n);
        for (std::uint32_t n : c.deletes) Delete(n);
        const PageView root = Root();
        if (c.counts.empty()) {
            EXPECT_EQ(root.type, ptRootLeaf) << c.what;
            EXPECT_EQ(root.count, 254) << c.what;
        } else {
            EXPECT_EQ(root.counts, c.counts) << c.what;
        }
        ExpectSound();
    }
}

TEST_F(IndexTreeTest, ACompressedLeafLeavesItsLevelOnlyWhenEmpty) {
    CreateIndex(icDuplicateByte);
    Insert(1);
    std::uint32_t n = 2;
    while (File().RootPage(kPrimaryIndex) == kFirstTreePage) Insert(n++);
    // The loop stops at the first split, the moment the root moves off the first page, so the test
    // needs no fixed number for how many compressed entries fit.
    const std::int32_t top = File().RootPage(kPrimaryIndex);
    const PageView root = Root();
    ASSERT_EQ(root.count, 2);
    const std::int32_t right = root.pointers[1];
    const int rightCount = View(right).count;
    const std::uint32_t last = n - 1;
    // Leaves just the right leaf's lowest key. If the last key is 500 and the leaf holds 200, it
    // covers 301 to 500; the loop deletes 500 down to 302, and 301 follows separately below.
    for (std::uint32_t k = last; k > last - rightCount + 1; --k) Delete(k);
    EXPECT_EQ(View(right).count, 1);
    EXPECT_EQ(Root().count, 2);
    ExpectSound();

    Delete(last - rightCount + 1);
    // The empty leaf left its level, and the root branch gave way to its one child.
    EXPECT_EQ(File().RootPage(kPrimaryIndex), kFirstTreePage);
    EXPECT_EQ(Root().type, ptRootLeaf);
    EXPECT_EQ(Root().next, 0);
    // The chain shows the order of release: the leaf was freed first, then the old root was put in
    // front of it.
    EXPECT_EQ(File().FreeChainHead(kPrimaryIndex), top);
    EXPECT_EQ(View(top).next, right);
    ExpectSound();
}

TEST_F(IndexTreeTest, DeletingAKeyTheIndexDoesNotHoldChangesNothing) {
    CreateIndex(icNone);
    // Odd numbers alone, 150 of them, so that 4 would belong between two keys that exist. A
    // missing key is reported as an error, not as a false result.
    for (std::uint32_t n = 1; n <= 300; n += 2) Insert(n);
    TIndexTree tree(File(), nullptr, kPrimaryIndex);
    EXPECT_EQ(CodeOf([&] { tree.Delete(Key(4).data()); }), errIndexPagesCorrupt);
    test::TIndexTreeContents contents;
    EXPECT_TRUE(test::CheckIndexTree(File(), kPrimaryIndex, &contents).empty());
    EXPECT_EQ(contents.Keys.size(), 150u);
    ExpectSound();
}

// A branch entry damaged on disk to point back at its own page: the descent neither loops
// forever nor changes anything, it reports the damage.
TEST_F(IndexTreeTest, ADamagedTreeIsReportedNotFollowed) {
    // The wide key keeps pages small in entries, so 2000 keys give a tree in which the root's
    // first child is itself a branch, as the ASSERT below confirms.
    CreateIndex(icNone, 200);
    for (std::uint32_t n = 1; n <= 2000; ++n) Insert(n);
    File().WritePages();
    File().DiscardPages(true);
    const std::int32_t branch = Root().pointers[0];
    ASSERT_FALSE(IsLeafPageType(View(branch).type));
    // Root and View have just read pages again. They must be dropped, or the operations below
    // would work on sound copies in memory instead of the damaged bytes.
    File().DiscardPages(true);
    struct Damage {
        const char* what;
        std::int32_t child;
    };
    for (const Damage& damage :
         {Damage{"its own page", branch}, Damage{"the root", File().RootPage(kPrimaryIndex)},
          Damage{"the header page", 0}}) {
        std::uint8_t link[4];
        PutLittleEndian<std::uint32_t>(link, 0, static_cast<std::uint32_t>(damage.child));
        // The child pointer of a branch's first entry follows the page header and that entry's
        // key.
        File().Seek(branch + kPageHeaderSize + keyLength_, 0);
        File().Write(link, 4);
        TIndexTree tree(File(), nullptr, kPrimaryIndex);
        TExactSearch found;
        EXPECT_EQ(CodeOf([&] { tree.FindExact(Key(1).data(), keyLength_, found); }),
                  errIndexPagesCorrupt)
            << damage.what;
        // Key 0 is below every stored key, so this insert goes down the leftmost path and meets
        // the damaged entry, as key 1 does.
        EXPECT_EQ(CodeOf([&] { tree.Insert(Key(0).data(), 1); }), errIndexPagesCorrupt)
            << damage.what;
        EXPECT_EQ(CodeOf([&] { tree.Delete(Key(1).data()); }), errIndexPagesCorrupt) << damage.what;
        // False here means that there was no changed page to write, so none of the failed
        // operations left a half-made change behind.
        EXPECT_FALSE(File().WritePages()) << damage.what;
        File().DiscardPages(true);
    }
}

TEST_F(IndexTreeTest, WithALanguageKeysThatDifferInAccentsAloneAreEqual) {
    table_.fields = {test::MakeField(1, fldString, 10)};
    keyLength_ = 11;
    table_.languageId = MakeLangID(0x07, 0x01);
    index_ = std::make_unique<MemoryIndexFile>(table_);
    TIndexDefinition definition;
    definition.KeyLength = 11;
    definition.FieldNumbers = {1};
    File().SetPrimaryIndex(definition);
    // The text may have at most 10 bytes, the size of the field; the rest stays zero.
    auto key = [](const std::string& text) {
        Bytes bytes(11, 0);
        bytes[0] = 1;
        std::memcpy(bytes.data() + 1, text.data(), text.size());
        return bytes;
    };
    TIndexTree tree(File(), nullptr, kPrimaryIndex);
    ASSERT_TRUE(tree.Insert(key("M\xC3\xBCller").data(), 5));
    ASSERT_TRUE(tree.Insert(key("Mayer").data(), 6));
    TExactSearch found;
    // The search key has other bytes and another length than the stored one, yet finds record 5.
    // Its position is 2 because Mayer sorts before it.
    ASSERT_TRUE(tree.FindExact(key("Muller").data(), 11, found));
    EXPECT_TRUE(found.Found);
    EXPECT_EQ(found.RecordNumber, 5);
    EXPECT_EQ(found.Position, 2);
    ASSERT_TRUE(tree.FindExact(key("Mxller").data(), 11, found));
    EXPECT_FALSE(found.Found);
}

TEST_F(IndexTreeTest, AChangeSeenOnTheWayDownRestartsTheOperation) {
    CreateIndex(icNone);
    for (std::uint32_t n = 1; n <= 600; ++n) Insert(n);
    index_->file.WritePages();
    File().DiscardPages(true);
    table_.reportChange = true;
    TIndexTree tree(File(), nullptr, kPrimaryIndex);
    TExactSearch found;
    // False means that the search has to be started again, not that the key is missing. The page
    // cache must be empty afterwards, so that the second call reads everything afresh.
    EXPECT_FALSE(tree.FindExact(Key(300).data(), 10, found));
    EXPECT_EQ(File().CachedPageCount(kPrimaryIndex), 0);
    EXPECT_TRUE(tree.FindExact(Key(300).data(), 10, found));
    EXPECT_TRUE(found.Found);
}

}  // namespace
}  // namespace koralind::engine
