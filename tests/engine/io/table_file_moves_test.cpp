/*
 * Exercises the moving and deleting of a table's file group on real files in a scratch folder,
 * reading contents back to see where each file ended up. A group counts as one unit: when one
 * target is taken, the call throws and the sources must all be in place again. The tests cover
 * that rule within one folder and across two file systems, along with groups that lack a file.
 */
#include "engine/io/table_file_moves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/io/file_list.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine::file_moves_testing {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;
namespace fs = std::filesystem;

class TableFileMovesTest : public ::testing::Test {
protected:
    // The file list belongs to the process and outlives each test, so it is emptied here to keep
    // entries from reaching the next one.
    void TearDown() override { ProcessFileList().Clear(); }

    void WriteTable(const std::string& base) {
        WriteWholeFile(base + ".DAT", "data");
        WriteWholeFile(base + ".IDX", "index");
        WriteWholeFile(base + ".BLB", "blobs");
    }

    ScratchFolder folder_;
};

TEST_F(TableFileMovesTest, AGroupMoveThatFailsPutsTheMovedFilesBack) {
    WriteTable(folder_ / "A");
    // Only the blob target is taken; the data and index targets are free, so files already moved
    // there must come back.
    WriteWholeFile(folder_ / "B.BLB", "in the way");
    EXPECT_THROW(MoveTableFiles(folder_ / "A.DAT", kTableFileExtensions, folder_ / "B.DAT",
                                kTableFileExtensions, false, "A"),
                 EOSTRELEngineError);
    EXPECT_EQ(ReadWholeFile(folder_ / "A.DAT"), "data");
    EXPECT_EQ(ReadWholeFile(folder_ / "A.IDX"), "index");
    EXPECT_EQ(ReadWholeFile(folder_ / "A.BLB"), "blobs");
    EXPECT_FALSE(fs::exists(folder_ / "B.DAT"));
    EXPECT_FALSE(fs::exists(folder_ / "B.IDX"));
    EXPECT_EQ(ReadWholeFile(folder_ / "B.BLB"), "in the way");
}

TEST_F(TableFileMovesTest, MissingFilesOfTheGroupAreSkipped) {
    WriteWholeFile(folder_ / "A.DAT", "data");
    WriteWholeFile(folder_ / "A.IDX", "index");
    // Source and target share a base name and differ only in extensions, so A.DAT becomes A.DBK.
    // There is no A.BLB, which must not make the call throw.
    MoveTableFiles(folder_ / "A.DAT", kTableFileExtensions, folder_ / "A.DAT",
                   kBackupFileExtensions, false, "A");
    EXPECT_EQ(ReadWholeFile(folder_ / "A.DBK"), "data");
    EXPECT_EQ(ReadWholeFile(folder_ / "A.IBK"), "index");
    EXPECT_FALSE(fs::exists(folder_ / "A.BBK"));
    DeleteTableFiles(folder_ / "A.DAT", kBackupFileExtensions, false, "A");
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
}

TEST_F(TableFileMovesTest, AMoveAcrossFileSystemsCopiesAndDeletes) {
    // mkdtemp writes the chosen name over the X characters, so it needs a mutable string. On Linux
    // /dev/shm is normally a memory file system, where a plain rename from a disk folder cannot
    // reach.
    std::string other = "/dev/shm/koralind-moves-XXXXXX";
    if (::mkdtemp(other.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    WriteTable(folder_ / "A");
    WriteWholeFile(other + "/B.IDX", "in the way");
    EXPECT_THROW(MoveTableFiles(folder_ / "A.DAT", kTableFileExtensions, other + "/B.DAT",
                                kTableFileExtensions, false, "A"),
                 EOSTRELEngineError);
    EXPECT_EQ(ReadWholeFile(folder_ / "A.DAT"), "data");
    EXPECT_FALSE(fs::exists(other + "/B.DAT"));
    EXPECT_EQ(ReadWholeFile(other + "/B.IDX"), "in the way");

    // With the obstacle gone the same call must succeed, which also needs the failed attempt to
    // have left the sources whole.
    fs::remove(other + "/B.IDX");
    MoveTableFiles(folder_ / "A.DAT", kTableFileExtensions, other + "/B.DAT", kTableFileExtensions,
                   false, "A");
    EXPECT_EQ(ReadWholeFile(other + "/B.DAT"), "data");
    EXPECT_EQ(ReadWholeFile(other + "/B.BLB"), "blobs");
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
    fs::remove_all(other);
}

}  // namespace
}  // namespace koralind::engine::file_moves_testing
