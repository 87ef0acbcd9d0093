// A walk over an index range whose records lie scattered over the data file: the records of the
// leaf's following entries are read in a batch under the read bracket of the first miss, so a
// bracket (reader locks and change check) serves many steps, the walk still visits each record of
// the range once in key order, and a change another handle posts meanwhile is not lost.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "engine/io/memory_file.h"
#include "engine/io/physical_file.h"
#include "engine_error_code.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/io/scoped_file_factory.h"

namespace koralind::engine::cursor_testing {
namespace {

constexpr std::uint16_t kName = 1;
constexpr std::uint16_t kNote = 2;

// A disk file that counts the one-byte locks taken on index files: one per read bracket.
class ReaderLockCountingFile final : public TPhysicalFile {
public:
    explicit ReaderLockCountingFile(std::shared_ptr<int> readerLocks)
        : readerLocks_(std::move(readerLocks)) {}

    bool Lock(std::int64_t start, std::int64_t length) override {
        const std::string& name = Name();
        if (length == 1 && name.size() > 4 && name.compare(name.size() - 4, 4, ".IDX") == 0)
            ++*readerLocks_;
        return TPhysicalFile::Lock(start, length);
    }

private:
    std::shared_ptr<int> readerLocks_;
};

class IndexRangeRecordBatchTest : public ::testing::Test {
protected:
    static constexpr int kRecords = 600;

    // Record i holds name number (i * 7) mod kRecords: neighbours in key order lie seven
    // records apart in the file, so no read-ahead of a miss brings the next one along.
    void SetUp() override {
        TableLayout layout;
        layout.Fields = {StringField(kName, "Name", 8), IntegerField(kNote, "Note")};
        layout.Primary = IndexLayout("", {kName});
        tables_.Create("ITEMS", layout);
        for (int i = 0; i < kRecords; ++i) tables_.Add("ITEMS", {Name(i * 7 % kRecords), 0});
        cursor_.SetTableName("ITEMS");
        cursor_.Open();
        record_.assign(cursor_.GetRecordSize(), 0);
    }

    static std::string Name(int i) {
        char text[8];
        std::snprintf(text, sizeof text, "N%04d", i);
        return text;
    }
    std::string NameOf(TDataCursor& cursor, const std::vector<std::uint8_t>& record) const {
        return TextOf(cursor.Table()->DataFile(), record.data(), kName);
    }
    std::int32_t NoteOf(TDataCursor& cursor, const std::vector<std::uint8_t>& record) const {
        return IntegerOf(cursor.Table()->DataFile(), record.data(), kNote);
    }
    static void SetRange(TDataCursor& cursor, int from, int to) {
        std::vector<std::uint8_t> start(cursor.GetRecordSize());
        std::vector<std::uint8_t> end(cursor.GetRecordSize());
        const std::string first = Name(from);
        const std::string last = Name(to);
        cursor.SetField(kName, start.data(), false,
                        reinterpret_cast<const std::uint8_t*>(first.c_str()));
        cursor.SetField(kName, end.data(), false,
                        reinterpret_cast<const std::uint8_t*>(last.c_str()));
        cursor.SetRange(false, start.data(), 1, end.data(), 1);
    }

