// A writer killed in its commit loop, in both flush modes, before a chosen change to the files
// (drawn from a fixed seed, so that every run kills at the same places): after each kill the
// tables open without repair, hold every committed transaction whole and nothing of the one
// that was cut short, and verify clean. Each transaction changes two tables, which must agree.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/io/file_list.h"
#include "platform/scoped_value.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/io/kill_point_files.h"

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
// many records as the items table holds transactions. A deleting writer's transaction t also
// deletes record 3t-4, the middle one of the transaction before: a delete changes a record's
// status and free-list link alone, so a journal of those bytes must bring it back whole.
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
        return TransactionsIn(*cursor);
    }

    std::int32_t TransactionsIn(TDataCursor& cursor) const {
        const std::int32_t records = cursor.GetRecordCount();
        if (!deleting_) return records / kRecordsPerTransaction;
        return records == 0 ? 0 : (records - 1) / (kRecordsPerTransaction - 1);
    }

    std::int32_t RecordsAfter(std::int32_t transactions) const {
        const std::int32_t deleted = deleting_ ? std::max(transactions - 1, 0) : 0;
        return transactions * kRecordsPerTransaction - deleted;
    }

    // Whether a transaction of the first ones deleted the record of that id.
    bool DeletedWithin(std::int32_t transactions, std::int32_t id) const {
        return deleting_ && id % kRecordsPerTransaction == 2 && id <= 3 * transactions - 4;
    }

    // Commits transactions one after the other, reporting each once past its commit point,
    // until transactions were committed (0: without end). With intermediate_, they are the
    // intermediate commits of one transaction on the items table alone, as a statement with a
    // commit interval makes them.
    void CommitTransactions(int channel, std::int32_t transactions) {
        auto cursor = Open(kTable);
        auto ledger = Open(kLedger);
        const std::int32_t first = TransactionsIn(*cursor) + 1;
        if (intermediate_) tables_->Directory().StartTransaction();
        for (std::int32_t t = first; transactions == 0 || t < first + transactions; ++t) {
            if (!intermediate_) {
                tables_->Directory().StartTransaction();
                TBuffer entry = Item(*ledger, t, "L" + std::to_string(t), t, t);
                ledger->InsertRecord(entry.data(), false);
            }
            for (std::int32_t id = t * 3 - 2; id <= t * 3; ++id) {
                TBuffer record = Item(*cursor, id, "N" + std::to_string(id), 0, 1000 + id);
                PutBlob(*cursor, record, MemoOf(id));
                cursor->InsertRecord(record.data(), false);
            }
            if (deleting_ && t >= 2) {
                std::optional<TBuffer> victim = Find(*cursor, 3 * t - 4);
                cursor->DeleteRecord(victim->data(), false);
            }
            std::optional<TBuffer> first = Find(*cursor, 1);
            SetInt(*cursor, *first, kQty, t);
            cursor->ModifyRecord(first->data(), false, true);
            tables_->Directory().Commit(!intermediate_);
            if (::write(channel, &t, sizeof t) != sizeof t) ::_exit(1);
        }
        if (intermediate_) tables_->Directory().Commit(true);
    }

    // A child that commits transactions (without end when transactions is 0) on files that
    // follow the plan, reporting each committed one through the channel; after the last it
    // reports the changes it made to the files, as a negative number.
    pid_t StartWriter(int channel[2], std::int64_t dieAtChange, bool half,
                      std::int32_t transactions) {
        const pid_t child = ::fork();
        if (child != 0) {
            ::close(channel[1]);
            return child;
        }
        ::close(channel[0]);
        // Files the parent's list remembers would not be of the dying kind.
        ProcessFileList().Clear();
        auto plan = std::make_shared<test::KillPointPlan>();
        test::KillPointFiles files(plan);
        plan->ArmDeath(dieAtChange, half);
        try {
            CommitTransactions(channel[1], transactions);
        } catch (...) {
            ::_exit(2);
        }
        const std::int32_t changes = -static_cast<std::int32_t>(plan->changes);
        ::_exit(::write(channel[1], &changes, sizeof changes) == sizeof changes ? 0 : 1);
    }

    // Runs a writer to its end or its death; reported takes its last committed transaction,
    // changes the count of changes it reported.
    void RunWriter(std::int64_t dieAtChange, bool half, std::int32_t transactions,
                   std::int32_t& reported, std::int64_t* changes = nullptr) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = StartWriter(channel, dieAtChange, half, transactions);
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed == (dieAtChange != 0) && (killed || WEXITSTATUS(status) == 0))
            << "writer status " << status;
        std::int32_t word = 0;
        while (::read(channel[0], &word, sizeof word) == sizeof word) {
            if (word > 0) reported = word;
            if (word < 0 && changes != nullptr) *changes = -word;
        }
        ::close(channel[0]);
    }

    bool JournalLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(tables_->Folder()))
            if (entry.path().filename().string().front() == '.') return true;
        return false;
    }

    void ExpectWholeTransactions(std::int32_t transactions) {
        auto cursor = Open(kTable);
        ASSERT_EQ(cursor->GetRecordCount(), RecordsAfter(transactions));
        for (std::int32_t id = 1; id <= transactions * kRecordsPerTransaction; ++id) {
            const std::optional<TBuffer> record = Find(*cursor, id);
            if (DeletedWithin(transactions, id)) {
                EXPECT_FALSE(record.has_value()) << "record " << id << " was deleted";
                continue;
            }
            ASSERT_TRUE(record.has_value()) << "record " << id;
            EXPECT_EQ(BlobOf(*cursor, *record), MemoOf(id)) << "record " << id;
        }
        if (transactions > 0) {
            EXPECT_EQ(IntOf(*cursor, *Find(*cursor, 1), kQty), transactions);
        }
        ExpectConsistent(*cursor);
        if (intermediate_) return;
        auto ledger = Open(kLedger);
        EXPECT_EQ(ledger->GetRecordCount(), transactions) << "the two tables disagree";
        ExpectConsistent(*ledger);
    }

    // Kills writers at places drawn from the seed, in both flush modes, checking the tables
    // after each kill.
    void KillWriters();

    void ExpectVerificationClean() {
        TDataCursor cursor(tables_->Directory());
        cursor.SetTableName(kTable);
        cursor.SetExclusive(true);
        std::vector<std::string> lines;
        cursor.SetRepairLogEvent([&](const std::string& line) { lines.push_back(line); });
        EXPECT_TRUE(cursor.RepairTable(true, false));
        EXPECT_EQ(lines.size(), 2u) << lines.at(1);
    }

    bool intermediate_ = false;
    bool deleting_ = false;
};

