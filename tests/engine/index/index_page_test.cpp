/*
 * Exercises TPage in memory, without an index file. The fixture fills one leaf and one branch page
 * with the same four keys; a test moves or edits them, then reads back the position, the count or
 * the packed size. Tree searches leave their result in EditPosition, cursor seeks in SeekPosition,
 * and the seeks also add to a record counter owned by the caller. Entries are numbered from 1, and
 * position 0 stands before the first entry when inserting. Several methods start from a position
 * that the test must set by hand first.
 */
#include "engine/index/index_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/records_bitmap.h"
#include "engine_error_code.h"

namespace koralind::engine {
namespace {

using Key = std::array<std::uint8_t, 4>;

// The number is stored big-endian so that comparing bytes from the left orders keys as their
// numbers: 10 becomes 00 00 00 0A and stays below 256, which is 00 00 01 00.
Key K(std::uint32_t value) {
    Key key{};
    PutBigEndian<std::uint32_t>(key, 0, value);
    return key;
}

// Keys 10, 20, 30, 40; a leaf points at records 5, 6, 7, 9, a branch page counts 3, 4, 5, 6
// records below its entries.
class IndexPageTest : public ::testing::Test {
protected:
    void Fill(TPage& page, bool leaf) {
        // The shape has to be set before the inserts: InsertEntryAfter receives a bare key
        // pointer, so the key length of 4 can only come from the page.
        page.SetIndex(1, TIndexShape{4, true, icNone});
        page.Clear();
        page.SetType(leaf ? ptLeaf : ptBranch);
        // The step from 7 to 9 is deliberate data for the tests: it ends a run of consecutive
        // records, and 9 is past the end of the bit set used for marking.
        const std::int32_t pointers[] = {5, 6, 7, 9};
        // The counts all differ, so the sums before positions 1 to 4 are 0, 3, 7 and 12 and a
        // wrong position shows up as a wrong sum. They matter on the branch page alone; a leaf
        // counts one record for each entry, whatever is passed here.
        const std::int32_t counts[] = {3, 4, 5, 6};
        // Position i is the last entry so far, 0 on the empty page, so each insert appends and key
        // 10 * (i + 1) ends up at position i + 1.
        for (int i = 0; i < 4; ++i)
            page.InsertEntryAfter(i, K(10 * (i + 1)).data(), pointers[i], counts[i]);
    }

    TPage leaf_{nullptr};
    TPage branch_{nullptr};
    TIndexKeyOrder order_;

