/*
 * Checks BLOB fields as a cursor reads, edits, posts and deletes them, and then the saving and
 * loading of whole in-memory tables. Typically a value is written into an open BLOB of a record
 * buffer and is stored when the record is inserted or modified; Find then fetches the record again
 * to see what was kept. Tests on damage and reuse look below the cursor, at the BLOB file's
 * blocks, its end offset and the head of its free chain. The image tests have a fixture of their
 * own, since tables on disk have no image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/blob/blob_file.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::editing_testing {
namespace {

class BlobAccessTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create("ITEMS", ItemsLayout());
        cursor_ = Open("ITEMS");
    }

    // Inserts an item with the BLOB value; the stored record.
    TBuffer Insert(std::int32_t id, const std::string& value) {
        TBuffer record = Item(*cursor_, id, "item", id, id);
        // An empty value opens no BLOB at all, rather than storing one of length 0.
        if (!value.empty()) PutBlob(*cursor_, record, value);
        cursor_->InsertRecord(record.data(), true);
        return record;
    }

    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(BlobAccessTest, ReadsAtAndAroundTheEnd) {
    TBuffer record = NewRecord(*cursor_);
    std::string value(100, '\0');
    // Each byte equals its position, so a piece delivered from the wrong place fails the
    // comparison.
    for (int i = 0; i < 100; ++i) value[static_cast<std::size_t>(i)] = static_cast<char>(i);
    PutBlob(*cursor_, record, value);
    struct Case {
        std::int32_t position, count, delivered;
        int code;
    };
    // With 100 bytes, a read of 10 from 95 delivers 100 - 95 = 5 and answers errEndOfBlob, while
    // one of 10 from 90 stops exactly at the end and succeeds. A position before the start gets
    // the same code as one past the end.
    const Case cases[] = {
        {0, 100, 100, 0},
        {90, 10, 10, 0},
        {95, 10, 5, errEndOfBlob},
        {99, 10, 1, errEndOfBlob},
        {100, 10, 0, errEndOfBlob},
        {150, 1, 0, errEndOfBlob},
        {0, 0, 0, 0},
        {-1, 5, 0, errEndOfBlob},
    };
    for (const Case& c : cases) {
        // The 16 extra bytes give the check on the first undelivered byte a place even when count
        // is 0 or everything was delivered. 0x7F is 127 and the value holds only 0 to 99, so a
        // byte written too far shows.
        std::vector<char> out(16 + static_cast<std::size_t>(c.count), '\x7F');
        std::int32_t read = -1;
        EXPECT_EQ(
            cursor_->ReadBlob(kNote, record.data(), false, read, c.count, out.data(), c.position),
            c.code)
            << c.position;
        EXPECT_EQ(read, c.delivered) << c.position;
        if (c.delivered > 0) {
            EXPECT_EQ(std::memcmp(out.data(), value.data() + c.position,
                                  static_cast<std::size_t>(c.delivered)),
                      0);
        }
        EXPECT_EQ(out[static_cast<std::size_t>(std::max(c.delivered, 0))], '\x7F');
    }
}

TEST_F(BlobAccessTest, AnswersItsCodes) {
    TBuffer record = NewRecord(*cursor_);
    std::int32_t size = 0;
    EXPECT_EQ(cursor_->OpenBlob(kName, record.data(), false, false, 1), errInvalidBlobField);
    EXPECT_EQ(cursor_->GetBlobSize(kName, record.data(), false, size), errInvalidBlobField);
    // kNote is a BLOB field with nothing open yet, so the complaint moves from the field to the
    // missing handle.
    EXPECT_EQ(cursor_->GetBlobSize(kNote, record.data(), false, size), errInvalidBlobHandle);
    EXPECT_EQ(cursor_->CloseBlob(kNote, record.data(), false), errInvalidBlobHandle);
    EXPECT_EQ(cursor_->WriteBlob(kNote, record.data(), false, 1, "x", 0), errInvalidBlobHandle);

    // A handle left in a buffer after its BLOB was freed names nothing.
    ASSERT_EQ(cursor_->OpenBlob(kNote, record.data(), false, false, 2), 0);
    // The copy keeps the handle that FreeBlobs makes invalid. OpenBlob answers such a handle with
    // another code than TruncateBlob, which needs a BLOB that is open already.
    TBuffer stale = record;
    cursor_->FreeBlobs(true);
    EXPECT_EQ(cursor_->OpenBlob(kNote, stale.data(), false, false, 2), errInvalidBlobOffset);
    EXPECT_EQ(cursor_->TruncateBlob(kNote, stale.data(), false, 0), errInvalidBlobHandle);

    record = NewRecord(*cursor_);
    ASSERT_EQ(cursor_->OpenBlob(kNote, record.data(), false, false, 2), 0);
    EXPECT_EQ(cursor_->WriteBlob(kNote, record.data(), false, 1, "x", -1), errInvalidBlobLength);
    EXPECT_EQ(cursor_->TruncateBlob(kNote, record.data(), false, -5), errInvalidBlobLength);
}

TEST_F(BlobAccessTest, OpeningTwiceKeepsOneBufferAndAtMost64AreOpen) {
    TBuffer record = NewRecord(*cursor_);
    // The second open only sets the flag: this BLOB stays when the others are freed.
    EXPECT_EQ(cursor_->OpenBlob(kNote, record.data(), true, false, 2), 0);
    EXPECT_EQ(cursor_->OpenBlob(kNote, record.data(), false, false, 2), 0);
    EXPECT_EQ(cursor_->OpenBlobCount(), 1);
    std::vector<TBuffer> records(TDataCursor::kMaxOpenBlobs, NewRecord(*cursor_));
    // The loop starts at 1 because one BLOB is open already: that one and kMaxOpenBlobs - 1 more
    // reach the limit. records[0] stays unopened to be the one too many.
    for (std::size_t i = 1; i < records.size(); ++i)
        ASSERT_EQ(cursor_->OpenBlob(kNote, records[i].data(), true, false, 2), 0) << i;
    EXPECT_EQ(cursor_->OpenBlobCount(), TDataCursor::kMaxOpenBlobs);
    EXPECT_EQ(cursor_->OpenBlob(kNote, records[0].data(), false, false, 2), errTooManyBlobs);
    cursor_->FreeBlobs(false);
    EXPECT_EQ(cursor_->OpenBlobCount(), 1);
    cursor_->Close();
    EXPECT_EQ(cursor_->OpenBlobCount(), 0);
}

TEST_F(BlobAccessTest, NullStateFollowsTheOpenValue) {
    TBuffer record = NewRecord(*cursor_);
    bool isNull = false;
    cursor_->GetField(kNote, record.data(), isNull, nullptr);
    EXPECT_TRUE(isNull);
    ASSERT_EQ(cursor_->OpenBlob(kNote, record.data(), false, false, 2), 0);
    // An open BLOB without bytes still counts as null; the first write changes the answer without
    // any posting.
    cursor_->GetField(kNote, record.data(), isNull, nullptr);
    EXPECT_TRUE(isNull);
    ASSERT_EQ(cursor_->WriteBlob(kNote, record.data(), false, 3, "abc", 0), 0);
    cursor_->GetField(kNote, record.data(), isNull, nullptr);
    EXPECT_FALSE(isNull);
}

TEST_F(BlobAccessTest, ClosingAnUnpostedBlobKeepsTheStoredValue) {
    Insert(1, "hello");
    std::optional<TBuffer> record = Find(*cursor_, 1);
    ASSERT_TRUE(record);
    const TBuffer before = *record;
    PutBlob(*cursor_, *record, "a different value");
    ASSERT_EQ(cursor_->CloseBlob(kNote, record->data(), false), 0);
    // Comparing the whole buffer shows that closing also puts back the field's stored reference,
    // which the open BLOB had replaced.
    EXPECT_EQ(*record, before);
    EXPECT_EQ(BlobOf(*cursor_, *record), "hello");
}

TEST_F(BlobAccessTest, AnOverwriteInsideTheValueSurvivesPosting) {
    Insert(1, "abcdef");
    std::optional<TBuffer> record = Find(*cursor_, 1);
    ASSERT_TRUE(record);
    ASSERT_EQ(cursor_->OpenBlob(kNote, record->data(), true, false, 2), 0);
    // Two bytes at position 2 replace "cd" and the length stays 6, so the bytes around them must
    // come from the value loaded when the BLOB was opened.
    ASSERT_EQ(cursor_->WriteBlob(kNote, record->data(), false, 2, "XY", 2), 0);
    cursor_->ModifyRecord(record->data(), false, true);
    EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, 1)), "abXYef");
}

// A buffer copied from a stored record holds that record's reference: rewriting the BLOB in
// the copy must give the copy a chain of its own and leave the source's chain alone.
TEST_F(BlobAccessTest, ARewrittenBlobOfACopiedBufferLeavesTheSourceValue) {
    Insert(1, std::string(2000, 's'));
    std::optional<TBuffer> copy = Find(*cursor_, 1);
    ASSERT_TRUE(copy);
    // The copy needs an Id of its own for Find to tell the two records apart.
    SetInt(*cursor_, *copy, kId, 2);
    SetInt(*cursor_, *copy, kCode, 2);
    PutBlob(*cursor_, *copy, "copy value");
    cursor_->InsertRecord(copy->data(), true);
    EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, 1)), std::string(2000, 's'));
    EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, 2)), "copy value");
    ExpectConsistent(*cursor_);
}

TEST_F(BlobAccessTest, EveryPostedChangeTakesANewBlobId) {
    const TBuffer posted = Insert(1, "abc");
    const std::int32_t id = cursor_->GetBlobID(kNote, posted.data(), false);
    EXPECT_GT(id, 0);
    EXPECT_EQ(cursor_->GetBlobID(kNote, posted.data(), true), id);
    EXPECT_EQ(CodeOf([&] { cursor_->GetBlobID(kQty, posted.data(), false); }), errInvalidBlobField);
    // SetBlobID works on a copy of the buffer, so the stored record keeps its id for the
    // comparison further down.
    TBuffer copy = posted;
    cursor_->SetBlobID(kNote, copy.data(), true, 42);
    EXPECT_EQ(cursor_->GetBlobID(kNote, copy.data(), false), 42);

    std::optional<TBuffer> record = Find(*cursor_, 1);
    ASSERT_TRUE(record);
    PutBlob(*cursor_, *record, "abcd");
    cursor_->ModifyRecord(record->data(), false, true);
    const std::int32_t next = cursor_->GetBlobID(kNote, Find(*cursor_, 1)->data(), false);
    EXPECT_NE(next, id);
    // The data file's header notes the last id given out, which after this post must be the one in
    // the record.
    EXPECT_EQ(next, cursor_->Table()->DataFile().Header().LastBlobId);
}

// Another session holds the BLOB blocks it read. A posted BLOB value must reach it; an edit
// that leaves every BLOB alone leaves the BLOB file's header as it was, so the blocks stay good.
TEST_F(BlobAccessTest, AnotherSessionReadsEachPostedValueAndKeepsItsBlocksOtherwise) {
    Insert(1, std::string(3000, 'a'));
    CursorTables elsewhere(tables_->Folder());
    elsewhere.Session().StrictChangeDetection = true;
    TDataCursor theirs(elsewhere.Directory());
    theirs.SetTableName("ITEMS");
    theirs.Open();
    // A value of 3,000 copies of one letter, told by that letter.
    const auto theirValue = [&] {
        std::optional<TBuffer> record = Find(theirs, 1);
        const std::string value = record ? BlobOf(theirs, *record) : std::string();
        // A missing record or an empty value also ends as "(damaged)", because an empty string is
        // compared with 3,000 dashes. A value mixing old and new blocks ends the same way, as its
        // letters differ.
        return value == std::string(3000, value.empty() ? '-' : value[0]) ? value.substr(0, 1)
                                                                          : "(damaged)";
    };
    ASSERT_EQ(theirValue(), "a");

    std::optional<TBuffer> mine = Find(*cursor_, 1);
    ASSERT_TRUE(mine);
    PutBlob(*cursor_, *mine, std::string(3000, 'b'));
    cursor_->ModifyRecord(mine->data(), false, true);
    EXPECT_EQ(theirValue(), "b");

    // Taken after their cursor has read "b", so the counter already includes that post and a later
    // change could come only from the Qty edit.
    const std::int32_t blobCounter = theirs.Table()->BlobFile().ChangeCounter();
    mine = Find(*cursor_, 1);
    ASSERT_TRUE(mine);
    SetInt(*cursor_, *mine, kQty, 77);
    cursor_->ModifyRecord(mine->data(), false, true);
    // Their cursor reads the edited record first, so that the counter is compared after the
    // session has picked up the change.
    std::optional<TBuffer> seen = Find(theirs, 1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(IntOf(theirs, *seen, kQty), 77);
    EXPECT_EQ(theirs.Table()->BlobFile().ChangeCounter(), blobCounter);
    EXPECT_EQ(theirValue(), "b");
}

TEST_F(BlobAccessTest, PostingAnEmptyValueFreesItsChain) {
    const std::string big(5000, 'b');
    Insert(1, big);
    TBlobFile& blobs = cursor_->Table()->BlobFile();
    const std::int32_t end = blobs.EndOffset();
    EXPECT_EQ(blobs.FreeChainHead(), 0);
    std::optional<TBuffer> record = Find(*cursor_, 1);
    ASSERT_TRUE(record);
    ASSERT_EQ(cursor_->OpenBlob(kNote, record->data(), true, false, 2), 0);
    ASSERT_EQ(cursor_->TruncateBlob(kNote, record->data(), false, 0), 0);
    cursor_->ModifyRecord(record->data(), false, true);
    EXPECT_NE(blobs.FreeChainHead(), 0);
    const std::optional<TBuffer> stored = Find(*cursor_, 1);
    bool isNull = false;
    // Filled with ones so that the zero expected below must have been written by GetField.
    std::uint8_t first[4] = {1, 1, 1, 1};
    cursor_->GetField(kNote, stored->data(), isNull, first);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(GetI32(first, 0), 0);

    // The freed blocks carry the next value: the file does not grow.
    Insert(2, big);
    EXPECT_EQ(blobs.EndOffset(), end);
    EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, 2)), big);
    ExpectConsistent(*cursor_);
}

TEST_F(BlobAccessTest, DeletingARecordFreesItsChains) {
    Insert(1, std::string(3000, 'd'));
    TBlobFile& blobs = cursor_->Table()->BlobFile();
    // The end of the file is noted with the first value in place; a second value of the same
    // length leaves it there only if the delete gave the blocks back.
    const std::int32_t end = blobs.EndOffset();
    const std::optional<TBuffer> record = Find(*cursor_, 1);
    ASSERT_TRUE(record);
    cursor_->DeleteRecord(record->data(), true);
    EXPECT_EQ(cursor_->OpenBlobCount(), 0);
    Insert(2, std::string(3000, 'e'));
    EXPECT_EQ(blobs.EndOffset(), end);
    ExpectConsistent(*cursor_);
}

// Deleting reads the record's BLOBs after its keys are gone: a chain that fails to load must
// bring every key back.
TEST_F(BlobAccessTest, AFailedDeletePutsTheKeysBack) {
    Insert(1, "first");
    Insert(2, "second");
    const std::optional<TBuffer> record = Find(*cursor_, 2);
    ASSERT_TRUE(record);
    TBuffer reference = *record;
    std::uint8_t first[4] = {};
    bool isNull = true;
    // GetField delivers the four bytes of the stored reference, which read as an integer give the
    // place of the value's first block.
    cursor_->GetField(kNote, reference.data(), isNull, first);
    TBlobFile& blobs = cursor_->Table()->BlobFile();
    {
        HeldBlock block(blobs, blobs.TakeBlock(cursor_.get(), GetI32(first, 0), 1, false));
        // The block no longer carries the id that the record refers to, which the delete reports
        // as errRecordChanged.
        block->SetBlobId(block->BlobId() + 1000);
    }
    EXPECT_EQ(CodeOf([&] { cursor_->DeleteRecord(record->data(), true); }), errRecordChanged);
    EXPECT_EQ(cursor_->OpenBlobCount(), 0);
    EXPECT_EQ(cursor_->GetRecordCount(), 2);
    EXPECT_TRUE(Find(*cursor_, 2));
    EXPECT_FALSE(cursor_->Table()->IsCursorLocked(cursor_->CurrentRecordNumber()));
    ExpectConsistent(*cursor_);
}

// A delete checks the whole chain before it frees any block: a damage anywhere refuses it with
// every block still in use, where freeing the blocks before the damage would hand them to the
// next value while the record still names them.
TEST_F(BlobAccessTest, ADeleteRefusedForADamagedChainFreesNoBlock) {
    enum class Damage { SecondOfAnotherValue, SecondLinkedOutside, LastLinkedToFirst };
    struct Case {
        Damage damage;
        int code;
    };
    const Case cases[] = {
        {Damage::SecondOfAnotherValue, errRecordChanged},
        {Damage::SecondLinkedOutside, errBlobBlocksCorrupt},
        {Damage::LastLinkedToFirst, errBlobBlocksCorrupt},
    };
    Insert(1, "kept");
    TBlobFile& blobs = cursor_->Table()->BlobFile();
    std::int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.damage));
        // The refused record of the round before stays in the table with its damaged chain, so
        // each round builds a new one under the next id.
        Insert(++id, std::string(3000, 'd'));
        const std::optional<TBuffer> record = Find(*cursor_, id);
        ASSERT_TRUE(record);
        bool isNull = true;
        std::uint8_t first[4] = {};
        cursor_->GetField(kNote, record->data(), isNull, first);
        // Collects the blocks in chain order, beginning with the reference in the record and
        // following NextBlock() until 0 marks the last one.
        std::vector<std::int32_t> chain = {GetI32(first, 0)};
        for (;;) {
            HeldBlock block(blobs, blobs.TakeBlock(cursor_.get(), chain.back(), 1, false));
            if (block->NextBlock() == 0) break;
            chain.push_back(block->NextBlock());
        }
        // With three blocks or more, chain[1] is neither first nor last, so the damage lies where
        // a delete that frees as it goes would already have freed a block.
        ASSERT_GE(chain.size(), 3u);
        {
            const bool last = c.damage == Damage::LastLinkedToFirst;
            HeldBlock block(blobs,
                            blobs.TakeBlock(cursor_.get(), last ? chain.back() : chain[1], 1, false));
            switch (c.damage) {
                case Damage::SecondOfAnotherValue:
                    block->SetBlobId(block->BlobId() + 1000);
                    break;
                case Damage::SecondLinkedOutside:
                    // This lies one block size past the end of the file, so the link points at no
                    // block.
                    block->SetNextBlock(blobs.EndOffset() + blobs.BlockSize());
                    break;
                case Damage::LastLinkedToFirst:
                    // The chain becomes a ring without a closing 0; a delete that simply followed
                    // the links would never come to an end.
                    block->SetNextBlock(chain.front());
                    break;
            }
        }
        const std::int32_t records = cursor_->GetRecordCount();
        EXPECT_EQ(CodeOf([&] { cursor_->DeleteRecord(record->data(), true); }), c.code);
        // A head of 0 means an empty free chain, and since the chain belongs to the whole file,
        // this also covers the rounds before.
        EXPECT_EQ(blobs.FreeChainHead(), 0);
        EXPECT_EQ(cursor_->GetRecordCount(), records);
        EXPECT_TRUE(Find(*cursor_, id));
    }
    EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, 1)), "kept");
}

// A run of deletes in the order the values were written frees each chain whole, and the next
// values take exactly those blocks; a damaged chain in the middle of the run is refused without
// freeing a block, and the run goes on past it.
TEST_F(BlobAccessTest, ARunOfDeletesFreesEveryBlockForTheNextValues) {
    // Lengths repeat every five ids while the letter moves on: id 5 gives 100 bytes of 'f', id 8
    // gives 2,200 of 'i' and id 9 gives 2,900 of 'j'. The run therefore frees chains of different
    // lengths.
    const auto value = [](std::int32_t id) {
        return std::string(static_cast<std::size_t>(100 + 700 * (id % 5)),
                           static_cast<char>('a' + id));
    };
    for (std::int32_t id = 1; id <= 12; ++id) Insert(id, value(id));
    TBlobFile& blobs = cursor_->Table()->BlobFile();
    const std::int32_t end = blobs.EndOffset();
    constexpr std::int32_t kDamaged = 8;
    {
        const std::optional<TBuffer> record = Find(*cursor_, kDamaged);
        ASSERT_TRUE(record);
        bool isNull = true;
        std::uint8_t first[4] = {};
        cursor_->GetField(kNote, record->data(), isNull, first);
        HeldBlock head(blobs, blobs.TakeBlock(cursor_.get(), GetI32(first, 0), 1, false));
        // The damage goes into the second block, so the first one still looks right; the value has
        // to be long enough to have a second.
        ASSERT_NE(head->NextBlock(), 0);
        HeldBlock second(blobs, blobs.TakeBlock(cursor_.get(), head->NextBlock(), 1, false));
        second->SetBlobId(second->BlobId() + 1000);
    }
    for (std::int32_t id = 5; id <= 12; ++id) {
        SCOPED_TRACE(id);
        const std::optional<TBuffer> record = Find(*cursor_, id);
        ASSERT_TRUE(record);
        // Compared only in the damaged round, where an unchanged head shows that the refused
        // delete put no block on the free chain.
        const std::int32_t freeHead = blobs.FreeChainHead();
        const int code = CodeOf([&] { cursor_->DeleteRecord(record->data(), true); });
        if (id == kDamaged) {
            EXPECT_EQ(code, errRecordChanged);
            EXPECT_EQ(blobs.FreeChainHead(), freeHead);
        } else {
            EXPECT_EQ(code, 0);
        }
    }
    // 12 records less the 7 deleted leave 5: ids 1 to 4 and the refused 8.
    EXPECT_EQ(cursor_->GetRecordCount(), 5);
    for (std::int32_t id = 13; id <= 20; ++id) {
        // Each new record takes the value of the deleted id - 8, so the lengths match those freed.
        // Id 16 is left out because record 8 still holds its blocks.
        if (id - 8 != kDamaged) Insert(id, value(id - 8));
    }
    EXPECT_EQ(blobs.EndOffset(), end);
    EXPECT_EQ(blobs.FreeChainHead(), 0);
    for (std::int32_t id = 1; id <= 4; ++id) {
        EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, id)), value(id));
    }
    for (std::int32_t id = 13; id <= 20; ++id) {
        if (id - 8 == kDamaged) continue;
        EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, id)), value(id - 8));
    }
}

TEST_F(BlobAccessTest, ModifiedBlobsOfDifferentRecordsAreRefused) {
    Insert(1, "one");
    Insert(2, "two");
    std::optional<TBuffer> first = Find(*cursor_, 1);
    std::optional<TBuffer> second = Find(*cursor_, 2);
    ASSERT_TRUE(first && second);
    PutBlob(*cursor_, *first, "changed one");
    PutBlob(*cursor_, *second, "changed two");
    SetInt(*cursor_, *second, kQty, 50);
    // Both records have unposted BLOB changes open in the same cursor, and posting the second must
    // not store the first one's value with it.
    EXPECT_EQ(CodeOf([&] { cursor_->ModifyRecord(second->data(), false, true); }),
              errBlobBlocksCorrupt);
    // Drops both unposted values, so the reads below show what is stored: Qty is still the 2 given
    // by Insert, not 50.
    cursor_->FreeBlobs(true);
    const std::optional<TBuffer> stored = Find(*cursor_, 2);
    EXPECT_EQ(IntOf(*cursor_, *stored, kQty), 2);
    EXPECT_EQ(BlobOf(*cursor_, *stored), "two");
    EXPECT_EQ(BlobOf(*cursor_, *Find(*cursor_, 1)), "one");
    ExpectConsistent(*cursor_);
}

// ---- images of in-memory tables --------------------------------------------------------------

class CursorImageTest : public EditingFixture {
protected:
    bool InMemory() const override { return true; }

    static std::vector<std::uint8_t> Save(TDataCursor& cursor) {
        cursor.BeginSaveToStream();
        std::vector<std::uint8_t> image(static_cast<std::size_t>(cursor.GetTableStreamSize()));
        EXPECT_EQ(cursor.ReadTableStream(image.data(), 0, static_cast<std::int64_t>(image.size())),
                  static_cast<std::int64_t>(image.size()));
        cursor.EndSaveToStream();
        return image;
    }

    static void Load(TDataCursor& cursor, const std::vector<std::uint8_t>& image) {
        cursor.BeginLoadFromStream();
        // Written in two pieces, the second first, as a stream may arrive.
        const std::int64_t half = static_cast<std::int64_t>(image.size()) / 2;
        // With an odd size this piece is the longer one: 101 bytes are split into 50 and 51.
        cursor.WriteTableStream(image.data() + half, half,
                                static_cast<std::int64_t>(image.size()) - half);
        cursor.WriteTableStream(image.data(), 0, half);
        cursor.EndLoadFromStream();
    }
};

TEST_F(CursorImageTest, SavedImageLoadsBack) {
    tables_->Create("ITEMS", ItemsLayout());
    auto cursor = Open("ITEMS");
    for (std::int32_t id = 1; id <= 20; ++id) {
        TBuffer record = Item(*cursor, id, "n" + std::to_string(id), id, id);
        // Length and letter both depend on the id, from 100 times 'b' to 2,000 times 'u', so a
        // value attached to the wrong record is noticed.
        PutBlob(*cursor, record, std::string(static_cast<std::size_t>(id) * 100, 'a' + id % 26));
        cursor->InsertRecord(record.data(), false);
    }
    const std::vector<std::uint8_t> image = Save(*cursor);
    for (std::int32_t id = 1; id <= 20; id += 2) {
        const std::optional<TBuffer> record = Find(*cursor, id);
        cursor->DeleteRecord(record->data(), true);
    }
    ASSERT_EQ(cursor->GetRecordCount(), 10);
    // The ten even ids are left, and as Qty equals the id, "Qty > 15" keeps 16, 18 and 20. Loading
    // must drop this filter, or fewer than the 20 loaded records would be counted below.
    cursor->ActivateFilter(cursor->AddFilter({.Text = "Qty > 15", .OwnsTree = true}));
    ASSERT_EQ(cursor->GetRecordCount(), 3);

    Load(*cursor, image);
    EXPECT_EQ(cursor->FilterCount(), 0);
    EXPECT_EQ(cursor->GetRecordCount(), 20);
    EXPECT_TRUE(cursor->Bof());
    for (std::int32_t id = 1; id <= 20; ++id) {
        const std::optional<TBuffer> record = Find(*cursor, id);
        ASSERT_TRUE(record) << id;
        EXPECT_EQ(BlobOf(*cursor, *record),
                  std::string(static_cast<std::size_t>(id) * 100, 'a' + id % 26));
    }
    ExpectConsistent(*cursor);
    // Finding the records and checking them must leave the table's image byte for byte as it was
    // loaded.
    EXPECT_EQ(Save(*cursor), image);
}

TEST_F(CursorImageTest, ImageWithoutBlobsHasTwoSectionsAndAnEmptyOneEmptiesTheTable) {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id"), StringField(2, "Name", 10)};
    layout.Primary = IndexLayout{"", {1}};
    tables_->Create("PLAIN", layout);
    auto cursor = Open("PLAIN");
    for (std::int32_t id = 1; id <= 3; ++id) {
        TBuffer record = NewRecord(*cursor);
        SetInt(*cursor, record, 1, id);
        cursor->InsertRecord(record.data(), false);
    }
    const std::vector<std::uint8_t> image = Save(*cursor);
    ASSERT_GE(image.size(), 8u);
    const std::int64_t data = GetI32(image, 0);
    // Each section is a 4-byte length followed by its bytes, so the second length stands at 4 +
    // data, and the two lengths make up the 8 in the total.
    const std::int64_t index = GetI32(image, static_cast<std::size_t>(4 + data));
    EXPECT_GT(data, 0);
    EXPECT_GT(index, 0);
    EXPECT_EQ(static_cast<std::int64_t>(image.size()), data + index + 8);

    cursor->BeginLoadFromStream();
    // No bytes arrive between begin and end, which makes this the empty image.
    cursor->WriteTableStream(nullptr, 0, 0);
    cursor->EndLoadFromStream();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    EXPECT_EQ(cursor->Table()->DataFile().RecordCount(), 0);
    ExpectConsistent(*cursor);
}

TEST_F(CursorImageTest, TablesOnDiskHaveNoImage) {
    // The fixture's own tables are in memory, so the disk table needs a CursorTables of its own.
    // It is declared before the cursor so that it outlives it.
    auto disk = std::make_unique<CursorTables>(false);
    disk->Create("ITEMS", ItemsLayout());
    TDataCursor cursor(disk->Directory());
    cursor.SetTableName("ITEMS");
    cursor.Open();
    cursor.BeginSaveToStream();
    EXPECT_EQ(cursor.GetTableStreamSize(), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(cursor.ReadTableStream(&byte, 0, 1), 0);
    cursor.EndSaveToStream();
    cursor.BeginLoadFromStream();
    EXPECT_EQ(cursor.WriteTableStream(&byte, 0, 1), 0);
    cursor.EndLoadFromStream();
}

// ---- events ----------------------------------------------------------------------------------

TEST_F(BlobAccessTest, CloseKeepsOnlyTheUpgradeEvents) {
    int calls = 0;
    const auto progress = [&calls](std::int32_t, std::int32_t) { ++calls; };
    cursor_->SetRepairProgressEvent(progress);
    cursor_->SetIndexProgressEvent(progress);
    cursor_->SetUpgradeProgressEvent([&calls](const std::string&, std::int32_t) { ++calls; });
    cursor_->SetUpgradeLogEvent([&calls](const std::string&) { ++calls; });
    cursor_->SetRepairLogEvent([&calls](const std::string&) { ++calls; });
    cursor_->Close();
    EXPECT_FALSE(cursor_->Events().RepairProgress);
    EXPECT_FALSE(cursor_->Events().IndexProgress);
    EXPECT_FALSE(cursor_->Events().RepairLog);
    ASSERT_TRUE(cursor_->Events().UpgradeProgress);
    ASSERT_TRUE(cursor_->Events().UpgradeLog);
    cursor_->Events().UpgradeProgress("step", 50);
    cursor_->Events().UpgradeLog("step");
    // The two direct calls just above account for the 2, so neither setting the events nor Close()
    // fired one.
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace koralind::engine::editing_testing