    std::shared_ptr<int> readerLocks_ = std::make_shared<int>(0);
    test::ScopedFileFactory factory_{
        [locks = readerLocks_](bool inMemory) -> std::unique_ptr<TAbstractFile> {
            if (inMemory) return std::make_unique<TMemoryFile>();
            return std::make_unique<ReaderLockCountingFile>(locks);
        }};
    CursorTables tables_{false};
    TDataCursor cursor_{tables_.Directory()};
    std::vector<std::uint8_t> record_;
};

TEST_F(IndexRangeRecordBatchTest, RangeWalkVisitsEachRecordOnceWithFewBrackets) {
    struct Case {
        const char* name;
        bool forward;
        const char* filter;  // nullptr: none
    };
    constexpr int kFrom = 100;
    constexpr int kTo = 499;
    for (const Case& c : {Case{"forward", true, nullptr}, Case{"backward", false, nullptr},
                          Case{"forward, filtered", true, "Name <> 'N0250'"},
                          Case{"backward, filtered", false, "Name <> 'N0250'"}}) {
        TFilter* filter = nullptr;
        if (c.filter != nullptr) {
            filter = cursor_.AddFilter({.Text = c.filter});
            cursor_.ActivateFilter(filter);
        }
        SetRange(cursor_, kFrom, kTo);
        cursor_.Table()->DataFile().ClearCache();
        *readerLocks_ = 0;

        std::vector<std::string> names;
        if (c.forward) {
            cursor_.First();
            while (cursor_.Next(record_.data()) == 0) names.push_back(NameOf(cursor_, record_));
        } else {
            cursor_.Last();
            while (cursor_.Prior(record_.data()) == 0)
                names.insert(names.begin(), NameOf(cursor_, record_));
        }
        std::vector<std::string> expected;
        for (int i = kFrom; i <= kTo; ++i)
            if (c.filter == nullptr || i != 250) expected.push_back(Name(i));
        EXPECT_EQ(names, expected) << c.name;
        // One bracket per record read was the fault: 400 records, a handful of leaves.
        EXPECT_LE(*readerLocks_ * 10, static_cast<int>(expected.size())) << c.name;
        EXPECT_FALSE(cursor_.Table()->ReadLockHeld()) << c.name;

        cursor_.CancelRange();
        if (filter != nullptr) cursor_.DropFilter(filter);
    }
}

// Another handle changes a record of the range that the walk has read into its batch but not
// yet reached.
class IndexRangeChangedElsewhereTest : public IndexRangeRecordBatchTest {
protected:
    void SetUp() override {
        IndexRangeRecordBatchTest::SetUp();
        other_.SetTableName("ITEMS");
        other_.Open();
        SetRange(cursor_, 100, 199);
        // First reads record 100; the step to 101 is the miss whose bracket reads the batch.
        cursor_.First();
        ASSERT_EQ(cursor_.Next(record_.data()), 0);
        ASSERT_EQ(cursor_.Next(record_.data()), 0);
        ASSERT_EQ(NameOf(cursor_, record_), Name(101));
        PostNoteElsewhere(Name(102), 7);
    }

    // The other handle checks for changes at every operation: it reads what is on disk.
    std::vector<std::uint8_t> FindElsewhere(const std::string& name) {
        otherTables_.Session().StrictChangeDetection = true;
        std::vector<std::uint8_t> record(other_.GetRecordSize());
        other_.First();
        while (other_.Next(record.data()) == 0 && NameOf(other_, record) != name) {
        }
        EXPECT_EQ(NameOf(other_, record), name);
        return record;
    }
    std::int32_t NoteElsewhere(const std::string& name) {
        return NoteOf(other_, FindElsewhere(name));
    }
    void PostNoteElsewhere(const std::string& name, std::int32_t note) {
        std::vector<std::uint8_t> record = FindElsewhere(name);
        ASSERT_EQ(other_.GetCurrentRecord(record.data(), true), 0);
        SetNote(other_, record, note);
        other_.ModifyRecord(record.data(), true, false);
    }
    static void SetNote(TDataCursor& cursor, std::vector<std::uint8_t>& record,
                        std::int32_t note) {
        std::uint8_t bytes[4];
        PutI32(bytes, 0, note);
        cursor.SetField(kNote, record.data(), false, bytes);
    }

    void StepTo(const std::string& name) {
        while (NameOf(cursor_, record_) != name) ASSERT_EQ(cursor_.Next(record_.data()), 0);
    }

    CursorTables otherTables_{tables_.Folder()};
    TDataCursor other_{otherTables_.Directory()};
};

TEST_F(IndexRangeChangedElsewhereTest, StrictDetectionSeesTheChangeAtTheNextStep) {
    tables_.Session().StrictChangeDetection = true;
    StepTo(Name(102));
    EXPECT_EQ(NoteOf(cursor_, record_), 7);
}

// The cursor may have read the record before the change: its lock for an edit answers so, or
// reads the record as it is now; either way the edit builds on the other handle's change.
TEST_F(IndexRangeChangedElsewhereTest, AnEditOfTheRecordBuildsOnTheChange) {
    StepTo(Name(102));
    int code = test::CodeOf([&] { cursor_.GetCurrentRecord(record_.data(), true); });
    if (code == errRecordChanged) {
        ASSERT_EQ(cursor_.GetCurrentRecord(record_.data(), false), 0);
        code = test::CodeOf([&] { cursor_.GetCurrentRecord(record_.data(), true); });
    }
    ASSERT_EQ(code, 0);
    SetNote(cursor_, record_, NoteOf(cursor_, record_) + 1);
    cursor_.ModifyRecord(record_.data(), true, false);
    EXPECT_EQ(NoteElsewhere(Name(102)), 8);
    // The rest of the range goes on from there, in key order.
    ASSERT_EQ(cursor_.Next(record_.data()), 0);
    EXPECT_EQ(NameOf(cursor_, record_), Name(103));
}

}  // namespace
}  // namespace koralind::engine::cursor_testing
