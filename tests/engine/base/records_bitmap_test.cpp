/*
 * Pins down a bitmap over record numbers from 1 to its size, kept in 32-bit words with record 1 in
 * the lowest bit of the first. The tests size it, set and clear records, combine bitmaps, and
 * check the outcome by listing, counting and searching. A recurring concern is the spare bits
 * between the size and the end of the last word: whatever SetAll or Invert leaves in them, they
 * must not be counted, found or turned into set records by growth. A stack that recycles bitmaps
 * is covered as well.
 */
#include "engine/base/records_bitmap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/base/engine_heap.h"

namespace koralind::engine {
namespace {

// Sizes the bitmap first so that the records lie within it. Nothing is cleared, so the result is
// exactly the listed records only if the bitmap held none before.
void Fill(TRecordsBitmap& bitmap, std::int32_t size, std::initializer_list<std::int32_t> records) {
    bitmap.SetSize(size);
    for (std::int32_t r : records) bitmap.Include(r);
}

// Asks for one record after another, so the list is ascending and does not lean on the counts and
// searches that other tests check.
std::vector<std::int32_t> SetRecords(const TRecordsBitmap& bitmap) {
    std::vector<std::int32_t> result;
    for (std::int32_t r = 1; r <= bitmap.Size(); ++r) {
        if (bitmap.IsSet(r)) result.push_back(r);
    }
    return result;
}

TEST(RecordsBitmap, NewBitmapIsEmpty) {
    TRecordsBitmap bitmap;
    EXPECT_EQ(bitmap.Size(), 0);
    EXPECT_EQ(bitmap.RoundedSize(), 0);
    EXPECT_EQ(bitmap.WordCount(), 0);
    EXPECT_EQ(bitmap.BufferSize(), 0);
    EXPECT_EQ(bitmap.Bits(), nullptr);
    EXPECT_EQ(bitmap.CountSet(), 0);
}

TEST(RecordsBitmap, RecordsMapToBitsOfAscendingWords) {
    const std::int64_t heapBefore = EngineHeapUsed();
    TRecordsBitmap bitmap;
    Fill(bitmap, 33, {1, 32, 33});
    // 33 records round up to two words of 32, which need 8 bytes, yet the buffer takes a whole
    // step of 1,024.
    EXPECT_EQ(bitmap.RoundedSize(), 64);
    EXPECT_EQ(bitmap.WordCount(), 2);
    EXPECT_EQ(bitmap.BufferSize(), 1024);
    EXPECT_GE(EngineHeapUsed() - heapBefore, 1024);
    // Records 1 and 32 are bits 0 and 31 of the first word; record 33 is bit 0 of the second.
    EXPECT_EQ(bitmap.Bits()[0], 0x80000001u);
    EXPECT_EQ(bitmap.Bits()[1], 0x00000001u);
    bitmap.Exclude(32);
    EXPECT_FALSE(bitmap.IsSet(32));
    EXPECT_TRUE(bitmap.IsSet(33));
    EXPECT_EQ(bitmap.CountSet(), 2);
}

TEST(RecordsBitmap, SizeChangesKeepBitsAndGrowTheBufferInSteps) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 100, {7, 100});
    bitmap.SetSize(8192);  // 1,024 bytes: still one step
    EXPECT_EQ(bitmap.BufferSize(), 1024);
    // One record more needs 257 words, or 1,028 bytes, and so a second step.
    bitmap.SetSize(8193);
    EXPECT_EQ(bitmap.BufferSize(), 2048);
    EXPECT_EQ(bitmap.WordCount(), 257);
    EXPECT_EQ(SetRecords(bitmap), (std::vector<std::int32_t>{7, 100}));
    // Shrinking keeps the buffer; size 0 gives it up.
    bitmap.SetSize(50);
    EXPECT_EQ(bitmap.BufferSize(), 2048);
    EXPECT_EQ(SetRecords(bitmap), (std::vector<std::int32_t>{7}));
    bitmap.SetSize(0);
    EXPECT_EQ(bitmap.BufferSize(), 0);
    EXPECT_EQ(bitmap.Bits(), nullptr);
}

TEST(RecordsBitmap, SetAllCountsOnlyRecordsAndGrowingKeepsNewRecordsClear) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(33);
    bitmap.SetAll();
    EXPECT_EQ(bitmap.CountSet(), 33);
    // Records 34 to 40 lie in the word that already holds 33, so they were spare bits when SetAll
    // ran and must be cleared as they become records.
    bitmap.SetSize(40);
    EXPECT_EQ(bitmap.CountSet(), 33);
    for (std::int32_t r = 34; r <= 40; ++r) EXPECT_FALSE(bitmap.IsSet(r)) << r;
    // Past the first word and past the whole buffer of the old size.
    bitmap.SetSize(8192);
    EXPECT_EQ(bitmap.CountSet(), 33);
    bitmap.SetAll();
    // 8,192 records fill the 1,024-byte buffer exactly, so the added records lie wholly in new
    // memory, which must start clear.
    bitmap.SetSize(9000);
    EXPECT_EQ(bitmap.CountSet(), 8192);
}

