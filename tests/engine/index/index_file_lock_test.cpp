// The reader and writer locks of an index file against a second process (the file-lock peer,
// started with posix_spawn so that it shares none of this process's open file descriptions).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/engine_settings.h"
#include "engine/index/index_file.h"
#include "engine/io/file_list.h"
#include "tests/engine/index/index_file_fixture.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/engine/io/peer_process.h"


namespace koralind::engine {
namespace {

// The peer answers one line per command: "open <path> shared" 0 or an engine code, "lock" and
// "unlock <start> <length>" 1 granted or 0 refused.
class LockPeer : public test::PeerProcess {
public:
    LockPeer() : PeerProcess(KORALIND_FILE_LOCK_PEER) {}

    // Gives 1 when the peer was granted the range and 0 when it was refused; a refusal is an
    // answer, not an error.
    int Lock(std::int64_t start, std::int64_t length) {
        return Ask("lock " + std::to_string(start) + " " + std::to_string(length));
    }
    int Unlock(std::int64_t start, std::int64_t length) {
        return Ask("unlock " + std::to_string(start) + " " + std::to_string(length));
    }
};

// Each reader id owns one byte, counted down from the top, so a higher id lies at a lower offset.
constexpr std::int64_t ReaderByte(std::uint16_t id) {
    return kIndexReaderLockTop - id;
}

// Uses a real file in a scratch folder, because the peer process has to open the same path. The
// peer opens it last, after the header has been written.
class IndexFileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentEngineSettings();
        // Few attempts and a short wait let a refused lock give up within milliseconds. The
        // settings outlive the test, so TearDown puts the saved copy back.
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
    test::ScratchFolder folder_;
    std::string path_;
    // Declared before file_, which keeps a pointer to it; members are destroyed in reverse order,
    // so the table outlives the file.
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
    // Picks a byte other than the one file_ holds, since asking for that one would be refused.
    EXPECT_EQ(peer_.Lock(ReaderByte(id == 6 ? 7 : 6), 1), 1);
    EXPECT_TRUE(file_.UnlockReader(id));
}

TEST_F(IndexFileLockTest, AWriterWaitsForTheReadersAndGivesUp) {
    // The peer holds first the highest and then the lowest reader id. A writer range that is one
    // byte short at either end would let one of these two LockWriter calls succeed.
    ASSERT_EQ(peer_.Lock(ReaderByte(kMaxIndexReaderId), 1), 1);
    EXPECT_FALSE(file_.LockWriter());
    ASSERT_EQ(peer_.Unlock(ReaderByte(kMaxIndexReaderId), 1), 1);
    ASSERT_EQ(peer_.Lock(ReaderByte(1), 1), 1);
    EXPECT_FALSE(file_.LockWriter());
    ASSERT_EQ(peer_.Unlock(ReaderByte(1), 1), 1);

    ASSERT_TRUE(file_.LockWriter());
    // Id 77 stands for a reader in the middle of the range, refused while the writer lock is held
    // and granted after it.
    EXPECT_EQ(peer_.Lock(ReaderByte(77), 1), 0);
    EXPECT_TRUE(file_.UnlockWriter());
    EXPECT_EQ(peer_.Lock(ReaderByte(77), 1), 1);
}

TEST_F(IndexFileLockTest, AReaderKeepsAnotherProcesssWriterOut) {
    std::uint16_t id = 0;
    ASSERT_TRUE(file_.LockReader(id));
    // A single reader byte is enough to refuse the whole writer range.
    EXPECT_EQ(peer_.Lock(kIndexWriterLockStart, kIndexWriterLockLength), 0);
    ASSERT_TRUE(file_.UnlockReader(id));
    EXPECT_EQ(peer_.Lock(kIndexWriterLockStart, kIndexWriterLockLength), 1);
    // The peer now covers all reader bytes, so no id that file_ draws can succeed.
    EXPECT_FALSE(file_.LockReader(id));
}

TEST_F(IndexFileLockTest, InsideOneProcessAWriterExcludesReaders) {
    ASSERT_TRUE(file_.LockWriter());
    std::uint16_t id = 0;
    EXPECT_FALSE(file_.LockReader(id));
    // The writer lock does not nest: a second request on the same object fails, and one unlock is
    // enough to let readers in again.
    EXPECT_FALSE(file_.LockWriter());
    EXPECT_TRUE(file_.UnlockWriter());
    EXPECT_TRUE(file_.LockReader(id));
    EXPECT_TRUE(file_.UnlockReader(id));
}

}  // namespace
}  // namespace koralind::engine
