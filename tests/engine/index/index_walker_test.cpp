// Walks over leaf chains whose links were damaged on disk: they end with 8965 instead of
// running round a loop for ever.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/records_bitmap.h"
#include "engine/format/key_encoding.h"
#include "engine/index/index_tree.h"
#include "engine/index/index_walker.h"
#include "engine/io/file_handler.h"
#include "tests/engine/index/index_file_fixture.h"

namespace koralind::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kIndex = 1;
constexpr int kKeyLength = 1 + 4;
constexpr int kRecords = 3000;  // several leaves
// Byte offsets of the two leaf links from the start of a page, four bytes each, used to overwrite
// them on disk directly.
constexpr std::size_t kPreviousLinkAt = 3;
constexpr std::size_t kNextLinkAt = 7;

class DamagedLeafChainTest : public ::testing::Test {
protected:
    // Builds a sound index, notes the offsets of its first and last leaf and keeps a copy of the
    // file's bytes. The index file is left closed, so each test has to open it, directly or
    // through Relink.
    void SetUp() override {
        table_.fields = {test::MakeField(1, fldInteger, 4)};
        TIndexDefinition definition;
        definition.Name = "ById";
        definition.KeyLength = kKeyLength;
        definition.FieldNumbers = {1};
        index_.file.AddSecondaryIndex(definition);
        for (std::int32_t id = 1; id <= kRecords; ++id) {
            // The fill value supplies the null flag in byte 0; the four bytes after it are
            // overwritten with the id.
            Bytes key(kKeyLength, 1);
            IntegerToKey(id, std::span(key).subspan(1, 4));
            TIndexTree tree(index_.file, nullptr, kIndex);
            ASSERT_TRUE(tree.Insert(key.data(), id));
        }
        index_.Reopen();
        TIndexWalker walker(index_.file, nullptr, kIndex);
        HeldPage leaf(index_.file);
        TEntryRef at;
        ASSERT_EQ(walker.First(leaf, at), TWalk::Found);
        firstLeaf_ = leaf->Offset();
        ASSERT_EQ(walker.Last(leaf, at), TWalk::Found);
        lastLeaf_ = leaf->Offset();
        // With a single leaf the cases that link one end to the other would be the same as those
        // that link a leaf to itself.
        ASSERT_NE(firstLeaf_, lastLeaf_);
        // Closed first, so that the bytes read below are the complete file.
        index_.file.Close();
        TFileHandler raw;
        Describe(raw);
        raw.Open();
        sound_.resize(static_cast<std::size_t>(raw.GetFileSize()));
        raw.Read(sound_.data(), static_cast<std::int64_t>(sound_.size()));
        raw.Close();
    }

    // The raw handler reaches the same in-memory file by using the index file's name.
    void Describe(TFileHandler& raw) const {
        raw.SetInMemory(true);
        raw.SetFileName(index_.name);
    }

    // Undoes a Relink by writing the saved bytes over the whole file. The index file must be
    // closed before, so that it neither holds old pages nor writes over the restored ones.
    void RestoreSoundFile() {
        TFileHandler raw;
        Describe(raw);
        raw.Open();
        raw.Write(sound_.data(), static_cast<std::int64_t>(sound_.size()));
        raw.Close();
    }

    // Points a link of the page on disk at target and opens the file again.
    void Relink(std::int32_t page, std::size_t linkAt, std::int32_t target) {
        TFileHandler raw;
        Describe(raw);
        raw.Open();
        Bytes link(4);
        PutI32(link, 0, target);
        raw.Seek(page + static_cast<std::int64_t>(linkAt), 0);
        raw.Write(link.data(), 4);
        raw.Close();
        index_.file.Open();
    }

    // Walks the whole index one way; more steps than entries means the walk went round a loop.
    std::uint16_t WalkCode(bool forward) {
        // Returns 0 when the walk reaches its end, 1 when it had to be cut off, and otherwise the
        // code of the engine error that stopped it.
        try {
            TIndexWalker walker(index_.file, nullptr, kIndex);
            HeldPage leaf(index_.file);
            TEntryRef at;
            TWalk walk = forward ? walker.First(leaf, at) : walker.Last(leaf, at);
            for (int steps = 0; walk == TWalk::Found; ++steps) {
                // On a sound chain the 3000th entry is seen with steps at 2999, so this limit is
                // not reached.
                if (steps > kRecords) return 1;
                walk = walker.Step(forward, leaf, at);
            }
        } catch (const EOSTRELEngineError& error) {
            return error.ErrorCode();
        }
        return 0;
    }

    test::FakeIndexTable table_;
    test::MemoryIndexFile index_{table_};
    std::int32_t firstLeaf_ = 0;
    std::int32_t lastLeaf_ = 0;
    Bytes sound_;
};

TEST_F(DamagedLeafChainTest, SoundChainIsWalkedBothWays) {
    // SetUp closes the file. This test shows that WalkCode gives 0 without damage, which gives the
    // error codes of the next test their meaning.
    index_.file.Open();
    EXPECT_EQ(WalkCode(true), 0);
    EXPECT_EQ(WalkCode(false), 0);
}

TEST_F(DamagedLeafChainTest, LinksLeadingBackGive8965) {
    struct Case {
        const char* name;
        bool fromFirst;
        std::size_t linkAt;
        bool targetSelf;
        bool forward;
    };
    // Each damaged link sits where the chosen direction will follow it. In the third case the
    // forward walk passes all leaves and then, where the chain should end, is sent back to the
    // first.
    const Case cases[] = {
        {"first leaf's next is itself", true, kNextLinkAt, true, true},
        {"last leaf's previous is itself", false, kPreviousLinkAt, true, false},
        {"last leaf's next is the first", false, kNextLinkAt, false, true},
        {"first leaf's previous is the last", true, kPreviousLinkAt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t page = c.fromFirst ? firstLeaf_ : lastLeaf_;
        const std::int32_t other = c.fromFirst ? lastLeaf_ : firstLeaf_;
        Relink(page, c.linkAt, c.targetSelf ? page : other);
        EXPECT_EQ(WalkCode(c.forward), errIndexPagesCorrupt);
        // MarkRange is tried on the forward cases alone, as it follows the next links. Null for
        // both bounds makes it run over the whole index and so reach the damaged link.
        if (c.forward) {
            TIndexWalker walker(index_.file, nullptr, kIndex);
            TRecordsBitmap marked;
            marked.SetSize(kRecords);
            std::uint16_t code = 0;
            try {
                walker.MarkRange(nullptr, nullptr, kKeyLength, marked);
            } catch (const EOSTRELEngineError& error) {
                code = error.ErrorCode();
            }
            EXPECT_EQ(code, errIndexPagesCorrupt);
        }
        // The walkers are out of scope by now. The file is closed before the saved bytes go back,
        // and the next case's Relink opens it again.
        index_.file.Close();
        RestoreSoundFile();
    }
}

}  // namespace
}  // namespace koralind::engine
