/*
 * Tests the index file as a whole: the stored bytes of its header, scrambling, header checks and
 * repair, the change counter, and the operations that reset the file or remove an index. Header
 * changes stay in memory until WriteHeader, and tree changes until WritePages, so tests that look
 * at stored bytes call these first. Trees are filled through TIndexTree on top of the file and
 * then verified by the tree checker, whose empty result means no complaint. The files live in
 * memory under unique names, so a second handler or index file can open the same content by name.
 */
#include "engine/index/index_file.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_settings.h"
#include "engine/format/scrambler.h"
#include "engine/index/index_tree.h"
#include "engine_error_code.h"
#include "tests/engine/index/index_file_fixture.h"
#include "tests/engine/index/index_tree_checker.h"

namespace koralind::engine {
namespace {

using test::CheckIndexTree;
using test::FakeIndexTable;
using test::MemoryIndexFile;
using Bytes = std::vector<std::uint8_t>;

using test::CodeOf;

// The whole content of an in-memory file, read through a handler of its own.
Bytes FileBytes(const std::string& name) {
    // A separate handler sees what was stored, not what the index file under test still holds in
    // its caches.
    TFileHandler raw;
    raw.SetInMemory(true);
    raw.SetFileName(name);
    raw.Open();
    Bytes bytes(static_cast<std::size_t>(raw.GetFileSize()));
    raw.Seek(0, 0);
    raw.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// The expected header page, built by hand so that a layout change shows up as a byte difference.
// Multi-byte numbers have their low byte first: 0x10 in byte 10 belongs to the number starting at
// byte 9, giving 0x10 * 256 = 4096. Names are a length byte followed by the characters, here 11 at
// 3734 and the text in 3735 to 3745.
Bytes GoldenNewFile() {
    Bytes golden(kIndexPageSize, 0);
    golden[0] = 1;      // change counter after the first write
    golden[8] = 4;      // version
    golden[10] = 0x10;  // next free page 4096
    const std::string sysDeleted = "Sys Deleted";
    golden[3734] = static_cast<std::uint8_t>(sysDeleted.size());
    std::copy(sysDeleted.begin(), sysDeleted.end(), golden.begin() + 3735);
    golden[3765] = 5;  // its key length
    golden[3979] = 1;  // written while modified
    return golden;
}

class IndexFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_.fields = {test::MakeField(1, fldBytes, 9), test::MakeField(2, fldInteger, 4)};
    }

    // The key length is one lead byte, the field's stored size and four trailing bytes: 1 + 9 + 4
    // = 14 for field 1 and 1 + 4 + 4 = 9 for field 2. It has to follow the sizes given in SetUp.
    TIndexDefinition Secondary(const std::string& name, std::uint16_t field) {
        TIndexDefinition definition;
        definition.Name = name;
        definition.KeyLength = field == 1 ? 14 : 9;
        definition.FieldNumbers = {field};
        return definition;
    }

    // One lead byte and the four bytes of field 2, with no trailing part. The name stays empty.
    TIndexDefinition Primary() {
        TIndexDefinition definition;
        definition.KeyLength = 5;
        definition.FieldNumbers = {2};
        return definition;
    }

    // Puts n behind the lead byte and again in the last four bytes, so keys are distinct and,
    // being big-endian, sort bytewise in the order of n. With the primary length of 5 both writes
    // hit bytes 1 to 4, which is harmless as the values are equal. Lengths below 5 would write
    // outside the intended places.
    static Bytes Key(int keyLength, std::uint32_t n) {
        Bytes key(keyLength, 0);
        key[0] = 1;
        PutBigEndian<std::uint32_t>(key, 1, n);
        PutBigEndian<std::uint32_t>(key, keyLength - 4, n);
        return key;
    }

    // Inserts count consecutive keys with n as the record number, and leaves the pages in the
    // cache. A failed ASSERT returns from Fill but not from the calling test, which then goes on
    // with a partly filled tree.
    void Fill(TIndexFile& file, int index, std::uint32_t first, std::uint32_t count) {
        const int keyLength = file.Shape(index).KeyLength;
        TIndexTree tree(file, nullptr, index);
        for (std::uint32_t n = first; n < first + count; ++n)
            ASSERT_TRUE(tree.Insert(Key(keyLength, n).data(), static_cast<std::int32_t>(n)));
    }

