// A writer killed at random moments of a commit loop, in both flush modes: after each kill the
// tables open without repair, hold every committed transaction whole and nothing of the one
// that was cut short, and verify clean. Each transaction changes two tables, which must agree.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/cursor/editing_fixture.h"

namespace koralind::engine::kill_testing {
namespace {

using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::kQty;
using editing_testing::TBuffer;

constexpr const char* kTable = "items";
constexpr const char* kLedger = "ledger";
constexpr std::int32_t kRecordsPerTransaction = 3;

// Transaction t adds records 3t-2 .. 3t, each with a memo of several BLOB blocks, and raises the
// quantity of record 1 to t: a transaction cut in half shows in the count, the keys, the memos
// or the quantity. It also adds record t to the ledger, a second table, which therefore holds as
// many records as the items table holds transactions.
std::string MemoOf(std::int32_t id) {
    return std::string(1500 + static_cast<std::size_t>(id % 7) * 100,
                       static_cast<char>('a' + id % 26));
}

class TableKillTest : public EditingFixture {
protected:
    void SetUp() override {
        EditingFixture::SetUp();
        tables_->Create(kTable, ItemsLayout());
        tables_->Create(kLedger, ItemsLayout());
    }

    std::int32_t Transactions() {
        auto cursor = Open(kTable);
        return cursor->GetRecordCount() / kRecordsPerTransaction;
    }

    [[noreturn]] void CommitForever(int channel) {
        auto cursor = Open(kTable);
        auto ledger = Open(kLedger);
        for (std::int32_t t = cursor->GetRecordCount() / kRecordsPerTransaction + 1;; ++t) {
            tables_->Directory().StartTransaction();
            TBuffer entry = Item(*ledger, t, "L" + std::to_string(t), t, t);
            ledger->InsertRecord(entry.data(), false);
            for (std::int32_t id = t * 3 - 2; id <= t * 3; ++id) {
                TBuffer record = Item(*cursor, id, "N" + std::to_string(id), 0, 1000 + id);
                PutBlob(*cursor, record, MemoOf(id));
                cursor->InsertRecord(record.data(), false);
            }
            std::optional<TBuffer> first = Find(*cursor, 1);
            SetInt(*cursor, *first, kQty, t);
            cursor->ModifyRecord(first->data(), false, true);
            tables_->Directory().Commit(true);
            if (::write(channel, &t, sizeof t) != sizeof t) ::_exit(1);
        }
    }

    void ExpectWholeTransactions(std::int32_t transactions) {
        auto cursor = Open(kTable);
        ASSERT_EQ(cursor->GetRecordCount(), transactions * kRecordsPerTransaction);
        for (std::int32_t id = 1; id <= transactions * kRecordsPerTransaction; ++id) {
            const std::optional<TBuffer> record = Find(*cursor, id);
            ASSERT_TRUE(record.has_value()) << "record " << id;
            EXPECT_EQ(BlobOf(*cursor, *record), MemoOf(id)) << "record " << id;
        }
        if (transactions > 0) {
            EXPECT_EQ(IntOf(*cursor, *Find(*cursor, 1), kQty), transactions);
        }
        ExpectConsistent(*cursor);
        auto ledger = Open(kLedger);
        EXPECT_EQ(ledger->GetRecordCount(), transactions) << "the two tables disagree";
        ExpectConsistent(*ledger);
    }

    // Once both tables were opened, every journal a kill left is dealt with and gone.
    void ExpectNoJournalLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder())) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.front(), '.') << name << " left behind";
        }
    }

    void ExpectVerificationClean() {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.SetExclusive(true);
        std::vector<std::string> lines;
        cursor.SetRepairLogEvent([&](const std::string& line) { lines.push_back(line); });
        EXPECT_TRUE(cursor.RepairTable(true, false));
        EXPECT_EQ(lines.size(), 2u) << lines.at(1);
    }
};

// The number of kills per flush mode and the seed of their moments: short by default, longer
// runs through tools/kill_test.sh.
int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

TEST_F(TableKillTest, KilledWritersLeaveWholeTransactionsOnly) {
    const int kills = EnvironmentNumber("KORALIND_KILL_ROUNDS", 8);
    std::mt19937 random(static_cast<unsigned>(EnvironmentNumber("KORALIND_KILL_SEED", 1812)));
    for (const bool writeThrough : {false, true}) {
        SCOPED_TRACE(writeThrough ? "files written through" : "flushed at commit");
        tables_->Session().ForceBufferFlush = writeThrough;
        std::int32_t reported = Transactions();
        for (int kill = 0; kill < kills; ++kill) {
            int channel[2];
            ASSERT_EQ(::pipe(channel), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(channel[0]);
                CommitForever(channel[1]);
            }
            ::close(channel[1]);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            std::int32_t t = 0;
            while (::read(channel[0], &t, sizeof t) == sizeof t) reported = t;
            ::close(channel[0]);

            const std::int32_t whole = Transactions();
            EXPECT_GE(whole, reported);
            EXPECT_LE(whole, reported + 1);
            ExpectWholeTransactions(whole);
            ExpectNoJournalLeft();
            ExpectVerificationClean();
            reported = whole;
        }
    }
}

}  // namespace
}  // namespace koralind::engine::kill_testing
