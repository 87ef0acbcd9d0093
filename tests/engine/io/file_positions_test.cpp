// Each opener of a shared disk file reads and writes at a position of its own, as an in-memory
// file's openers do: one opener's seeks, reads and writes never move another's place.

#include <gtest/gtest.h>

#include <string>

#include "engine/io/file_handler.h"
#include "engine/io/file_list.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

// Each test runs twice, on a disk file and on an in-memory one, with two handlers open on the same
// name. The content is the digits 0 to 9, so each byte read tells the offset it came from.
class FilePositionsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // In-memory files have no scratch folder to keep them apart, so the counter gives each
        // such test a name of its own.
        name_ = GetParam() ? "POSITIONS" + std::to_string(++counter_) + ".DAT"
                           : folder_ / "POSITIONS.DAT";
        for (TFileHandler* handler : {&first_, &second_}) {
            handler->SetInMemory(GetParam());
            handler->SetFileName(name_);
        }
        first_.CreateFile();
        first_.Write("0123456789", 10);
        first_.Close();
        first_.Open();
        second_.Open();
    }
    void TearDown() override {
        first_.Close();
        second_.Close();
        // Both handlers are closed before the delete, which also takes away the in-memory file
        // that no folder removal would reach.
        ProcessFileList().DeleteFile(name_, GetParam());
    }

    std::string ReadFrom(TFileHandler& handler, std::int64_t count) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        handler.Read(bytes.data(), count, true);
        return bytes;
    }

    static inline int counter_ = 0;
    test::ScratchFolder folder_;
    std::string name_;
    TFileHandler first_;
    TFileHandler second_;
};

TEST_P(FilePositionsTest, OpenersKeepTheirOwnPlaces) {
    // The second argument picks the origin: 0 the start, 1 the opener's place, 2 the end. The
    // result is the new place.
    EXPECT_EQ(first_.Seek(6, 0), 6);
    EXPECT_EQ(ReadFrom(second_, 3), "012");
    EXPECT_EQ(ReadFrom(first_, 2), "67");
    EXPECT_EQ(ReadFrom(second_, 2), "34");
    // A seek by 0 from the current place only reports it: 6 plus 2 bytes read is 8, and 3 plus 2
    // is 5.
    EXPECT_EQ(first_.Seek(0, 1), 8);
    EXPECT_EQ(second_.Seek(0, 1), 5);

    // The write lands at second_'s place, 5, and makes the content 01234AB789, which first_ then
    // sees from 4 on.
    second_.Write("AB", 2);
    EXPECT_EQ(first_.Seek(-4, 1), 4);
    EXPECT_EQ(ReadFrom(first_, 4), "4AB7");
    EXPECT_EQ(first_.GetFileSize(), 10);
    EXPECT_EQ(first_.Seek(0, 1), 8);
}

TEST_P(FilePositionsTest, SeekingFromTheEndAndCuttingUseTheOpenersPlace) {
    EXPECT_EQ(second_.Seek(-3, 2), 7);
    EXPECT_EQ(first_.Seek(4, 0), 4);
    // The cut falls at first_'s place, 4. second_ stays at 7, now past the end.
    first_.Truncate();
    EXPECT_EQ(second_.GetFileSize(), 4);
    EXPECT_EQ(second_.Seek(0, 1), 7);
    // 4 - 20 lies before the start, so the seek answers -1 and leaves the place at 7.
    EXPECT_EQ(second_.Seek(-20, 2), -1);
    EXPECT_EQ(second_.Seek(0, 1), 7);
}

INSTANTIATE_TEST_SUITE_P(Files, FilePositionsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace koralind::engine