    // The framework builds a new fixture for each test, so a test may remove entries or move
    // positions without affecting the others.
    void SetUp() override {
        Fill(leaf_, true);
        Fill(branch_, false);
    }
};

// The searches differ in where a missing key leaves them. For 5, below every entry, FindExact and
// FindDeletePosition stop on entry 1, while FindInsertPosition gives 0, the position after which
// the new entry goes. For 25 the position is 2, the last entry below it. An equal key, 40, gives
// 4, so an insert would follow the entry it equals.
TEST_F(IndexPageTest, PositionsOfTheTreeSearches) {
    struct Case {
        const char* what;
        std::function<bool(TPage&, const Key&)> search;
        bool leaf;
        std::uint32_t key;
        int position;
        bool answer;
    };
    auto exact = [this](TPage& p, const Key& k) { return p.FindExact(order_, k.data(), 4); };
    // For the insert rows only the position is tested. The fixed false merely gives the lambda the
    // signature of the table, which is why their answer column is false throughout.
    auto insert = [this](TPage& p, const Key& k) {
        p.FindInsertPosition(order_, k.data(), 4);
        return false;
    };
    auto remove = [this](TPage& p, const Key& k) {
        return p.FindDeletePosition(order_, k.data(), 4);
    };
    // On a branch page an equal key still sets position 3, but the answer stays false: a branch
    // entry leads to a subtree and is not itself the record looked for.
    const std::vector<Case> cases = {
        {"exact hit on a leaf", exact, true, 30, 3, true},
        {"exact hit on a branch page answers false", exact, false, 30, 3, false},
        {"exact miss", exact, true, 25, 2, false},
        {"exact below all", exact, true, 5, 1, false},
        {"insert after the last below", insert, true, 25, 2, false},
        {"insert below all", insert, true, 5, 0, false},
        {"insert above all", insert, true, 99, 4, false},
        {"insert equal to the last", insert, true, 40, 4, false},
        {"insert just below the last", insert, true, 39, 3, false},
        {"delete hit", remove, true, 40, 4, true},
        {"delete below all", remove, true, 5, 1, false},
    };
    for (const Case& c : cases) {
        // The rows share the two pages, so each search starts with the position that an earlier
        // row left and must not depend on it.
        TPage& page = c.leaf ? leaf_ : branch_;
        EXPECT_EQ(c.search(page, K(c.key)), c.answer) << c.what;
        EXPECT_EQ(page.EditPosition, c.position) << c.what;
    }
}

// A seek on a leaf may stop on either side of a missing key: for 25, forward gives entry 3 and
// backward entry 2. On a branch page it gives entry 2 even when going forward, because keys from
// 20 up to just below 30 belong under that entry and the search has to go down there.
TEST_F(IndexPageTest, PositionsAndCountsOfTheCursorSeeks) {
    struct Case {
        const char* what;
        std::function<bool(TPage&, const Key&, std::int64_t&)> seek;
        bool leaf;
        std::uint32_t key;
        int position;
        bool answer;
        // What the seek adds to the counter: the records before the position it reached. On the
        // leaf that is the position less one, so entry 4 gives 3; on the branch page it is the sum
        // of the earlier counts, so entry 3 gives 3 + 4 = 7.
        std::int64_t counted;
    };
    auto forward = [this](TPage& p, const Key& k, std::int64_t& n) {
        return p.SeekWithDirection(order_, k.data(), 4, true, n);
    };
    auto backward = [this](TPage& p, const Key& k, std::int64_t& n) {
        return p.SeekWithDirection(order_, k.data(), 4, false, n);
    };
    auto notBelow = [this](TPage& p, const Key& k, std::int64_t& n) {
        return p.SeekFirstNotBelow(order_, k.data(), 4, n);
    };
    auto notAbove = [this](TPage& p, const Key& k, std::int64_t& n) {
        return p.SeekLastNotAbove(order_, k.data(), 4, n);
    };
    // The flag decides where a scan rests when the bound itself is missing. With true it stops on
    // the first entry above, 3 for key 25; with false it stays on the last entry below, 2. In both
    // cases the answer is false.
    auto scanStop = [this](TPage& p, const Key& k, std::int64_t& n) {
        return p.ScanWithinBound(order_, k.data(), 4, true, n);
    };
    auto scan = [this](TPage& p, const Key& k, std::int64_t& n) {
        return p.ScanWithinBound(order_, k.data(), 4, false, n);
    };
    const std::vector<Case> cases = {
        {"forward hit", forward, true, 20, 2, true, 1},
        {"forward: the first entry above", forward, true, 25, 3, false, 2},
        {"forward past the end: the last entry", forward, true, 45, 4, false, 3},
        {"backward: the last entry below", backward, true, 25, 2, false, 1},
        {"backward below all: the first entry", backward, true, 5, 1, false, 0},
        {"forward on a branch page: the last entry below", forward, false, 25, 2, false, 3},
        {"forward hit on a branch page", forward, false, 30, 3, true, 7},
        {"not below on a leaf", notBelow, true, 25, 3, false, 2},
        {"not below on a branch page", notBelow, false, 25, 2, false, 3},
        {"not above", notAbove, true, 25, 2, false, 1},
        {"not above below all", notAbove, true, 5, 1, false, 0},
        {"scan to an equal entry", scanStop, true, 30, 3, true, 2},
        {"scan stopping at the entry above", scanStop, true, 25, 3, false, 2},
        {"scan ending on the last entry below", scan, true, 25, 2, false, 1},
        {"scan on a branch page", scan, false, 25, 2, false, 3},
        {"scan to an equal branch entry", scan, false, 30, 3, false, 7},
    };
    for (const Case& c : cases) {
        TPage& page = c.leaf ? leaf_ : branch_;
        // Starting at 100 instead of 0 shows that a seek adds to the caller's counter: one that
        // overwrote it would fail the comparison. A cursor needs this to sum the counts of the
        // pages on its way down.
        std::int64_t counter = 100;
        EXPECT_EQ(c.seek(page, K(c.key), counter), c.answer) << c.what;
        EXPECT_EQ(page.SeekPosition, c.position) << c.what;
        EXPECT_EQ(counter, 100 + c.counted) << c.what;
    }
    // GoLast adds like the seeks, here 3 + 4 + 5, taking 100 to 112. GoFirst does not add to that:
    // the counter stands at 1 afterwards.
    std::int64_t counter = 100;
    branch_.GoLast(counter);
    EXPECT_EQ(branch_.SeekPosition, 4);
    EXPECT_EQ(counter, 112);
    branch_.GoFirst(counter);
    EXPECT_EQ(branch_.SeekPosition, 1);
    EXPECT_EQ(counter, 1);
}

// Counting from the far end with the page's total must give what the count from the front
// gives, at every position of either kind of page and when the total is not known.
TEST_F(IndexPageTest, RecordsBeforeAreTheSameFromEitherEnd) {
    for (const TPage* page : {&leaf_, &branch_}) {
        // The loop goes one step past both ends on purpose. RecordsBefore accepts 0 and Count() +
        // 1, although PointerAt refuses the same positions.
        for (int position = 0; position <= page->Count() + 1; ++position) {
            const std::int64_t fromFront = page->RecordsBefore(position);
            EXPECT_EQ(page->RecordsBefore(position, page->SubtreeTotal()), fromFront)
                << (page->IsLeaf() ? "leaf" : "branch") << " at " << position;
            EXPECT_EQ(page->RecordsBefore(position, -1), fromFront) << position;
        }
    }
    // Worked from the far end, this is the total 18 less the 6 of the last entry, again 12. With a
    // total of 2 the same subtraction would give 2 - 6 = -4, so the count from the front has to be
    // used.
    EXPECT_EQ(branch_.RecordsBefore(4, branch_.SubtreeTotal()), 3 + 4 + 5);
    // A parent whose count is below what the page holds (a damaged file) gives no negative rank.
    EXPECT_EQ(branch_.RecordsBefore(4, 2), 3 + 4 + 5);
}

TEST_F(IndexPageTest, SearchesOfAnEmptyPageAreRefused) {
    TPage empty(nullptr);
    // This gives the page a key length but no entries, so the refusal comes from the empty page
    // and not from a missing shape.
    empty.SetIndex(1, TIndexShape{4, true, icNone});
    std::int64_t counter = 0;
    const Key key = K(1);
    for (const auto& search : std::vector<std::function<void()>>{
             [&] { empty.FindExact(order_, key.data(), 4); },
             [&] { empty.FindInsertPosition(order_, key.data(), 4); },
             [&] { empty.SeekWithDirection(order_, key.data(), 4, true, counter); }}) {
        // The error is caught by hand because its code matters as well as its type. ADD_FAILURE
        // does not leave the function, so the remaining searches still run after one that fails to
        // throw.
        try {
            search();
            ADD_FAILURE() << "an empty page was searched";
        } catch (const EOSTRELEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), errIndexPagesCorrupt);
        }
    }
}

