// The rollback journal: a write-back interrupted anywhere leaves, after the journal is rolled
// back, exactly the files of before it; a write-back past its commit point stays whole.

#include "engine/io/rollback_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Two files changed together by numbered transactions: A is overwritten in place (its first
// 8 bytes and a 64-byte run that moves with the number), B grows by 100 bytes each time and
// holds the number in its first 8 bytes.
constexpr std::size_t kSizeOfA = 8192;

struct Files {
    std::string A;
    std::string B;
};

void ApplyInMemory(std::int64_t n, Files& files) {
    std::memcpy(files.A.data(), &n, 8);
    files.A.replace(static_cast<std::size_t>(8 + (n * 997) % 8000), 64, 64,
                    static_cast<char>(n & 0xFF));
    files.B.append(100, static_cast<char>((n * 7) & 0xFF));
    std::memcpy(files.B.data(), &n, 8);
}

Files Replay(std::int64_t count) {
    Files files{std::string(kSizeOfA, '\0'), std::string(8, '\0')};
    for (std::int64_t n = 1; n <= count; ++n) ApplyInMemory(n, files);
    return files;
}

void PutAt(const std::string& path, std::int64_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class RollbackJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Files empty = Replay(0);
        WriteWholeFile(A(), empty.A);
        WriteWholeFile(B(), empty.B);
    }

    std::string A() const { return folder_ / "Items.DAT"; }
    std::string B() const { return folder_ / "Items.BLB"; }
    std::string Journal() const { return TRollbackJournal::PathFor(A()); }

    // Transaction n from the files as they are, through the journal, each write on its own.
    // stopBefore cuts it short: 1 before the seal, 2 after the seal, 3 after the first write,
    // 4 after all writes but before the commit point.
    void Commit(std::int64_t n, bool durable, int stopBefore = 0) {
        Files before{ReadWholeFile(A()), ReadWholeFile(B())};
        Files after = before;
        ApplyInMemory(n, after);
        const std::int64_t runAt = 8 + (n * 997) % 8000;

        TRollbackJournal journal(Journal(), {A(), B()});
        journal.SaveRegion(0, 0, 8);
        journal.SaveRegion(0, runAt, 64);
        journal.SaveRegion(1, 0, 8);
        journal.SaveRegion(1, static_cast<std::int64_t>(before.B.size()), 100);
        if (stopBefore == 1) return;
        journal.Seal(durable);
        if (stopBefore == 2) return;
        PutAt(A(), 0, after.A.substr(0, 8));
        if (stopBefore == 3) return;
        PutAt(A(), runAt, after.A.substr(static_cast<std::size_t>(runAt), 64));
        PutAt(B(), static_cast<std::int64_t>(before.B.size()), after.B.substr(before.B.size()));
        PutAt(B(), 0, after.B.substr(0, 8));
        if (stopBefore == 4) return;
        journal.Invalidate(durable);
    }

    std::int64_t NumberInA() const {
        std::int64_t n = 0;
        std::memcpy(&n, ReadWholeFile(A()).data(), 8);
        return n;
    }

    void ExpectState(std::int64_t count) const {
        const Files expected = Replay(count);
        EXPECT_TRUE(ReadWholeFile(A()) == expected.A) << "A differs from transaction " << count;
        EXPECT_TRUE(ReadWholeFile(B()) == expected.B) << "B differs from transaction " << count;
    }

    ScratchFolder folder_;
};

TEST_F(RollbackJournalTest, AnInterruptedWriteBackIsUndoneAndACommittedOneStays) {
    struct Case {
        int stopBefore;
        std::int64_t expected;  // transactions whole after the rollback
    };
    const Case cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {0, 3}};
    for (const bool durable : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "stop " << c.stopBefore << " durable " << durable);
            SetUp();
            Commit(1, durable);
            Commit(2, durable);
            Commit(3, durable, c.stopBefore);
            const bool hot = c.stopBefore >= 2 && c.stopBefore <= 4;
            EXPECT_EQ(std::filesystem::exists(Journal()), hot);
            EXPECT_EQ(TRollbackJournal::RollBackHot(Journal()), hot);
            EXPECT_FALSE(std::filesystem::exists(Journal()));
            ExpectState(c.expected);
        }
    }
}

// A journal cut short or damaged was never sealed whole, so nothing was written in place after
// it: it is dropped and the files are left alone.
TEST_F(RollbackJournalTest, ATornJournalIsDroppedAndChangesNothing) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> damages = {
        {"cut in the body",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5);
         }},
        {"cut in the header",
         [](const std::string& path) { std::filesystem::resize_file(path, 20); }},
        {"empty", [](const std::string& path) { std::filesystem::resize_file(path, 0); }},
        {"byte changed",
         [](const std::string& path) {
             std::string bytes = ReadWholeFile(path);
             bytes[bytes.size() / 2] ^= 0x40;
             WriteWholeFile(path, bytes);
         }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        SetUp();
        Commit(1, false);
        Commit(2, false, 2);
        damage(Journal());
        EXPECT_TRUE(TRollbackJournal::RollBackHot(Journal()));
        EXPECT_FALSE(std::filesystem::exists(Journal()));
        ExpectState(1);
    }
}

TEST_F(RollbackJournalTest, TheJournalIsHiddenAndNeverATableFile) {
    const std::string name = std::filesystem::path(Journal()).filename().string();
    EXPECT_EQ(name, ".Items.DAT-journal");
    EXPECT_EQ(std::filesystem::path(Journal()).parent_path(),
              std::filesystem::path(A()).parent_path());
    EXPECT_FALSE(TRollbackJournal::RollBackHot(Journal()));
}

// A child commits numbered transactions in a loop and reports each after its commit point; it
// is killed at random moments. After each kill the rollback leaves exactly the state after some
// transaction no older than the last reported one, and the next child goes on from there.
TEST_F(RollbackJournalTest, KilledAtRandomPointsTheFilesHoldWholeTransactionsOnly) {
    std::mt19937 random(20261212);
    int hotJournals = 0;
    for (const bool durable : {false, true}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        SetUp();
        std::int64_t reported = 0;
        for (int kill = 0; kill < 12; ++kill) {
            int channel[2];
            ASSERT_EQ(::pipe(channel), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(channel[0]);
                for (std::int64_t n = NumberInA() + 1;; ++n) {
                    Commit(n, durable);
                    if (::write(channel[1], &n, sizeof n) != sizeof n) ::_exit(1);
                }
            }
            ::close(channel[1]);
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(200, 15000)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            std::int64_t n = 0;
            while (::read(channel[0], &n, sizeof n) == sizeof n) reported = n;
            ::close(channel[0]);

            hotJournals += TRollbackJournal::RollBackHot(Journal()) ? 1 : 0;
            const std::int64_t whole = NumberInA();
            EXPECT_GE(whole, reported);
            EXPECT_LE(whole, reported + 1);
            ExpectState(whole);
            reported = whole;
        }
    }
    // Some kills must have struck inside a write-back, or the test proved nothing.
    EXPECT_GT(hotJournals, 0);
}

}  // namespace
}  // namespace koralind::engine
