/*
 * Checks how the table file routines choose temporary names, list files and test for existence, on
 * disk and among in-memory files. A temporary name is a thread's prefix, a number counted up from
 * 0 and the extension; the tests occupy the low numbers and expect the next free one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/io/file_handler.h"
#include "engine/io/file_list.h"
#include "engine/io/table_file_routines.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

using test::ScratchFolder;
using test::WriteWholeFile;

// The id is that of the calling thread, so this must run on the thread that asks for the name. An
// id of 1234567 gives 12345; a shorter one is kept whole.
std::string Prefix() {
    return std::to_string(::gettid()).substr(0, 5);
}

class TableFileRoutinesTest : public ::testing::Test {
protected:
    void TearDown() override { ProcessFileList().Clear(); }
    ScratchFolder folder_;
};

TEST_F(TableFileRoutinesTest, TempNameSkipsTheNamesAlreadyTaken) {
    WriteWholeFile(folder_ / (Prefix() + "0.TMP"), "");
    // The lower-case extension still makes number 1 taken, so names are compared without regard to
    // case.
    WriteWholeFile(folder_ / (Prefix() + "1.tmp"), "");
    EXPECT_EQ(MakeTempFileName(folder_.Path(), ".TMP", false), folder_ / (Prefix() + "2.TMP"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / (Prefix() + "2.TMP"))) << "nothing created";
}

TEST_F(TableFileRoutinesTest, InMemoryTempNameSkipsTheListsNames) {
    TFileHandler taken;
    taken.SetInMemory(true);
    taken.SetFileName(Prefix() + "0.DAT");
    taken.CreateFile();
    EXPECT_EQ(MakeTempFileName("", ".DAT", true), Prefix() + "1.DAT");
}

TEST_F(TableFileRoutinesTest, ListAndExistenceGoThroughTheFileList) {
    WriteWholeFile(folder_ / "ONE.DAT", "");
    std::vector<std::string> names;
    ListTableFiles(names, folder_ / "*.DAT", false);
    // The list holds bare names, without the folder given in the pattern.
    EXPECT_EQ(names, std::vector<std::string>{"ONE.DAT"});
    EXPECT_TRUE(FileExistsInList(folder_ / "one.dat", false));
    // The same path is not found among the in-memory files, as the two kinds are looked up
    // separately.
    EXPECT_FALSE(FileExistsInList(folder_ / "ONE.DAT", true));
}

}  // namespace
}  // namespace koralind::engine
