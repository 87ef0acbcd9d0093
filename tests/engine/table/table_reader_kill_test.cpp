// A writer of another process killed inside its commit, before each change to the files in
// turn, while other processes use the table: every locked read and every open sees the table
// whole, as it was before the transaction or after it, never in between.
//
// Record 1 keeps the balance of all the others. Each transaction raises one record, appends
// another and moves the balance with both. The records are wide, so that a pass over them goes
// past a reader's record cache: every pass reads them from the files again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_peer_process.h"

namespace koralind::engine {
namespace {

using test::TablePeerProcess;

constexpr const char* kLedger = "LEDGER";
constexpr std::int32_t kRecords = 300;
constexpr std::int32_t kRaise = 7;
constexpr std::int32_t kAppended = 5;

TTableDefinition WideDefinition() {
    TTableDefinition definition = tableops::NameTableDefinition();
    for (std::uint16_t number = 2; number <= 5; ++number) {
        TFieldDescriptor filler;
        filler.FieldNumber = number;
        filler.FieldName = "Filler" + std::to_string(number);
        filler.FieldType = fldBytes;
        filler.Size = 250;
        SetStoredSize(filler);
        definition.Data.Fields.push_back(filler);
    }
    AssignFieldOffsets(definition.Data.Fields);
    return definition;
}

class ReaderKillTest : public test::TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        int result = 0;
        TDataTable* table =
            directory_->CreateTable(kLedger, false, false, WideDefinition(), result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(directory_->CloseTable(table, false), 0);
        values_ = {0};
        for (std::int32_t n = 2; n <= kRecords; ++n) {
            values_.push_back(n);
            values_[0] += n;
        }
        TDataCursor cursor(*directory_);
        cursor.SetTableName(kLedger);
        cursor.Open();
        directory_->StartTransaction();
        for (const std::int32_t value : values_) tableops::WriteRecord(cursor, value);
        directory_->Commit(true);
    }

    std::string OpenCommand() const { return "open " + folder_.Path() + " " + kLedger + " shared"; }
    std::string CursorCommand() const { return "cursor " + folder_.Path() + " " + kLedger; }

    // A writer process makes the next transaction through a cursor and dies before its
    // change-th change to the files. Answers whether it died; one that got through leaves its
    // transaction in values_.
    bool RunDyingWriter(std::int64_t change) {
        const auto count = static_cast<std::int32_t>(values_.size());
        target_ = 2 + static_cast<std::int32_t>((change * 37) % (count - 1));
        TablePeerProcess writer;
        EXPECT_TRUE(writer.Started());
        EXPECT_EQ(writer.Ask(CursorCommand()), 0);
        EXPECT_EQ(writer.Ask("start"), 0);
        EXPECT_EQ(writer.Ask(Write(target_, values_[target_ - 1] + kRaise)), 0);
        EXPECT_EQ(writer.Ask("append " + std::to_string(kAppended)), count + 1);
        EXPECT_EQ(writer.Ask(Write(1, values_[0] + kRaise + kAppended)), 0);
        EXPECT_EQ(writer.Ask("dieat " + std::to_string(change) + " whole"), 0);
        const int answer = writer.Ask("commit");
        if (answer == TablePeerProcess::kGone) return true;
        EXPECT_EQ(answer, 0);
        values_[target_ - 1] += kRaise;
        values_.push_back(kAppended);
        values_[0] += kRaise + kAppended;
        return false;
    }

    static std::string Write(std::int32_t record, std::int32_t value) {
        return "write " + std::to_string(record) + " " + std::to_string(value);
    }

    // The table as the last writer left it: whole, as before its transaction when it died.
    void ExpectWhole(TablePeerProcess& reader) {
        EXPECT_EQ(reader.Ask("balance"), 0) << "a locked pass saw half a transaction";
        EXPECT_EQ(reader.Ask("count"), static_cast<int>(values_.size()));
        EXPECT_EQ(reader.Ask("read " + std::to_string(target_)), values_[target_ - 1]);
    }

    std::vector<std::int32_t> values_;  // record n holds values_[n - 1]
    std::int32_t target_ = 2;           // the record the last writer raised
};

// Each writer dies at the next change of its commit in turn, the last one gets through. Two
// readers hold the table open all along: they keep its headers between their reads, and a
// writer that died after changing records in place but before any header leaves counters that
// look unchanged. An opener is held still inside its open, its files open and their headers
// read but no lock taken yet, while the writer runs and dies; it goes on once the readers have
// looked, and its open must succeed and see the table whole, as must a fresh open after it.
TEST_F(ReaderKillTest, ReadersAndOpensAroundAWriterThatDiesSeeWholeTransactionsOnly) {
    TablePeerProcess readers[2];
    for (TablePeerProcess& reader : readers) {
        ASSERT_TRUE(reader.Started());
        ASSERT_EQ(reader.Ask(OpenCommand()), 0);
        ASSERT_EQ(reader.Ask("balance"), 0);
    }
    TablePeerProcess opener;
    TablePeerProcess laterOpener;
    ASSERT_TRUE(opener.Started());
    ASSERT_TRUE(laterOpener.Started());
    bool died = true;
    for (std::int64_t change = 1; died; ++change) {
        SCOPED_TRACE(::testing::Message() << "writer killed at change " << change);
        ASSERT_EQ(opener.Ask("pauseatlock 1"), 0);
        ASSERT_TRUE(opener.Send(CursorCommand()));
        ASSERT_EQ(opener.ReadLine(), "paused");

        died = RunDyingWriter(change);
        for (TablePeerProcess& reader : readers) ExpectWhole(reader);

        ASSERT_TRUE(opener.Send("go on"));
        ASSERT_EQ(opener.ReadLine(), "0") << "the open failed";
        ExpectWhole(opener);
        ASSERT_EQ(opener.Ask("close"), 0);
        ASSERT_EQ(laterOpener.Ask(CursorCommand()), 0);
        ExpectWhole(laterOpener);
        ASSERT_EQ(laterOpener.Ask("close"), 0);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace koralind::engine
