// The reader and writer locks of an index file against a second process (the file-lock peer,
// started with posix_spawn so that it shares none of this process's open file descriptions).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine_settings.h"
#include "engine/file_list.h"
#include "engine/index_file.h"
#include "file_test_support.h"
#include "index_file_fixture.h"

extern char** environ;

namespace koralind::engine {
namespace {

// The peer answers one line per command: "open <path> shared" 0 or an engine code, "lock" and
// "unlock <start> <length>" 1 granted or 0 refused.
class LockPeer {
public:
    // The pipes are close-on-exec so that the peer doesn't inherit this process's ends; holding
    // the write end of its own input, it would never see the end of it. The copies made by dup2
    // lose that flag and become its standard input and output.
    LockPeer() {
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0) return;
        if (::pipe2(fromPeer, O_CLOEXEC) != 0) {
            ::close(toPeer[0]);
            ::close(toPeer[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
        char program[] = KORALIND_FILE_LOCK_PEER;
        char* arguments[] = {program, nullptr};
        if (::posix_spawn(&pid_, program, &actions, nullptr, arguments, environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        commands_ = toPeer[1];
        answers_ = ::fdopen(fromPeer[0], "r");
    }
    // The order matters: closing the command pipe ends the peer's input, which lets it finish, and
    // only then can waitpid return. Waiting first would block for ever.
    ~LockPeer() {
        if (commands_ >= 0) ::close(commands_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        if (answers_ != nullptr) std::fclose(answers_);
    }
    LockPeer(const LockPeer&) = delete;
    LockPeer& operator=(const LockPeer&) = delete;

    bool Started() const { return pid_ > 0 && answers_ != nullptr; }

    // Sends one line and waits for its answer, so commands and answers stay paired. Returns -1
    // when the peer can't be written to or gives no answer, a value that no expected answer has.
    int Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return -1;
        char answer[32] = {};
        if (std::fgets(answer, sizeof answer, answers_) == nullptr) return -1;
        return std::atoi(answer);
    }

    int Lock(std::int64_t start, std::int64_t length) {
        return Ask("lock " + std::to_string(start) + " " + std::to_string(length));
    }
    int Unlock(std::int64_t start, std::int64_t length) {
        return Ask("unlock " + std::to_string(start) + " " + std::to_string(length));
    }

private:
    pid_t pid_ = -1;
    int commands_ = -1;
    FILE* answers_ = nullptr;
};

// Each reader id has one byte of its own, counted down from the top: id 1 is the byte just below
// kIndexReaderLockTop.
constexpr std::int64_t ReaderByte(std::uint16_t id) {
    return kIndexReaderLockTop - id;
}

class IndexFileLockTest : public testing::Test {
protected:
    void SetUp() override {
        // The settings are shared by the process and are put back in TearDown. Few attempts and a
        // short wait let the refused locks below give up quickly.
        saved_ = CurrentEngineSettings();
        CurrentEngineSettings().structuralLockAttempts = 4;
        CurrentEngineSettings().structuralLockWaitMs = 1;
        path_ = folder_ / "LOCKS.IDX";
        file_.SetFileName(path_);
        file_.CreateFile();
        file_.WriteHeader(false);
        file_.Close();
        file_.Open();
        ASSERT_TRUE(peer_.Started());
        ASSERT_EQ(peer_.Ask("open " + path_ + " shared"), 0);
    }
    void TearDown() override {
        file_.Close();
        CurrentEngineSettings() = saved_;
    }

    EngineSettings saved_;
    // Declared before file_ and peer_, and so destroyed after both have let go of the file in it.
    test::ScratchFolder folder_;
    std::string path_;
    test::FakeIndexTable table_;
    TIndexFile file_{&table_};
    LockPeer peer_;
};

TEST_F(IndexFileLockTest, TwoReadersHoldTheirBytesTogether) {
    ASSERT_EQ(peer_.Lock(ReaderByte(5), 1), 1);
    std::uint16_t id = 0;
    ASSERT_TRUE(file_.LockReader(id));
    EXPECT_GE(id, 1);
    EXPECT_LE(id, kMaxIndexReaderId);
    EXPECT_NE(id, 5);  // drawing 5 collides with the peer and draws again
    // Picks a byte that neither side holds yet: 6, or 7 if this process drew 6.
    EXPECT_EQ(peer_.Lock(ReaderByte(id == 6 ? 7 : 6), 1), 1);
    EXPECT_TRUE(file_.UnlockReader(id));
}

TEST_F(IndexFileLockTest, AWriterWaitsForTheReadersAndGivesUp) {
    // The highest and the lowest reader id are tried in turn, so a writer range that is one byte
    // short at either end would be noticed.
    ASSERT_EQ(peer_.Lock(ReaderByte(kMaxIndexReaderId), 1), 1);
    EXPECT_FALSE(file_.LockWriter());
    ASSERT_EQ(peer_.Unlock(ReaderByte(kMaxIndexReaderId), 1), 1);
    ASSERT_EQ(peer_.Lock(ReaderByte(1), 1), 1);
    EXPECT_FALSE(file_.LockWriter());
    ASSERT_EQ(peer_.Unlock(ReaderByte(1), 1), 1);

    ASSERT_TRUE(file_.LockWriter());
    // Checks the opposite direction with an id from the middle: while the writer holds its range,
    // a reader in the other process is refused, and is let in after the unlock.
    EXPECT_EQ(peer_.Lock(ReaderByte(77), 1), 0);
    EXPECT_TRUE(file_.UnlockWriter());
    EXPECT_EQ(peer_.Lock(ReaderByte(77), 1), 1);
}

TEST_F(IndexFileLockTest, AReaderKeepsAnotherProcesssWriterOut) {
    std::uint16_t id = 0;
    ASSERT_TRUE(file_.LockReader(id));
    EXPECT_EQ(peer_.Lock(kIndexWriterLockStart, kIndexWriterLockLength), 0);
    ASSERT_TRUE(file_.UnlockReader(id));
    EXPECT_EQ(peer_.Lock(kIndexWriterLockStart, kIndexWriterLockLength), 1);
    // The peer still holds the writer range from the line above, so now the reader in this process
    // is the one refused.
    EXPECT_FALSE(file_.LockReader(id));
}

// The peer has no part in this: all requests go through the same TIndexFile, which has to refuse a
// reader and also a second writer while its own writer lock is held. Both are refused without
// disturbing that lock, as the UnlockWriter that follows still succeeds.
TEST_F(IndexFileLockTest, InsideOneProcessAWriterExcludesReaders) {
    ASSERT_TRUE(file_.LockWriter());
    std::uint16_t id = 0;
    EXPECT_FALSE(file_.LockReader(id));
    EXPECT_FALSE(file_.LockWriter());
    EXPECT_TRUE(file_.UnlockWriter());
    EXPECT_TRUE(file_.LockReader(id));
    EXPECT_TRUE(file_.UnlockReader(id));
}

}  // namespace
}  // namespace koralind::engine
