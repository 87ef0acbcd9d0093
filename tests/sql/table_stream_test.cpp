// BLOB values and whole in-memory tables as streams: BLOB streams in each mode, table images
// saved and loaded back, and images that are refused with the table left as it was.

#include "sql/table_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "platform/db/blob_fields.h"
#include "platform/memory_stream.h"
#include "sql/blob_stream.h"
#include "table_fixture.h"

namespace koralind::sql::table_test {
namespace {

using namespace platform::db;
using dataset_test::EngineCode;
using dataset_test::ErrorText;
using dataset_test::Ids;
using platform::TSeekOrigin;
using platform::Variant;
using Bytes = std::vector<std::uint8_t>;

// ---- BLOB streams -----------------------------------------------------------------------------

class BlobStreamTest : public TableTest {
protected:
    // The definitions come before CreateTable, which builds the table from them. The table stays
    // open and empty; tests add their own record.
    void SetUp() override {
        table_ = MakeComponent("Notes");
        table_->FieldDefs().Add("ID", ftInteger);
        table_->FieldDefs().Add("Text", ftMemo);
        table_->IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
        table_->CreateTable();
        table_->Open();
    }

    // Makes a new stream over the Text value of the current record. The caller owns it, and the
    // tests let a writing stream go before they post or cancel.
    std::unique_ptr<platform::TStream> Stream(TBlobStreamMode mode) {
        return table_->CreateBlobStream(table_->FieldByName("Text"), mode);
    }

    // Reads the value back through a fresh bmRead stream. The string is cut to the count Read
    // returns, so a short read shows as a shorter value instead of one padded with zeros.
    std::string Value() {
        auto stream = Stream(bmRead);
        std::string text(stream->Size(), '\0');
        stream->Seek(0, TSeekOrigin::soBeginning);
        text.resize(stream->Read(text.data(), text.size()));
        return text;
    }