// The number of kills per flush mode and the seed of their places: a few by default, more
// through tools/kill_test.sh.
int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

void TableKillTest::KillWriters() {
    const int kills = EnvironmentNumber("KORALIND_KILL_ROUNDS", 8);
    std::mt19937 random(static_cast<unsigned>(EnvironmentNumber("KORALIND_KILL_SEED", 1812)));
    // A first writer that lives: the changes one commit makes set the range the kills fall in,
    // the first transaction or the one after it.
    std::int32_t reported = 0;
    std::int64_t changesPerCommit = 0;
    RunWriter(0, false, 1, reported, &changesPerCommit);
    ASSERT_EQ(reported, 1);
    ASSERT_GT(changesPerCommit, 0);
    int hotJournals = 0;
    for (const bool writeThrough : {false, true}) {
        tables_->Session().ForceBufferFlush = writeThrough;
        for (int kill = 0; kill < kills; ++kill) {
            const std::int64_t change =
                std::uniform_int_distribution<std::int64_t>(1, 2 * changesPerCommit)(random);
            const bool half = std::uniform_int_distribution<int>(0, 1)(random) == 1;
            SCOPED_TRACE(::testing::Message()
                         << (writeThrough ? "files written through" : "flushed at commit")
                         << ", killed at change " << change << (half ? " half written" : ""));
            RunWriter(change, half, 0, reported);
            hotJournals += JournalLeft() ? 1 : 0;

            const std::int32_t whole = Transactions();
            EXPECT_GE(whole, reported);
            EXPECT_LE(whole, reported + 1);
            ExpectWholeTransactions(whole);
            EXPECT_FALSE(JournalLeft()) << "once the tables were opened no journal stays";
            ExpectVerificationClean();
            if (HasFailure()) return;
            reported = whole;
        }
    }
    // The changes of a commit all lie inside its write-back: a kill among them leaves a journal.
    EXPECT_GT(hotJournals, 0);
}

TEST_F(TableKillTest, KilledWritersLeaveWholeTransactionsOnly) {
    KillWriters();
}

// With no room for BLOB blocks in memory, every transaction writes its new blocks ahead of its
// commit: the kills then fall among those writes too.
TEST_F(TableKillTest, KilledWritersThatWroteBlocksAheadLeaveWholeTransactionsOnly) {
    platform::TScopedValue<std::int64_t> budget(
        CurrentEngineSettings().transactionBlobBytesInMemory, 0);
    KillWriters();
}

// An intermediate commit keeps its journal, invalidated, for the next one to write over: a kill
// anywhere in that next commit leaves the table as the last commit left it, or as the next one
// does once past its commit point.
TEST_F(TableKillTest, KilledWritersLeaveWholeIntermediateCommitsOnly) {
    intermediate_ = true;
    KillWriters();
}

// A kill inside the write-back of a transaction that deleted a record, in place or from the free
// list a later insert takes it from again, leaves that record as the last commit left it.
TEST_F(TableKillTest, KilledDeletingWritersLeaveWholeTransactionsOnly) {
    deleting_ = true;
    KillWriters();
}

}  // namespace
}  // namespace koralind::engine::kill_testing