TEST(RecordsBitmap, RecordsCutOffByAShrinkComeBackClear) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 100, {5, 50, 99});
    // Record 50 lies in the second word and 99 in the fourth, so neither shares a word with the
    // new last record.
    bitmap.SetSize(10);
    bitmap.SetSize(100);
    EXPECT_EQ(SetRecords(bitmap), (std::vector<std::int32_t>{5}));
}

TEST(RecordsBitmap, InvertedSpareBitsStayIgnoredAndClearOnGrowth) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 10, {3});
    bitmap.Invert();
    // One set record out of 10 becomes nine; the other 22 bits of the word are spare and do not
    // count.
    EXPECT_EQ(bitmap.CountSet(), 9);
    EXPECT_FALSE(bitmap.IsSet(3));
    bitmap.SetSize(64);
    EXPECT_EQ(bitmap.CountSet(), 9);
    std::int32_t r = 10;
    std::int32_t position = 0;
    // Nothing is set after record 10, so the search fails and leaves r where it was.
    EXPECT_FALSE(bitmap.FindNext(r, 1, position));
    EXPECT_EQ(r, 10);
}

TEST(RecordsBitmap, ClearAllAndCombinations) {
    TRecordsBitmap a;
    TRecordsBitmap b;
    Fill(a, 70, {1, 2, 3, 65});
    Fill(b, 70, {2, 3, 4, 70});
    TRecordsBitmap both;
    both.Assign(a);
    both.AndWith(b);
    EXPECT_EQ(SetRecords(both), (std::vector<std::int32_t>{2, 3}));
    TRecordsBitmap either;
    either.Assign(a);
    either.OrWith(b);
    EXPECT_EQ(SetRecords(either), (std::vector<std::int32_t>{1, 2, 3, 4, 65, 70}));
    either.ClearAll();
    EXPECT_EQ(either.CountSet(), 0);
    EXPECT_EQ(either.Size(), 70);
}

TEST(RecordsBitmap, CombiningWithASmallerBitmapTreatsMissingRecordsAsClear) {
    TRecordsBitmap large;
    TRecordsBitmap small;
    Fill(large, 100, {1, 40, 99});
    Fill(small, 32, {1, 2});
    TRecordsBitmap both;
    both.Assign(large);
    // The smaller bitmap ends at 32, so 40 and 99 count as clear there and drop out, and 2 is
    // missing from the larger one.
    both.AndWith(small);
    EXPECT_EQ(SetRecords(both), (std::vector<std::int32_t>{1}));
    large.OrWith(small);
    EXPECT_EQ(SetRecords(large), (std::vector<std::int32_t>{1, 2, 40, 99}));
}

TEST(RecordsBitmap, AssignCopiesEverySizeField) {
    TRecordsBitmap large;
    Fill(large, 9000, {1, 8999});
    TRecordsBitmap small;
    Fill(small, 33, {2});
    small.SetAll();

    TRecordsBitmap copy;
    // The order makes the copy shrink and then grow again, so a size field left over from the
    // previous source would show.
    for (const TRecordsBitmap* source : {&large, &small, &large}) {
        copy.Assign(*source);
        EXPECT_EQ(copy.Size(), source->Size());
        EXPECT_EQ(copy.RoundedSize(), source->RoundedSize());
        EXPECT_EQ(copy.WordCount(), source->WordCount());
        EXPECT_EQ(copy.BufferSize(), source->BufferSize());
        EXPECT_EQ(SetRecords(copy), SetRecords(*source));
    }
    copy.Assign(small);
    // The copy was made after SetAll on 33 records, so any spare bits copied along must still be
    // cleared on growth.
    copy.SetSize(100);
    EXPECT_EQ(copy.CountSet(), 33);

    TRecordsBitmap empty;
    copy.Assign(empty);
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(copy.BufferSize(), 0);
    EXPECT_EQ(copy.Bits(), nullptr);
}