    std::unique_ptr<TOSTRELTable> table_;
};

TEST_F(BlobStreamTest, EachModeOnAValue) {
    table_->AppendRecord(std::vector<Variant>{1, "abcdefgh"});
    EXPECT_EQ(Value(), "abcdefgh");

    // Overwrite inside the current size, then cut the value at the position.
    table_->Edit();
    {
        // Traced on "abcdefgh": the write at 2 gives "abXYefgh" and leaves the position at 4, one
        // step on makes it 5, and the cut there leaves "abXYe". The size stays 8 after the write
        // because it falls inside the value.
        auto stream = Stream(bmReadWrite);
        stream->Seek(2, TSeekOrigin::soBeginning);
        stream->WriteBuffer("XY", 2);
        EXPECT_EQ(stream->Size(), 8u);
        stream->Seek(1, TSeekOrigin::soCurrent);
        dynamic_cast<TOSTRELBlobStream&>(*stream).Truncate();
        EXPECT_EQ(stream->Size(), 5u);
    }
    // Checked after the stream is gone and before Post, so the field itself must have kept the
    // mark.
    EXPECT_TRUE(platform::CheckedCast<TBlobField>(table_->FieldByName("Text")).Modified());
    table_->Post();
    EXPECT_EQ(Value(), "abXYe");

    // A truncation alone is a change that posting keeps.
    table_->Edit();
    {
        auto stream = Stream(bmReadWrite);
        // No byte is written here, so the cut at 2, from "abXYe" to "ab", is the one thing that
        // can mark the value as changed.
        stream->Seek(2, TSeekOrigin::soBeginning);
        dynamic_cast<TOSTRELBlobStream&>(*stream).Truncate();
    }
    table_->Post();
    EXPECT_EQ(Value(), "ab");

    // bmWrite starts from an empty value; a write past the end fills the gap with zeros.
    table_->Edit();
    {
        auto stream = Stream(bmWrite);
        // The record still holds "ab", but this mode does not show it. Moving to 3 and writing one
        // byte gives a size of 4, with three zeros in front.
        EXPECT_EQ(stream->Size(), 0u);
        stream->Seek(3, TSeekOrigin::soBeginning);
        stream->WriteBuffer("z", 1);
        EXPECT_EQ(stream->Size(), 4u);
    }
    table_->Post();
    // The length is given because a string built from the literal alone would end at its first
    // zero byte.
    EXPECT_EQ(Value(), std::string("\0\0\0z", 4));
}

TEST_F(BlobStreamTest, ReadsAtOrBeyondTheEndDeliverNothing) {
    table_->AppendRecord(std::vector<Variant>{1, "abc"});
    auto stream = Stream(bmRead);
    char buffer[8] = {};
    // Position 3 is just the end of the value and 100 lies far beyond it. Both seeks are allowed,
    // and it is the read that returns 0.
    stream->Seek(3, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
    stream->Seek(100, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
    // Two back from the end of three bytes is position 1, so a request for eight bytes delivers
    // the two that are left.
    stream->Seek(-2, TSeekOrigin::soEnd);
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
}

TEST_F(BlobStreamTest, NegativePositionsAreRefused) {
    table_->AppendRecord(std::vector<Variant>{1, "abc"});
    table_->Edit();
    {
        auto stream = Stream(bmReadWrite);
        // From position 1 in a value of three bytes each of the seeks below would land on -1:
        // directly, as 1 - 2, and as 3 - 4. A refused seek must not move the position, so the
        // write after them replaces the "b".
        stream->Seek(1, TSeekOrigin::soBeginning);
        EXPECT_THROW(stream->Seek(-1, TSeekOrigin::soBeginning), platform::EStreamError);
        EXPECT_THROW(stream->Seek(-2, TSeekOrigin::soCurrent), platform::EStreamError);
        EXPECT_THROW(stream->Seek(-4, TSeekOrigin::soEnd), platform::EStreamError);
        EXPECT_EQ(stream->Position(), 1u);
        stream->WriteBuffer("B", 1);
    }
    table_->Post();
    EXPECT_EQ(Value(), "aBc");
}

TEST_F(BlobStreamTest, AStreamMadeForReadingWritesNothing) {
    table_->AppendRecord(std::vector<Variant>{1, "abc"});
    // The record is being edited, so the refusals below come from the mode of the stream and not
    // from the state of the table.
    table_->Edit();
    {
        auto stream = Stream(bmRead);
        // Write reports the refusal as a count of 0, and WriteBuffer turns that short count into
        // an exception. Truncate has no count to return, so it throws.
        EXPECT_EQ(stream->Write("x", 1), 0u);
        EXPECT_THROW(stream->WriteBuffer("x", 1), platform::EWriteError);
        EXPECT_THROW(dynamic_cast<TOSTRELBlobStream&>(*stream).Truncate(), platform::EWriteError);
    }
    EXPECT_FALSE(platform::CheckedCast<TBlobField>(table_->FieldByName("Text")).Modified());
    table_->Post();
    EXPECT_EQ(Value(), "abc");
}

TEST_F(BlobStreamTest, AWriteTheEngineRefusesIsReported) {
    table_->AppendRecord(std::vector<Variant>{1, "abc"});
    table_->Edit();
    {
        auto stream = Stream(bmReadWrite);
        // The value's BLOB closed under the stream: the engine has nothing to write into.
        table_->CloseBlob(table_->FieldByName("Text"));
        EXPECT_NE(EngineCode([&] { stream->Write("x", 1); }), 0);
    }
    // The edit is dropped instead of posted, and the stored value must come back whole.
    table_->Cancel();
    EXPECT_EQ(Value(), "abc");
}

TEST_F(BlobStreamTest, StreamsOneAfterTheOtherShareTheOpenValue) {
    table_->Append();
    table_->FieldByName("ID").SetAsInteger(1);
    // This stream is a temporary and is gone at the end of the statement. The record is not posted
    // yet, so the second stream can find the five bytes only in the value that is still open.
    Stream(bmWrite)->WriteBuffer("first", 5);
    {
        auto second = Stream(bmReadWrite);
        EXPECT_EQ(second->Size(), 5u);
        second->Seek(0, TSeekOrigin::soEnd);
        second->WriteBuffer("+", 1);
    }
    table_->Post();
    EXPECT_EQ(Value(), "first+");
}

TEST_F(BlobStreamTest, AStreamMadeWhileAnotherWritesSeesItsChanges) {
    table_->AppendRecord(std::vector<Variant>{1, "abc"});
    table_->Edit();
    {
        auto writer = Stream(bmReadWrite);
        writer->WriteBuffer("X", 1);
        // The field counts as modified as soon as the write is done, while the writer is still
        // alive.
        EXPECT_TRUE(platform::CheckedCast<TBlobField>(table_->FieldByName("Text")).Modified());
        auto reader = Stream(bmRead);
        std::string seen(3, '\0');
        reader->ReadBuffer(seen.data(), seen.size());
        EXPECT_EQ(seen, "Xbc");
        // Reading three bytes through the other stream must not move the writer: it is still at
        // position 1, so "Y" replaces the "b".
        writer->WriteBuffer("Y", 1);
    }
    table_->Post();
    EXPECT_EQ(Value(), "XYc");
}

TEST_F(BlobStreamTest, WithoutARecordTheStreamMovesNothing) {
    // The table is open but has no record. Reading and asking for the size give 0 here instead of
    // throwing.
    auto stream = Stream(bmRead);
    EXPECT_EQ(stream->ClassName(), "TOSTRELBlobStream");
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
    EXPECT_EQ(stream->Size(), 0u);
}

// ---- table images -----------------------------------------------------------------------------

// The parts of an image: their lengths, read as the format stores them.
std::vector<std::int32_t> PartLengths(const Bytes& image) {
    // Each part is a 4-byte length followed by that many bytes, so a part of length 100 moves the
    // offset on by 104.
    std::vector<std::int32_t> lengths;
    std::size_t at = 0;
    while (at + 4 <= image.size()) {
        const std::int32_t length = engine::GetI32(image, at);
        lengths.push_back(length);
        at += 4 + static_cast<std::size_t>(length);
    }
    // The walk stops when fewer than four bytes remain. Ending exactly at the size shows that no
    // bytes are left over and that no length runs past the end.
    EXPECT_EQ(at, image.size());
    return lengths;
}

// Copies the whole contents whatever the stream's position, so the result outlives the stream.
Bytes BytesOf(platform::TMemoryStream& stream) {
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// A source that fails part way.
class FailingStream : public platform::TMemoryStream {
public:
    // The first read, at position 0, delivers at most 16 bytes and the next one throws. The reader
    // thus fails with part of the image already in hand.
    std::size_t Read(void* buffer, std::size_t count) override {
        if (Position() > 0) throw platform::EReadError();
        return TMemoryStream::Read(buffer, count < 16 ? count : 16);
    }
};

class TableImageTest : public TableTest {
protected:
    // Builds and opens a table with records 1 to 3, named "n1" to "n3"; with a BLOB field, the
    // notes are 700, 1400 and 2100 bytes long. A caller that keeps the table in memory_ or other_
    // leaves its removal to TearDown.
    std::unique_ptr<TOSTRELTable> MemoryTable(const std::string& name, bool withBlob) {
        auto table = std::make_unique<TOSTRELTable>(nullptr);
        table->SetInMemory(true);
        table->SetTableName(name);
        table->FieldDefs().Add("ID", ftInteger);
        table->FieldDefs().Add("Name", ftString, 10);
        if (withBlob) table->FieldDefs().Add("Notes", ftMemo);
        table->IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
        table->IndexDefs().Add("ByName", "Name", {});
        table->CreateTable();
        table->Open();
        for (int id = 1; id <= 3; ++id) {
            std::vector<Variant> row{id, "n" + std::to_string(id)};
            if (withBlob) row.emplace_back(std::string(700 * id, 'b'));
            table->AppendRecord(row);
        }
        return table;
    }

    // Runs even when an ASSERT ends a test early, so the tables do not reach the next test. A test
    // may fill one pointer or neither, hence the null check, and a table is closed before it is
    // deleted.
    void TearDown() override {
        for (auto* table : {memory_.get(), other_.get()}) {
            if (table == nullptr) continue;
            table->Close();
            table->DeleteTable();
        }
    }

    Bytes Saved(TOSTRELTable& table) {
        platform::TMemoryStream stream;
        table.SaveToStream(stream);
        return BytesOf(stream);
    }

    // Writing leaves the stream at its end and nothing rewinds it here, so LoadFromStream has to
    // start from the beginning by itself.
    void Load(TOSTRELTable& table, const Bytes& image) {
        platform::TMemoryStream stream;
        stream.WriteBuffer(image.data(), image.size());
        table.LoadFromStream(stream);
    }

    std::unique_ptr<TOSTRELTable> memory_;
    std::unique_ptr<TOSTRELTable> other_;
};

TEST_F(TableImageTest, ImagesHoldTwoOrThreeParts) {
    memory_ = MemoryTable("WithBlob", true);
    other_ = MemoryTable("Plain", false);
    EXPECT_EQ(PartLengths(Saved(*memory_)).size(), 3u);
    const Bytes plain = Saved(*other_);
    const std::vector<std::int32_t> lengths = PartLengths(plain);
    // An ASSERT, because the two lines after it index into the list.
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_GT(lengths[0], 0);
    EXPECT_GT(lengths[1], 0);
}

TEST_F(TableImageTest, ImagesRoundTripAndLeaveTheTableUnfilteredOnItsFirstRecord) {
    memory_ = MemoryTable("RoundTrip", true);
    const Bytes image = Saved(*memory_);
    // Deleting record 1 makes record 2 current, and that one is renamed. The load must undo both
    // changes as well as the filter, the handler and the range set below.
    memory_->First();
    memory_->Delete();
    memory_->Edit();
    memory_->FieldByName("Name").SetAsString("changed");
    memory_->Post();
    memory_->SetFilter("ID > 2");
    memory_->SetFiltered(true);
    memory_->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
    memory_->SetRange(std::vector<Variant>{3}, std::vector<Variant>{3});
    memory_->Last();

    Load(*memory_, image);
    EXPECT_FALSE(memory_->Filtered());
    EXPECT_EQ(memory_->Filter(), "");
    EXPECT_FALSE(memory_->OnFilterRecord());
    // The current record is checked before Ids walks the table and moves it. If the range on 3
    // were still in force, the list would be {3}.
    EXPECT_EQ(memory_->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(Ids(*memory_), (std::vector<int>{1, 2, 3}));
    memory_->Last();
    EXPECT_EQ(memory_->FieldByName("Name").AsString(), "n3");
    EXPECT_EQ(memory_->FieldByName("Notes").AsString(), std::string(2100, 'b'));
    // Saving the loaded table gives the same bytes again. The test of damaged images relies on
    // this when it compares images to show that nothing changed.
    EXPECT_EQ(Saved(*memory_), image);

    // Into another in-memory table of the same structure.
    other_ = MemoryTable("Twin", true);
    // The twin is emptied first, so the three records found afterwards can only come from the
    // image.
    other_->Close();
    other_->EmptyTable();
    other_->Open();
    Load(*other_, image);
    EXPECT_EQ(Ids(*other_), (std::vector<int>{1, 2, 3}));

    // An empty image empties the table.
    Load(*memory_, {});
    EXPECT_TRUE(memory_->Eof());
    EXPECT_TRUE(Ids(*memory_).empty());
}

TEST_F(TableImageTest, ADamagedImageIsRefusedWithTheTableUnchanged) {
    memory_ = MemoryTable("Damaged", true);
    const Bytes image = Saved(*memory_);
    other_ = MemoryTable("Narrow", false);
    const Bytes foreign = Saved(*other_);
    // The image starts with the length of its first part. The cases use it to claim too long a
    // part and to cut the image exactly after that part.
    const std::int32_t dataLength = engine::GetI32(image, 0);

    // Changes a copy, because image itself stays the reference for every comparison below.
    const auto withLength = [&](std::size_t at, std::int32_t length) {
        Bytes bytes = image;
        engine::PutI32(bytes, at, length);
        return bytes;
    };
    Bytes versionChanged = image;
    // The first four bytes are the part's length, so this is the byte at offset 8 inside the first
    // part. All lengths stay valid, and the refusal is about the header instead.
    versionChanged[4 + 8] = 3;
    Bytes trailing = image;
    trailing.push_back(7);
    // A case with a nonzero code is checked by engine code, one with code 0 by its message. The
    // foreign image is sound in itself but has two parts, while this table needs three.
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
        int code;
    } cases[] = {
        {"data length beyond the image", withLength(0, dataLength + 100000), "",
         engine::errInvalidMemoryTableLength},
        {"negative length", withLength(0, -5), "", engine::errInvalidMemoryTableLength},
        {"cut short", Bytes(image.begin(), image.end() - 10), "",
         engine::errInvalidMemoryTableLength},
        {"a part missing", Bytes(image.begin(), image.begin() + 4 + dataLength), "",
         engine::errInvalidMemoryTableLength},
        {"bytes after the last part", trailing, "", engine::errInvalidMemoryTableLength},
        {"older format", versionChanged, "", engine::errHeaderCorrupt},
        {"another table's structure", foreign, "", engine::errInvalidMemoryTableLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory_->Last();
        if (c.code != 0) {
            EXPECT_EQ(EngineCode([&] { Load(*memory_, c.bytes); }), c.code);
        } else {
            EXPECT_EQ(ErrorText([&] { Load(*memory_, c.bytes); }), c.message);
        }
        EXPECT_TRUE(memory_->Active());
        // Equal bytes mean that the records, their BLOBs and the structure are all as before. It
        // also gives the next case the same starting point.
        EXPECT_EQ(Saved(*memory_), image);
        EXPECT_EQ(Ids(*memory_), (std::vector<int>{1, 2, 3}));
    }

    // A foreign image of the same parts but other fields.
    auto wide = std::make_unique<TOSTRELTable>(nullptr);
    // This image has three well-formed parts, so its lengths give no reason to refuse it. Name is
    // 40 wide instead of 10, and the load is refused for the difference in structure.
    wide->SetInMemory(true);
    wide->SetTableName("Wide");
    wide->FieldDefs().Add("ID", ftInteger);
    wide->FieldDefs().Add("Name", ftString, 40);
    wide->FieldDefs().Add("Notes", ftMemo);
    wide->CreateTable();
    wide->Open();
    wide->AppendRecord(std::vector<Variant>{1, "x", "y"});
    const Bytes wideImage = Saved(*wide);
    // The fixture does not hold this table, so TearDown would not remove it.
    wide->Close();
    wide->DeleteTable();
    EXPECT_EQ(ErrorText([&] { Load(*memory_, wideImage); }),
              "Source and destination tables are incompatible.");
    EXPECT_EQ(Saved(*memory_), image);

    // A source that fails part way.
    FailingStream failing;
    // Filling the stream uses the inherited write; only reading is made to fail, after the first
    // 16 bytes.
    failing.WriteBuffer(foreign.data(), foreign.size());
    EXPECT_THROW(memory_->LoadFromStream(failing), platform::EReadError);
    EXPECT_EQ(Saved(*memory_), image);
}

// A destination that takes a few bytes and then no more.
class ShortStream : public platform::TMemoryStream {
public:
    // Takes ten bytes in all and reports how many it took: writes of 4 and 8 bytes store 4 and 6,
    // and later ones store 0. It does not throw itself.
    std::size_t Write(const void* buffer, std::size_t count) override {
        const std::size_t room = Size() < 10 ? 10 - Size() : 0;
        return TMemoryStream::Write(buffer, count < room ? count : room);
    }
};

TEST_F(TableImageTest, AShortWriteOfTheDestinationIsAnError) {
    memory_ = MemoryTable("Short", false);
    ShortStream destination;
    // The stream only returns a short count, so this exception shows that saving compares the
    // count with what it asked for.
    EXPECT_THROW(memory_->SaveToStream(destination), platform::EWriteError);
    // The image was let go: the table saves again.
    EXPECT_FALSE(Saved(*memory_).empty());
}

TEST_F(TableImageTest, ATableOnDiskHasNoImage) {
    CreatePeople();
    auto table = MakeComponent("People");
    platform::TMemoryStream stream;
    // The closed table is refused before it matters that it lives on disk. Once open, it saves
    // without an error and writes nothing.
    EXPECT_EQ(ErrorText([&] { table->SaveToStream(stream); }),
              "Cannot perform this operation on a closed dataset");
    table->Open();
    table->SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 0u);
    stream.WriteBuffer("not an image", 12);
    // Caught by hand so that both the type and the text are checked; getting past the load is
    // reported as a failure.
    try {
        table->LoadFromStream(stream);
        ADD_FAILURE() << "a table on disk took an image";
    } catch (const platform::EWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(Ids(*table), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(TableImageTest, TableStreamPositionsAndReads) {
    memory_ = MemoryTable("Positions", false);
    const Bytes image = Saved(*memory_);
    // Works directly on the engine cursor of the open table, so memory_ has to stay open while
    // this stream is in use.
    TOSTRELTableStream stream(*memory_->Handle(), msRead);
    EXPECT_EQ(stream.Size(), image.size());
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), platform::EStreamError);
    // Seek returns the new position. From there a request for 16 bytes gets the last four, and the
    // next one gets none.
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::soEnd), image.size() - 4);
    std::uint8_t tail[16] = {};
    EXPECT_EQ(stream.Read(tail, sizeof tail), 4u);
    EXPECT_EQ(stream.Read(tail, sizeof tail), 0u);
    // The reads above ended at the end of the image, so the stream is rewound before it is read
    // whole and compared with what SaveToStream wrote.
    stream.Seek(0, TSeekOrigin::soBeginning);
    Bytes whole(image.size());
    stream.ReadBuffer(whole.data(), whole.size());
    EXPECT_EQ(whole, image);
    stream.Finish();
    EXPECT_EQ(stream.ClassName(), "TOSTRELTableStream");
    EXPECT_TRUE(stream.InheritsFrom(platform::TStream::StaticClassInfo()));
}

}  // namespace
}  // namespace koralind::sql::table_test
