/*
 * Checks that clashing opens, range locks, creates, deletes and renames of one disk file are
 * refused, first between this process and a peer process, then between handlers of this process
 * alone. A test usually has one side take hold of the file, tries the clashing operation from the
 * other, and then checks that the content survived or that the operation succeeds after the
 * release. The peer answers open, create and delete with 0 or an engine error code, but lock and
 * unlock with 1 for granted and 0 for refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/io/file_handler.h"
#include "engine/io/file_list.h"
#include "engine_error_code.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/engine/io/peer_process.h"

namespace koralind::engine {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// The file lock peer: opens, creates, deletes and renames files and locks ranges on command.
class FilePeer : public test::PeerProcess {
public:
    FilePeer() : PeerProcess(KORALIND_FILE_LOCK_PEER) {}
};

using test::CodeOf;

// The file has known content before each test, so a refused operation that still cut or replaced
// it would show.
class FileSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = folder_ / "SHARED.DAT";
        WriteWholeFile(path_, "precious content");
        // A fatal failure here keeps the test body from running without a peer to answer it.
        ASSERT_TRUE(peer_.Started());
    }
    // The file list belongs to the whole process, so it is emptied lest one test's entries reach
    // the next.
    void TearDown() override { ProcessFileList().Clear(); }

    // Sets only the name and the mode. Tests call it before an operation on a closed handler and
    // use handler_ itself once it is open.
    TFileHandler& Handler(bool exclusive = false) {
        handler_.SetFileName(path_);
        handler_.SetExclusive(exclusive);
        return handler_;
    }

    // Members are destroyed in reverse order: the handler, then the peer, whose process is waited
    // for, and last the folder with its files.
    ScratchFolder folder_;
    std::string path_;
    FilePeer peer_;
    TFileHandler handler_;
};

TEST_F(FileSharingTest, ExclusiveOpenIsRefusedWhileAnotherProcessHasTheFile) {
    ASSERT_EQ(peer_.Ask("open " + path_ + " shared"), 0);
    EXPECT_EQ(CodeOf([&] { Handler(true).Open(); }), errAccessDenied);
    // The refused exclusive attempt must leave the handler usable, as the same one now opens
    // shared beside the peer.
    Handler(false).Open();
    EXPECT_TRUE(handler_.IsOpen());
}

TEST_F(FileSharingTest, OpenIsRefusedWhileAnotherProcessHasTheFileExclusively) {
    ASSERT_EQ(peer_.Ask("open " + path_ + " exclusive"), 0);
    EXPECT_EQ(CodeOf([&] { Handler().Open(); }), errAccessDenied);
    peer_.Ask("close");
    Handler().Open();
    EXPECT_TRUE(handler_.IsOpen());
}

TEST_F(FileSharingTest, OverlappingLocksAreRefusedAcrossProcesses) {
    ASSERT_EQ(peer_.Ask("open " + path_ + " shared"), 0);
    ASSERT_EQ(peer_.Ask("lock 100 10"), 1);
    Handler().Open();
    // The peer holds bytes 100 to 109. The range 105 to 114 overlaps them, and 95 to 100 shares
    // just byte 100, while 110 to 114 starts right behind them and is granted.
    EXPECT_FALSE(handler_.LockRegion(105, 10, true));
    EXPECT_FALSE(handler_.LockRegion(95, 6, true));
    EXPECT_TRUE(handler_.LockRegion(110, 5, true));
    // Byte 112 lies in the range this process has just locked, so the refusal works in the other
    // direction too.
    EXPECT_EQ(peer_.Ask("lock 112 1"), 0);

    ASSERT_EQ(peer_.Ask("unlock 100 10"), 1);
    EXPECT_TRUE(handler_.LockRegion(100, 10, true));
    EXPECT_EQ(peer_.Ask("lock 100 10"), 0);
}

TEST_F(FileSharingTest, LocksOfAProcessEndWithIt) {
    ASSERT_EQ(peer_.Ask("open " + path_ + " shared"), 0);
    ASSERT_EQ(peer_.Ask("lock 0 4"), 1);
    Handler().Open();
    EXPECT_FALSE(handler_.LockRegion(0, 4, true));
    // The peer never unlocks. Quit waits for its process to end, so the lock is gone before the
    // next attempt.
    peer_.Quit();
    EXPECT_TRUE(handler_.LockRegion(0, 4, true));
}

TEST_F(FileSharingTest, CreateOverAFileOpenElsewhereIsRefusedAndCutsNothing) {
    ASSERT_EQ(peer_.Ask("open " + path_ + " shared"), 0);
    EXPECT_EQ(CodeOf([&] { Handler().CreateFile(); }), errAccessDenied);
    // Creating empties an existing file, so the full content shows that the refusal came before
    // any cut.
    EXPECT_EQ(ReadWholeFile(path_), "precious content");
}

TEST_F(FileSharingTest, PeerCreateIsRefusedWhileThisProcessHasTheFile) {
    Handler().Open();
    EXPECT_EQ(peer_.Ask("create " + path_), static_cast<int>(errAccessDenied));
    EXPECT_EQ(ReadWholeFile(path_), "precious content");
}

TEST_F(FileSharingTest, DeleteAndRenameAreRefusedWhileAnotherProcessHasTheFile) {
    ASSERT_EQ(peer_.Ask("open " + path_ + " shared"), 0);
    // The handler is not open here, so the peer's opening alone causes both refusals.
    EXPECT_EQ(CodeOf([&] { Handler().Delete(); }), errAccessDenied);
    EXPECT_EQ(CodeOf([&] { Handler().Rename(folder_ / "MOVED.DAT"); }), errAccessDenied);
    EXPECT_EQ(ReadWholeFile(path_), "precious content");

    peer_.Ask("close");
    Handler().Rename(folder_ / "MOVED.DAT");
    EXPECT_EQ(ReadWholeFile(folder_ / "MOVED.DAT"), "precious content");
}

TEST_F(FileSharingTest, PeerDeleteIsRefusedWhileThisProcessHasTheFile) {
    Handler().Open();
    EXPECT_EQ(peer_.Ask("delete " + path_), static_cast<int>(errAccessDenied));
    handler_.Close();
    EXPECT_EQ(peer_.Ask("delete " + path_), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// Inside one process every cursor goes through the one shared file, whose list refuses what
// the operating system would let the shared descriptor do.
TEST_F(FileSharingTest, TheSameRefusalsHoldBetweenHandlersOfOneProcess) {
    TFileHandler other;
    other.SetFileName(path_);
    Handler().Open();
    other.Open();

    EXPECT_TRUE(handler_.LockRegion(10, 10, true));
    // The range 15 to 24 overlaps the held 10 to 19.
    EXPECT_FALSE(other.LockRegion(15, 10, true));
    EXPECT_FALSE(handler_.LockRegion(10, 10, true)) << "not even for the holder";
    EXPECT_FALSE(other.LockRegion(10, 5, false)) << "an unlock names the exact range";
    EXPECT_TRUE(other.LockRegion(10, 10, false)) << "locks belong to the file, not the opener";

    TFileHandler third;
    third.SetFileName(path_);
    EXPECT_EQ(CodeOf([&] { third.CreateFile(); }), errAccessDenied);
    EXPECT_EQ(CodeOf([&] { third.Delete(); }), errAccessDenied);
    EXPECT_EQ(CodeOf([&] { third.Rename(folder_ / "ELSEWHERE.DAT"); }), errAccessDenied);
    // An exclusive open fails even though both existing openings are shared and in the same
    // process.
    third.SetExclusive(true);
    EXPECT_EQ(CodeOf([&] { third.Open(); }), errAccessDenied);
    EXPECT_EQ(ReadWholeFile(path_), "precious content");
}

}  // namespace
}  // namespace koralind::engine
