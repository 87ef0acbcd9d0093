/*
 * Exercises memory and file streams through the same read, write, seek and resize calls, including
 * their errors and the sharing of an open file. File tests work in a temporary folder that is
 * removed afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace koralind::platform {
namespace {

TEST(MemoryStream, ReadWriteSeekAndGaps) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Position(), 5u);
    // Seeking past the end is allowed: 5 + 3 gives 8. The following write fills the gap with three
    // zero bytes, making 9 in all.
    EXPECT_EQ(s.Seek(3, TSeekOrigin::soEnd), 8u);
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.ToString(), std::string("hello\0\0\0!", 9));
    s.SetPosition(1);
    char buffer[16] = {};
    EXPECT_EQ(s.Read(buffer, sizeof buffer), 8u);
    EXPECT_EQ(s.Read(buffer, sizeof buffer), 0u);
    s.SetPosition(20);
    EXPECT_EQ(s.Read(buffer, 1), 0u);
    // Read may return fewer bytes than asked, whereas ReadBuffer raises an error unless it gets
    // them all.
    EXPECT_THROW(s.ReadBuffer(buffer, 1), EReadError);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_THROW(s.Seek(-30, TSeekOrigin::soCurrent), EStreamError);
    s.SetSize(2);
    // Shrinking pulls a position beyond the new end back to it, here from 20 to 2.
    EXPECT_EQ(s.Position(), 2u);
    EXPECT_EQ(s.ToString(), "he");
}

TEST(MemoryStream, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
    TMemoryStream source;
    std::string big(200'000, 'x');
    // A distinct last byte shows that the tail of a large copy arrives too.
    big[199'999] = 'y';
    source.WriteBuffer(big.data(), big.size());
    TMemoryStream target;
    // The source stands at its end after the write, so a count of 0 must rewind it first. A
    // nonzero count copies from the current position.
    EXPECT_EQ(target.CopyFrom(source, 0), big.size());
    EXPECT_EQ(target.ToString(), big);
    source.SetPosition(10);
    TMemoryStream part;
    part.CopyFrom(source, 3);
    EXPECT_EQ(part.ToString(), "xxx");
    EXPECT_THROW(part.CopyFrom(source, 300'000), EReadError);
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/koralind-stream-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/data.bin";
    }
    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string path_;
};

TEST_F(FileStreamTest, CreatesWritesAndReadsBack) {
    {
        TFileStream out(path_, fmCreate);
        out.WriteBuffer("abcdef", 6);
        out.SetSize(4);
        EXPECT_EQ(out.Size(), 4u);
    }
    TFileStream in(path_, fmOpenRead | fmShareDenyNone);
    // The zero fill ends the four bytes read, so they can be compared as a C string.
    char buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(in.Seek(-2, TSeekOrigin::soEnd), 2u);
    EXPECT_THROW(in.WriteBuffer("z", 1), EWriteError);

    TMemoryStream copy;
    copy.LoadFromFile(path_);
    EXPECT_EQ(copy.ToString(), "abcd");
}

TEST_F(FileStreamTest, OpenAndCreateFailuresNameTheFile) {
    try {
        TFileStream in(path_, fmOpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path_);
    }
    const std::string inMissingDir = dir_ + "/none/x.bin";
    try {
        TFileStream out(inMissingDir, fmCreate);
        ADD_FAILURE();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + inMissingDir);
    }
}

TEST_F(FileStreamTest, AnExclusiveOpenerKeepsOthersOut) {
    { TFileStream create(path_, fmCreate); }
    TFileStream exclusive(path_, fmOpenReadWrite | fmShareExclusive);
    // Denying nothing itself does not help the second opener, because the first one's exclusive
    // mode decides.
    EXPECT_THROW(TFileStream(path_, fmOpenRead | fmShareDenyNone), EFOpenError);
}

}  // namespace
}  // namespace koralind::platform