// A position outside the page's entries comes from a damaged count or pointer: the engine's
// corruption error, never a write past the entries.
TEST_F(IndexPageTest, PositionsOutsideTheEntriesAreCorruption) {
    const Key key = K(50);
    TPage other(nullptr);
    // The 8-byte keys make this page incompatible with leaf_, whose keys have 4; the last case
    // needs that difference.
    other.SetIndex(1, TIndexShape{8, true, icNone});
    other.Clear();
    other.SetType(ptLeaf);
    // Each position is the nearest one that is wrong: with four entries, inserting after 4 or
    // after 0 is valid, while 5 and -1 are not. Moving three entries from entry 3 on would need an
    // entry 5. The key lengths agree in that case, so only the range can be the reason for the
    // refusal.
    const struct {
        const char* name;
        std::function<void()> action;
    } cases[] = {
        {"pointer at 0", [&] { leaf_.PointerAt(0); }},
        {"pointer past the last", [&] { leaf_.PointerAt(5); }},
        {"insert past the last", [&] { leaf_.InsertEntryAfter(5, key.data(), 1, 0); }},
        {"insert before the first", [&] { leaf_.InsertEntryAfter(-1, key.data(), 1, 0); }},
        {"remove past the last", [&] { leaf_.RemoveEntry(5); }},
        {"move more than the source holds", [&] { branch_.MoveEntriesFrom(leaf_, 3, 3, 0); }},
        {"move between key lengths", [&] { other.MoveEntriesFrom(leaf_, 1, 1, 0); }},
    };
    for (const auto& c : cases) EXPECT_EQ(test::CodeOf(c.action), errIndexPagesCorrupt) << c.name;
    // The refused calls must also leave the entry count alone; a check made after the count was
    // changed would show here.
    EXPECT_EQ(leaf_.Count(), 4);
}

