/*
 * Builds primary index trees from ascending keys with TIndexTreeLoader and has the tree checker
 * judge the result. A test calls CreateIndex for a new file in memory, then Load, then
 * ExpectHolds, which compares every key and record number with what was loaded. One test goes on
 * to insert, delete and search in the loaded tree.
 */
#include "engine/index/index_tree_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/index/index_tree.h"
#include "engine_error_code.h"
#include "tests/engine/index/index_file_fixture.h"
#include "tests/engine/index/index_tree_checker.h"

namespace koralind::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kLoaderPrimary = 0;

// A primary index over one 9-byte field: a plain leaf holds 255 entries, a branch page 204.
class IndexTreeLoaderTest : public ::testing::Test {
protected:
    // One byte longer than the field: Key() puts a 1 in front of the field's 9 bytes.
    static constexpr int kKeyLength = 10;
    static constexpr std::uint32_t kLeafEntries = 255;
    static constexpr std::uint32_t kBranchEntries = 204;

    // Replaces the file, so a loop can start each round without a tree, which the loader insists
    // on. The field has to be in the table before the file is built over it.
    void CreateIndex(TIndexCompression compression) {
        table_.fields = {test::MakeField(1, fldBytes, kKeyLength - 1)};
        index_ = std::make_unique<test::MemoryIndexFile>(table_);
        TIndexDefinition definition;
        definition.KeyLength = kKeyLength;
        definition.Compression = compression;
        definition.FieldNumbers = {1};
        index_->file.SetPrimaryIndex(definition);
    }

    static Bytes Key(std::uint32_t n) {
        Bytes key(kKeyLength, 0);
        key[0] = 1;
        // Doubling the number leaves an unused odd value between neighbours. For n = 40 the key is
        // 1, then 00 00 00 50, then five zero bytes; being big-endian, keys rise with n.
        PutBigEndian<std::uint32_t>(key, 1, n * 2);
        return key;
    }

    TIndexFile& File() { return index_->file; }

    void Load(std::uint32_t count) {
        TIndexTreeLoader loader(File(), nullptr, kLoaderPrimary);
        for (std::uint32_t n = 1; n <= count; ++n)
            loader.Add(Key(n).data(), static_cast<std::int32_t>(n));
        // Completes the tree after the last key. With no keys added it leaves the index without a
        // root page.
        loader.Finish();
    }

    // Sound, and holding exactly the keys of the numbers with those record numbers, in order.
    void ExpectHolds(const std::vector<std::uint32_t>& numbers) {
        const std::vector<std::string> faults = test::CheckIndexFile(File());
        // The message is evaluated only when the assertion fails, so front() is not called on an
        // empty list.
        ASSERT_TRUE(faults.empty()) << faults.front();
        test::TIndexTreeContents contents;
        if (File().RootPage(kLoaderPrimary) != 0) {
            ASSERT_TRUE(test::CheckIndexTree(File(), kLoaderPrimary, &contents).empty());
        }
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(contents.Records.size(), numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            ASSERT_EQ(contents.Keys[i], Key(numbers[i])) << i;
            ASSERT_EQ(contents.Records[i], static_cast<std::int32_t>(numbers[i])) << i;
        }
    }

    static std::vector<std::uint32_t> Upto(std::uint32_t count) {
        std::vector<std::uint32_t> numbers(count);
        for (std::uint32_t n = 1; n <= count; ++n) numbers[n - 1] = n;
        return numbers;
    }

    test::FakeIndexTable table_;
    std::unique_ptr<test::MemoryIndexFile> index_;
};

// Counts at the edges of a page and of a level: one root leaf, two leaves of which the last
// takes half from the one before, a full root branch, and a third level.
TEST_F(IndexTreeLoaderTest, BuildsASoundTreeForEveryShapeOfLevel) {
    // The products are 255 * 204 = 52020 entries, which just fill a root branch page, and 52021,
    // which need a 205th leaf and with it a third level. The last count, 52282, spreads over 206
    // leaves and leaves a remainder of 7. At 256 the second leaf would get a single entry, below
    // the 127 that the checker demands.
    const std::uint32_t counts[] = {0,
                                    1,
                                    kLeafEntries,
                                    kLeafEntries + 1,
                                    2 * kLeafEntries + 3,
                                    kLeafEntries * kBranchEntries,
                                    kLeafEntries * kBranchEntries + 1,
                                    kLeafEntries * (kBranchEntries + 1) + 7};
    for (const std::uint32_t count : counts) {
        SCOPED_TRACE(count);
        CreateIndex(icNone);
        Load(count);
        ExpectHolds(Upto(count));
        if (count == 0) {
            EXPECT_EQ(File().RootPage(kLoaderPrimary), 0);
        }
    }
}

TEST_F(IndexTreeLoaderTest, ATreeBuiltBottomUpTakesInsertsDeletesAndSearches) {
    for (const TIndexCompression compression : {icNone, icDuplicateByte}) {
        SCOPED_TRACE(static_cast<int>(compression));
        CreateIndex(compression);
        // These 775 entries fill three plain leaves and leave ten over, so the last leaf has to
        // take entries from the one before.
        const std::uint32_t count = 3 * kLeafEntries + 10;
        Load(count);
        ExpectHolds(Upto(count));

        // Odd keys fall between the loaded ones (which are even), so every full page splits.
        TIndexTree tree(File(), nullptr, kLoaderPrimary);
        // Key 40 holds 80, so 81 falls between it and the next key. Record number 100000 is far
        // above the loaded ones.
        Bytes odd = Key(40);
        PutBigEndian<std::uint32_t>(odd, 1, 2 * 40 + 1);
        ASSERT_TRUE(tree.Insert(odd.data(), 100000));
        // Removes 1, 4, 7 and so on up to 775, one key in three. The search below asks for 774,
        // which is divisible by 3 and therefore still there.
        for (std::uint32_t n = 1; n <= count; n += 3) ASSERT_TRUE(tree.Delete(Key(n).data()));
        TExactSearch found;
        ASSERT_TRUE(tree.FindExact(Key(count - 1).data(), kKeyLength, found));
        EXPECT_TRUE(found.Found);
        EXPECT_EQ(found.RecordNumber, static_cast<std::int32_t>(count - 1));
        // The whole file is checked, so a page given up by the deletes must be on a free chain and
        // not lost.
        const std::vector<std::string> faults = test::CheckIndexFile(File());
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

TEST_F(IndexTreeLoaderTest, CompressedLeavesAreFilledByBytes) {
    CreateIndex(icDuplicateByte);
    // That is 5100 entries whose keys differ in a few bytes only. The checker does not apply its
    // half-full rule to compressed leaves, so this tests order, counts and links.
    const std::uint32_t count = 20 * kLeafEntries;
    Load(count);
    ExpectHolds(Upto(count));
}

TEST_F(IndexTreeLoaderTest, AnIndexThatHasATreeIsRefused) {
    CreateIndex(icNone);
    Load(3);
    // The constructor itself refuses, before any key is added, and the three loaded entries must
    // still be there afterwards.
    EXPECT_EQ(test::CodeOf([&] { TIndexTreeLoader loader(File(), nullptr, kLoaderPrimary); }),
              errIndexPagesCorrupt);
    ExpectHolds(Upto(3));
}

}  // namespace
}  // namespace koralind::engine