TEST(RecordsBitmap, CountBeforeIsThePositionAmongSetRecords) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 100, {1, 5, 32, 33, 64, 100});
    // Record r itself is not counted: before 33 come 1, 5 and 32, which gives 3. Numbers below 1
    // give 0, and those past the size give the full count of 6.
    const struct {
        std::int32_t r;
        std::int32_t expected;
    } cases[] = {{-3, 0}, {0, 0},  {1, 0},  {2, 1},   {5, 1},   {6, 2},   {33, 3},
                 {34, 4}, {64, 4}, {65, 5}, {100, 5}, {101, 6}, {5000, 6}};
    for (const auto& c : cases) EXPECT_EQ(bitmap.CountBefore(c.r), c.expected) << "r=" << c.r;
}

// A search moves r over n set records, not counting the one it starts on. If they run out, it
// reports false and r stays on the last one found, or on its start if there was none. The position
// moves by one for each record found, up or down with the direction.
struct FindCase {
    const char* name;
    bool forward;
    std::int32_t r;
    std::int32_t n;
    bool found;
    std::int32_t endR;
    std::int32_t endPosition;  // starting from 10
};

TEST(RecordsBitmap, FindNextAndFindPriorWalkSetRecords) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 100, {3, 40, 41, 99});
    // Example: five records forward from 41 finds only 99, so the search fails with r at 99 and
    // the position at 11. Two back from 500 passes 99 and stops at 41, taking the position from 10
    // to 8.
    const FindCase cases[] = {
        {"next from before the first record", true, 0, 1, true, 3, 11},
        {"next passes two", true, 3, 2, true, 41, 12},
        {"next runs out after one", true, 41, 5, false, 99, 11},
        {"next after the last set record", true, 99, 1, false, 99, 10},
        {"next from the last record", true, 100, 1, false, 100, 10},
        {"next of zero records", true, 5, 0, true, 5, 10},
        {"prior from record 1", false, 1, 1, false, 1, 10},
        {"prior from the last record", false, 100, 1, true, 99, 9},
        {"prior from a set record", false, 41, 1, true, 40, 9},
        {"prior runs out", false, 40, 3, false, 3, 9},
        {"prior before the first set record", false, 3, 1, false, 3, 10},
        {"prior from beyond the size", false, 500, 2, true, 41, 8},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t r = c.r;
        std::int32_t position = 10;
        const bool found =
            c.forward ? bitmap.FindNext(r, c.n, position) : bitmap.FindPrior(r, c.n, position);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(r, c.endR);
        EXPECT_EQ(position, c.endPosition);
    }
}

TEST(RecordsBitmap, SearchesIgnoreSpareBitsAfterSetAll) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(33);
    bitmap.SetAll();
    std::int32_t r = 32;
    std::int32_t position = 0;
    // Only 33 is left after 32; a search that read spare bits would find 34 as its second record.
    EXPECT_FALSE(bitmap.FindNext(r, 2, position));
    EXPECT_EQ(r, 33);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(bitmap.CountBefore(64), 33);
}

TEST(RecordsBitmapStack, PopReusesTheLastPushedBitmapCleared) {
    TRecordsBitmapStack stack;
    TRecordsBitmap* fresh = stack.Pop();
    EXPECT_EQ(fresh->Size(), 0);
    fresh->SetSize(200);
    fresh->SetAll();
    TRecordsBitmap* kept = fresh;
    stack.Push(fresh);
    EXPECT_EQ(fresh, nullptr);

    TRecordsBitmap* reused = stack.Pop();
    EXPECT_EQ(reused, kept);
    // A taker therefore cannot count on size 0, which only a new bitmap has.
    EXPECT_EQ(reused->Size(), 200);  // keeps its buffer; only the bits are reset
    EXPECT_EQ(reused->CountSet(), 0);
    stack.Push(reused);
}

// The counts take whole words in pairs: every cut (within a word, on a word edge, an odd or even
// number of whole words before it) must agree with counting record by record.
TEST(RecordsBitmap, CountBeforeAgreesWithRecordByRecordCount) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(200);
    // Records 65 to 96 fill the third word completely, while the two rules before leave mixed
    // patterns in the other words.
    for (std::int32_t r = 1; r <= 200; ++r)
        if (r % 3 == 0 || r % 7 == 1 || (r > 64 && r <= 96)) bitmap.Include(r);
    std::int32_t expected = 0;
    // Runs one past the size, so the last cut covers all 200 records: six whole words and 8 bits
    // of a seventh.
    for (std::int32_t r = 1; r <= 201; ++r) {
        EXPECT_EQ(bitmap.CountBefore(r), expected) << "record " << r;
        // Raised only after the check, because CountBefore leaves out record r itself.
        if (r <= 200 && bitmap.IsSet(r)) ++expected;
    }
    EXPECT_EQ(bitmap.CountSet(), expected);
    bitmap.SetAll();
    EXPECT_EQ(bitmap.CountSet(), 200);
}

}  // namespace
}  // namespace koralind::engine