// A run includes the entry it starts from. With records 5, 6, 7 and 9, going forward from entry 1
// gives 3, or 2 when the maximum is 2, and going backward from entry 3 gives 3 again. Entry 4 has
// no neighbouring number, so its run is 1 in both directions.
TEST_F(IndexPageTest, RunsOfConsecutiveRecords) {
    struct Case {
        int from;
        bool forward;
        int maximum;
        int length;
    };
    for (const Case& c : std::vector<Case>{{1, true, 10, 3},
                                           {1, true, 2, 2},
                                           {3, false, 10, 3},
                                           {4, true, 10, 1},
                                           {4, false, 10, 1}}) {
        // RunLength takes its start from EditPosition and not from an argument, so this must come
        // first.
        leaf_.EditPosition = c.from;
        EXPECT_EQ(leaf_.RunLength(c.forward, c.maximum), c.length)
            << c.from << (c.forward ? " forward" : " backward");
    }
}

TEST_F(IndexPageTest, SkippingToMarkedRecordsAndMarkingARange) {
    TRecordsBitmap marked;
    marked.SetSize(8);  // record 9 lies beyond the bit set and never counts as marked
    marked.Include(7);
    marked.Include(9 - 1);

    std::int64_t counter = 0;
    // The skip starts at SeekPosition. Record 5 at entry 1 is not marked and record 7 at entry 3
    // is, so the position moves by two entries and the counter goes up by 2. The null bound means
    // no limit.
    leaf_.SeekPosition = 1;
    EXPECT_TRUE(leaf_.SkipToMarked(order_, marked, true, nullptr, 4, counter));
    EXPECT_EQ(leaf_.SeekPosition, 3);
    EXPECT_EQ(counter, 2);

    // Entry 3 is still marked, but its key 30 is above the bound 20. The skip ends on the same
    // entry with the same count, and only the answer tells the caller that the range is over.
    const Key bound = K(20);
    counter = 0;
    leaf_.SeekPosition = 1;
    EXPECT_FALSE(leaf_.SkipToMarked(order_, marked, true, bound.data(), 4, counter));
    EXPECT_EQ(leaf_.SeekPosition, 3);
    EXPECT_EQ(counter, 2);

    marked.ClearAll();
    marked.Include(5);
    counter = 0;
    // Going backward lowers the counter: from entry 4 to record 5 at entry 1 is three steps, hence
    // -3.
    leaf_.SeekPosition = 4;
    EXPECT_TRUE(leaf_.SkipToMarked(order_, marked, false, nullptr, 4, counter));
    EXPECT_EQ(leaf_.SeekPosition, 1);
    EXPECT_EQ(counter, -3);

    marked.ClearAll();
    // From entry 2 with bound 30, records 6 and 7 are marked, and the answer is false because
    // entry 40 ends the range within this page. With bound 50 the page runs out first and the
    // answer is true, so the range may go on in the next leaf.
    leaf_.SeekPosition = 2;
    EXPECT_FALSE(leaf_.MarkRange(order_, marked, K(30).data(), 4));
    EXPECT_EQ(marked.CountSet(), 2);
    EXPECT_TRUE(marked.IsSet(6) && marked.IsSet(7));
    // The bits from the first call are kept, so starting at entry 1 adds only record 5 and the
    // total goes from 2 to 3.
    leaf_.SeekPosition = 1;
    EXPECT_TRUE(leaf_.MarkRange(order_, marked, K(50).data(), 4));
    EXPECT_EQ(marked.CountSet(), 3);  // 9 is beyond the bit set
}