    FakeIndexTable table_;
};

TEST_F(IndexFileTest, NewFileByteForByte) {
    std::string name;
    {
        MemoryIndexFile index(table_);
        name = index.name;
        EXPECT_TRUE(index.file.HeaderModified());
        index.file.WriteHeader(false);
        EXPECT_FALSE(index.file.HeaderModified());
        index.file.Close();
        EXPECT_EQ(FileBytes(name), GoldenNewFile());
        // Opening again makes the next checks read the values from the stored header.
        index.file.Open();
        EXPECT_EQ(index.file.ChangeCounter(), 1);
        EXPECT_EQ(index.file.NextFreePage(), kFirstTreePage);
        EXPECT_EQ(index.file.Descriptor(kSysDeletedIndex).Name, "Sys Deleted");
    }
}

TEST_F(IndexFileTest, ScrambledTablesStoreEveryPageScrambled) {
    table_.scrambled = true;
    MemoryIndexFile index(table_);
    index.file.SetPrimaryIndex(Primary());
    Fill(index.file, 0, 1, 3);
    index.file.WritePages();
    index.file.WriteHeader(false);
    index.file.Close();

    Bytes stored = FileBytes(index.name);
    // Three entries fit into one leaf, so the file is the header page and a single root page.
    ASSERT_EQ(stored.size(), 2u * kIndexPageSize);
    // Each page is unscrambled by a call of its own, starting from the seed again, as pages are
    // scrambled one by one.
    UnscrambleBuffer(stored.data(), kIndexPageSize, CurrentEngineSettings().dataSeed);
    UnscrambleBuffer(stored.data() + kIndexPageSize, kIndexPageSize,
                     CurrentEngineSettings().dataSeed);
    EXPECT_EQ(stored[8], kIndexFileVersion);
    EXPECT_EQ(stored[kIndexPageSize], ptRootLeaf);
    EXPECT_EQ(stored[kIndexPageSize + 1], 3);  // entries

    // The reopened file has to undo the scrambling itself before the checker can walk the tree.
    index.file.Open();
    test::TIndexTreeContents contents;
    EXPECT_TRUE(CheckIndexTree(index.file, 0, &contents).empty());
    EXPECT_EQ(contents.Records, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(IndexFileTest, HeaderOperationsRaiseWithTheFileName) {
    MemoryIndexFile index(table_);
    index.file.AddSecondaryIndex(Secondary("Name", 1));
    try {
        // Differs from the existing name only in case, which still counts as the same name.
        index.file.AddSecondaryIndex(Secondary("NAME", 2));
        FAIL() << "a second index of that name";
    } catch (const EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), errIndexExists);
        EXPECT_NE(std::string(error.what()).find(index.name), std::string::npos);
    }
    EXPECT_EQ(CodeOf([&] { index.file.CheckHeader(); }), errHeaderCorrupt);  // no primary yet
    // CodeOf gives 0 when nothing was raised. The first primary index makes the header acceptable,
    // and a second one is refused.
    EXPECT_EQ(CodeOf([&] { index.file.SetPrimaryIndex(Primary()); }), 0);
    EXPECT_EQ(CodeOf([&] { index.file.CheckHeader(); }), 0);
    EXPECT_EQ(CodeOf([&] { index.file.SetPrimaryIndex(Primary()); }), errPrimaryIndexExists);
}

TEST_F(IndexFileTest, OpeningAHeaderWithTooManySecondaryIndexesFails) {
    MemoryIndexFile index(table_);
    index.file.WriteHeader(false);
    index.file.Close();
    {
        TFileHandler raw;
        raw.SetInMemory(true);
        raw.SetFileName(index.name);
        raw.Open();
        // Byte 13 of the header is the number of secondary indexes; the inner scope ends the raw
        // handler before the index file opens again.
        raw.Seek(13, 0);
        const std::uint8_t count = 31;
        raw.Write(&count, 1);
    }
    EXPECT_EQ(CodeOf([&] { index.file.Open(); }), errHeaderCorrupt);
    // A header that fails its check must not leave the file half open.
    EXPECT_FALSE(index.file.IsOpen());
}

TEST_F(IndexFileTest, HeaderChangedTakesOverAnotherWritersHeader) {
    MemoryIndexFile first(table_);
    first.file.WriteHeader(false);
    first.file.Close();
    first.file.Open();
    FakeIndexTable otherTable = table_;
    TIndexFile second(&otherTable);
    // The copied table still points at first.file. Without this line a change reported by
    // otherTable would discard the pages of the wrong file.
    otherTable.file = &second;
    second.SetInMemory(true);
    second.SetFileName(first.name);
    second.Open();
    EXPECT_FALSE(second.HeaderChanged());

    first.file.AddSecondaryIndex(Secondary("ByName", 1));
    first.file.WriteHeader(false);
    // The comparison rests on the change counter. On a difference the call also replaces the
    // header in memory, so the new index is visible at once and the next call finds the counters
    // equal.
    EXPECT_TRUE(second.HeaderChanged());
    EXPECT_EQ(second.SecondaryCount(), 1);
    EXPECT_EQ(second.ChangeCounter(), first.file.ChangeCounter());
    EXPECT_FALSE(second.HeaderChanged());
    second.Close();
}

TEST_F(IndexFileTest, BumpChangeCounterMarksTheTableWithoutWriting) {
    MemoryIndexFile index(table_);
    index.file.WriteHeader(false);
    index.file.Close();
    index.file.Open();
    const Bytes before = FileBytes(index.name);
    index.file.BumpChangeCounter();
    // The first WriteHeader stored 1. The bump to 2 exists in memory alone, which the byte
    // comparison below confirms.
    EXPECT_EQ(index.file.ChangeCounter(), 2);
    EXPECT_TRUE(table_.modified);
    EXPECT_EQ(FileBytes(index.name), before);
}

TEST_F(IndexFileTest, ResetCutsTheFileAndForgetsEveryTree) {
    MemoryIndexFile index(table_);
    index.file.AddSecondaryIndex(Secondary("ByName", 1));
    Fill(index.file, 1, 1, 400);
    index.file.WritePages();
    // Proves that the tree takes more than one page behind the header, so Reset has something to
    // cut off.
    ASSERT_GT(index.file.NextFreePage(), 2 * kIndexPageSize);
    index.file.Reset();
    EXPECT_EQ(index.file.GetFileSize(), kIndexPageSize);
    EXPECT_EQ(index.file.NextFreePage(), kFirstTreePage);
    EXPECT_EQ(index.file.RootPage(1), 0);
    EXPECT_EQ(index.file.FreeChainHead(1), 0);
    EXPECT_EQ(index.file.CachedPageCount(1), 0);
    EXPECT_TRUE(index.file.HeaderModified());
    // The index definition survives Reset, since Fill still takes its key length from slot 1, and
    // the new tree starts from an empty root.
    Fill(index.file, 1, 1, 10);
    EXPECT_TRUE(test::CheckIndexFile(index.file).empty());
}

// Deleting secondary index 1 of 3 moves the others down with their cached, still unwritten
// pages; the removed index's pages belong to nothing any more.
TEST_F(IndexFileTest, DeleteIndexMovesTheCachesOfTheLaterSlots) {
    MemoryIndexFile index(table_);
    for (const char* name : {"A", "B", "C"}) index.file.AddSecondaryIndex(Secondary(name, 1));
    // The three key ranges do not overlap, so a tree that ends up under the wrong slot shows in
    // its keys.
    Fill(index.file, 1, 1, 300);
    Fill(index.file, 2, 1000, 300);
    Fill(index.file, 3, 5000, 20);
    test::TIndexTreeContents before;
    ASSERT_TRUE(CheckIndexTree(index.file, 2, &before).empty());

    // B and C move down to slots 1 and 2, and the descriptor of A is parked behind them in slot 3.
    index.file.DeleteIndex(1, true);
    EXPECT_EQ(index.file.SecondaryCount(), 2);
    EXPECT_EQ(index.file.Descriptor(1).Name, "B");
    EXPECT_EQ(index.file.Descriptor(3).Name, "A");
    EXPECT_EQ(index.file.CachedPageCount(3), 0);
    test::TIndexTreeContents after;
    EXPECT_TRUE(CheckIndexTree(index.file, 1, &after).empty());
    EXPECT_EQ(after.Keys, before.Keys);
    EXPECT_TRUE(test::CheckIndexFile(index.file, true).empty());

    // The first check ran on moved cache pages. After the round trip through the file the same
    // keys must be found from the stored root.
    index.Reopen();
    after = {};
    EXPECT_TRUE(CheckIndexTree(index.file, 1, &after).empty());
    EXPECT_EQ(after.Keys, before.Keys);

    // A new index in the parked slot starts a tree of its own.
    index.file.AddSecondaryIndex(Secondary("D", 2));
    // The slot last described A; taking over A's old root would attach foreign pages to D.
    EXPECT_EQ(index.file.RootPage(3), 0);
    Fill(index.file, 3, 1, 50);
    EXPECT_TRUE(test::CheckIndexFile(index.file, true).empty());
}

TEST_F(IndexFileTest, RepairHeaderLogsThroughTheTable) {
    MemoryIndexFile index(table_);
    index.file.AddSecondaryIndex(Secondary("Ninth", 1));
    TIndexDefinition damaged = Secondary("9th", 1);
    // Puts a name with a leading digit into the header behind AddSecondaryIndex. The repair keeps
    // the text and prefixes an underscore, so 9th becomes _9th.
    index.file.SetIndexNameAndFields(1, damaged);
    index.file.RepairHeader(nullptr, false);
    ASSERT_FALSE(table_.repairLog.empty());
    // Only the first log entry is compared; further repairs of this header may follow it.
    EXPECT_EQ(table_.repairLog.front(), "Invalid index name for index 9th, error fixed");
    EXPECT_EQ(index.file.Descriptor(1).Name, "_9th");
}

}  // namespace
}  // namespace koralind::engine