TEST_F(IndexPageTest, AssignCopiesEntriesAndPositions) {
    // The two positions differ so that a copy that mixed them up, or took one for both, would be
    // noticed.
    leaf_.EditPosition = 3;
    leaf_.SeekPosition = 2;
    leaf_.SetOffset(8192);
    TPage copy(nullptr);
    copy.Assign(leaf_);
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.EditPosition, 3);
    EXPECT_EQ(copy.SeekPosition, 2);
    EXPECT_EQ(copy.Offset(), 8192);
    EXPECT_EQ(copy.PointerAt(4), 9);
    EXPECT_EQ(copy.Type(), ptLeaf);
    EXPECT_TRUE(copy.Modified());
    // Changing the source after the copy shows that the two pages do not share their entries.
    leaf_.RemoveEntry(1);
    EXPECT_EQ(copy.Count(), 4);
}

// A cursor's copy is reused for the leaves and branch pages of every index it walks: whatever
// the copy held before, of another key length or more entries, it then holds the source alone.
TEST_F(IndexPageTest, AReusedCopyHoldsTheSourceAlone) {
    struct Case {
        const char* what;
        int heldKeyLength;
        int heldCount;
        bool leafSource;
    };
    const Case cases[] = {
        {"wider slots and more entries before, branch source", 8, 9, false},
        {"wider slots and more entries before, leaf source", 8, 9, true},
        {"narrower slots and fewer entries before", 2, 1, false},
    };
    for (const Case& c : cases) {
        TPage copy(nullptr);
        copy.SetIndex(2, TIndexShape{c.heldKeyLength, true, icNone});
        copy.SetType(ptBranch);
        // The old content uses values that occur nowhere in the source, so a slot left over from
        // it cannot pass for a copied one. The filler must be as long as the held key, since the
        // insert reads that many bytes from it.
        const std::vector<std::uint8_t> filler(static_cast<std::size_t>(c.heldKeyLength), 0xEE);
        // The same key goes in repeatedly: InsertEntryAfter puts an entry where it is told and
        // leaves order and uniqueness to the caller.
        for (int i = 0; i < c.heldCount; ++i) copy.InsertEntryAfter(i, filler.data(), 77, 88);
        const TPage& source = c.leafSource ? leaf_ : branch_;
        copy.Assign(source);
        // This one must stop the test, because the loop below reads positions 1 to 4.
        ASSERT_EQ(copy.Count(), 4) << c.what;
        EXPECT_EQ(copy.KeyLength(), 4) << c.what;
        for (int position = 1; position <= 4; ++position) {
            EXPECT_EQ(std::memcmp(copy.KeyAt(position), source.KeyAt(position), 4), 0) << c.what;
            EXPECT_EQ(copy.PointerAt(position), source.PointerAt(position)) << c.what;
            EXPECT_EQ(copy.RecordCountAt(position), source.RecordCountAt(position)) << c.what;
        }
        // Sums must follow the new entries too. Nine old entries of 88 records would give 792
        // instead of 18 for the branch source, or 4 for the leaf, where each entry is one record.
        EXPECT_EQ(copy.SubtreeTotal(), c.leafSource ? 4 : 3 + 4 + 5 + 6) << c.what;
        EXPECT_EQ(copy.RecordsBefore(3), c.leafSource ? 2 : 3 + 4) << c.what;
    }
}

TEST_F(IndexPageTest, PackedSizeFollowsTheEntries) {
    TPage page(nullptr);
    page.SetIndex(1, TIndexShape{8, true, icDuplicateByte});
    page.SetType(ptLeaf);
    // The keys differ in their last byte only, so after a the key b needs just one byte of its
    // own. The first entry takes 14 bytes with its whole key and the second 2 + 1 + 4 = 7,
    // together 21. Once a is removed, b has no entry before it to share bytes with, so it needs
    // all 8 again and the size returns to 14, not 7.
    const std::uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    page.InsertEntryAfter(0, a, 1, 0);
    EXPECT_EQ(page.UsedBytes(), 2 + 8 + 4);
    page.InsertEntryAfter(1, b, 2, 0);
    EXPECT_EQ(page.UsedBytes(), 14 + 2 + 1 + 4);
    page.RemoveEntry(1);
    EXPECT_EQ(page.UsedBytes(), 14);
    EXPECT_FALSE(page.Overflows());
}

// Inserts and removals re-count only the entries next to the change; the page's packed size
// must stay what counting the whole page gives, for every kind of compression, and the image
// packed from it must read back.
TEST_F(IndexPageTest, PackedSizeFollowsInsertsAndRemovalsAnywhere) {
    for (const TIndexCompression compression : {icDuplicateByte, icTrailingByte, icFull}) {
        for (const bool unique : {true, false}) {
            SCOPED_TRACE(testing::Message() << "compression " << int{compression} << " unique "
                                            << unique);
            TPage page(nullptr);
            page.SetIndex(1, TIndexShape{12, unique, compression});
            page.SetType(ptLeaf);
            // The fixed seed makes every run use the same steps, so a reported step number can be
            // reproduced.
            std::mt19937 random(7);
            for (int step = 0; step < 600; ++step) {
                const int count = page.Count();
                // One step in three removes an entry, so the page grows until it overflows; from
                // then on removals are forced until it fits. The sizes around the limit are thus
                // visited again and again.
                if (count > 0 && (page.Overflows() || random() % 3 == 0)) {
                    page.RemoveEntry(1 + static_cast<int>(random() % count));
                } else {
                    // Keys share leading bytes and end in zeros often, so that both counts vary.
                    std::uint8_t key[12] = {};
                    // Between 1 and 12 bytes are filled and the rest stay zero, which gives
                    // trailing compression something to drop. The first four bytes are only 0 or
                    // 1, so neighbours often share a beginning.
                    const int used = 1 + static_cast<int>(random() % 12);
                    for (int i = 0; i < used; ++i)
                        key[i] = static_cast<std::uint8_t>(i < 4 ? random() % 2 : random() % 256);
                    // The place is random and ignores key order, so an insert can change what the
                    // entry after it shares with the one before, at the front, in the middle or at
                    // the end.
                    page.InsertEntryAfter(static_cast<int>(random() % (count + 1)), key, step, 0);
                }
                // The comparison size comes from a second page, made anew in each step, so that
                // taking it cannot correct the size kept by the page under test.
                TPage recounted(nullptr);
                recounted.Assign(page);
                recounted.SetType(ptLeaf);
                // Stopping at the first difference matters: each size builds on the previous one,
                // so later steps would only repeat the error.
                ASSERT_EQ(page.UsedBytes(), recounted.UsedBytes()) << "step " << step;
            }
            while (page.Overflows()) page.RemoveEntry(1);
            std::vector<std::uint8_t> image(kIndexPageSize);
            // The loop above has removed entries until the page fits, as the image has room for
            // exactly one page.
            page.Pack(image);
            TPage read(nullptr);
            // The reading page needs the same key length, uniqueness and compression that the
            // image was packed with, and needs them before Expand.
            read.SetIndex(1, TIndexShape{12, unique, compression});
            ASSERT_EQ(read.Expand(image, 1 << 30, false), 0);
            EXPECT_EQ(read.Count(), page.Count());
            EXPECT_EQ(read.UsedBytes(), page.UsedBytes());
        }
    }
}

}  // namespace
}  // namespace koralind::engine
