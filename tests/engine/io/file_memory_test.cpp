/*
 * Tests TMemoryFile directly, with no list or handler in between. Each test starts from a newly
 * created, empty file with one opener, whose id goes with every read, write, seek and cut.
 * Positions belong to openers, while size, buffer and locks belong to the file. Much of the
 * checking concerns bytes nobody wrote, which must read as zeros even where the kept buffer held
 * older data.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/memory_file.h"

namespace koralind::engine {
namespace {

class MemoryFileTest : public ::testing::Test {
protected:
    void SetUp() override { opener_ = file_.CreateFile(); }

    // Moves the fixture opener's position. The result is cut to the number of bytes read, so a
    // read that meets the end gives a shorter string.
    std::string ReadAt(std::int64_t position, std::int64_t count) {
        std::string bytes(static_cast<size_t>(count), '?');
        file_.Seek(opener_, position, 0);
        bytes.resize(static_cast<size_t>(file_.Read(opener_, bytes.data(), count)));
        return bytes;
    }

    TMemoryFile file_;
    int opener_ = 0;
};

TEST_F(MemoryFileTest, ReadPastTheEndGivesNothingAndWritePastItGrowsTheFile) {
    file_.Write(opener_, "0123456789", 10);
    // Seeking past the end is allowed and does not change the size. Only the write at 100 does,
    // making it 100 + 3 = 103.
    EXPECT_EQ(file_.Seek(opener_, 100, 0), 100);
    char byte = 0;
    EXPECT_EQ(file_.Read(opener_, &byte, 1), 0);
    EXPECT_EQ(file_.Write(opener_, "abc", 3), 3);
    EXPECT_EQ(file_.Size(), 103);
    EXPECT_EQ(ReadAt(8, 4), std::string("89\0\0", 4)) << "the gap reads as zeros";
    EXPECT_EQ(ReadAt(101, 10), "bc") << "a read stops at the end";
}

TEST_F(MemoryFileTest, BytesCutOffReadAsZerosWhenAWriteLeavesAGapOverThem) {
    file_.Write(opener_, "0123456789", 10);
    file_.Seek(opener_, 2, 0);
    // The cut keeps the buffer, so the old "2345" could still lie at 2 to 5. The write at 6 brings
    // those places back into the file, and they must be cleared by then.
    file_.Truncate(opener_);
    EXPECT_EQ(file_.Size(), 2);
    file_.Seek(opener_, 6, 0);
    file_.Write(opener_, "x", 1);
    EXPECT_EQ(ReadAt(0, 7), std::string("01\0\0\0\0x", 7));
}

// A cut at a position past the end lengthens the file: the added bytes read as zeros, also where
// an earlier cut had taken bytes off.
TEST_F(MemoryFileTest, ACutPastTheEndLengthensTheFileWithZeros) {
    file_.Write(opener_, "0123456789", 10);
    file_.Seek(opener_, 2, 0);
    file_.Truncate(opener_);
    file_.Seek(opener_, 12, 0);
    file_.Truncate(opener_);
    EXPECT_EQ(file_.Size(), 12);
    EXPECT_EQ(ReadAt(0, 12), std::string("01\0\0\0\0\0\0\0\0\0\0", 12));
}

TEST_F(MemoryFileTest, SeekOrigins) {
    file_.Write(opener_, "0123456789", 10);
    struct Case {
        std::int64_t offset;
        int origin;
        std::int64_t expected;
    };
    file_.Seek(opener_, 4, 0);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. The cases
    // run in order and build on each other: 4 + 3 = 7, 10 - 2 = 8, then 1, and 1 - 1 = 0.
    for (const Case& c : {Case{3, 1, 7}, Case{-2, 2, 8}, Case{1, 0, 1}, Case{-1, 1, 0}}) {
        EXPECT_EQ(file_.Seek(opener_, c.offset, c.origin), c.expected)
            << c.offset << " from " << c.origin;
    }
}

TEST_F(MemoryFileTest, SeekBeforeTheStartIsRefusedAndKeepsThePosition) {
    file_.Write(opener_, "abc", 3);
    // Three bytes less five would be position -2.
    EXPECT_EQ(file_.Seek(opener_, -5, 2), -1);
    EXPECT_EQ(file_.Seek(opener_, 0, 1), 3);
}

TEST_F(MemoryFileTest, UnknownOpenerReadsAndSeeksNothing) {
    file_.Write(opener_, "abc", 3);
    char bytes[3] = {};
    // This id was never given out. The calls answer 0, not an error code, and the size shows that
    // nothing was written.
    EXPECT_EQ(file_.Seek(opener_ + 7, 0, 0), 0);
    EXPECT_EQ(file_.Read(opener_ + 7, bytes, 3), 0);
    EXPECT_EQ(file_.Write(opener_ + 7, "zz", 2), 0);
    EXPECT_EQ(file_.Size(), 3);
}

TEST_F(MemoryFileTest, EachOpenerHasItsOwnPosition) {
    file_.Write(opener_, "abcdef", 6);
    const int second = file_.Open();
    EXPECT_NE(second, opener_);
    EXPECT_EQ(file_.OpenCount(), 2);
    char byte = 0;
    file_.Read(second, &byte, 1);
    EXPECT_EQ(byte, 'a');
    EXPECT_EQ(file_.Seek(opener_, 0, 1), 6);
    file_.Close(second);
    // Closing an id that is not open is ignored and must not lower the count.
    file_.Close(999);
    EXPECT_EQ(file_.OpenCount(), 1);
    EXPECT_EQ(file_.Open(), second) << "ids are reused, so they stay small";
}

// One byte takes a whole step of buffer, and a byte just past that step takes a second. Cutting to
// one byte keeps both steps; only a cut to size 0 frees the buffer.
TEST_F(MemoryFileTest, BufferGrowsInStepsAndIsReleasedOnlyWhenCutToNothing) {
    file_.Write(opener_, "x", 1);
    EXPECT_EQ(file_.Allocated(), TMemoryFile::kMemoryFileGranularity);
    file_.Seek(opener_, TMemoryFile::kMemoryFileGranularity, 0);
    file_.Write(opener_, "y", 1);
    EXPECT_EQ(file_.Allocated(), 2 * TMemoryFile::kMemoryFileGranularity);
    file_.Seek(opener_, 1, 0);
    file_.Truncate(opener_);
    EXPECT_EQ(file_.Allocated(), 2 * TMemoryFile::kMemoryFileGranularity);
    file_.Seek(opener_, 0, 0);
    file_.Truncate(opener_);
    EXPECT_EQ(file_.Data(), nullptr);
    EXPECT_EQ(file_.Allocated(), 0);
}

TEST_F(MemoryFileTest, CreateEmptiesTheFile) {
    file_.Write(opener_, "abc", 3);
    file_.Close(opener_);
    opener_ = file_.CreateFile();
    EXPECT_EQ(file_.Size(), 0);
    EXPECT_EQ(file_.Data(), nullptr);
}

TEST_F(MemoryFileTest, WriteOfNothingChangesNothing) {
    file_.Write(opener_, "abc", 3);
    file_.Seek(opener_, 1, 0);
    // A handler's empty write cuts the file at its position, but at this level only Truncate cuts.
    // Here the size stays 3 although the position is 1.
    EXPECT_EQ(file_.Write(opener_, "", 0), 0);
    EXPECT_EQ(file_.Size(), 3);
}

TEST_F(MemoryFileTest, LocksRefuseEveryOverlapAndUnlockNeedsTheExactRange) {
    struct Step {
        const char* what;
        bool lock;
        std::int64_t start;
        std::int64_t length;
        bool expected;
    };
    // The steps depend on their order, since each meets the locks left by those before it. A
    // refused lock must leave nothing behind: 0..29 is refused, yet 20..29 and 0..9 are granted
    // later. After 10..19 is unlocked, 15..24 still runs into 20..29, while 15..19 fits exactly
    // between the two held ranges.
    const Step steps[] = {
        {"lock 10..19", true, 10, 10, true},
        {"15..24 starts inside it", true, 15, 10, false},
        {"5..14 covers its start", true, 5, 10, false},
        {"0..29 covers it all", true, 0, 30, false},
        {"the same range again", true, 10, 10, false},
        {"20..29 only touches it", true, 20, 10, true},
        {"0..9 only touches it", true, 0, 10, true},
        {"empty range", true, 40, 0, false},
        {"negative start", true, -4, 2, false},
        {"unlock with the wrong length", false, 10, 5, false},
        {"unlock with the wrong start", false, 11, 10, false},
        {"unlock 10..19", false, 10, 10, true},
        {"unlock it twice", false, 10, 10, false},
        {"15..24 is free now but 20..29 is held", true, 15, 10, false},
        {"15..19 is free", true, 15, 5, true},
    };
    for (const Step& step : steps) {
        const bool result =
            step.lock ? file_.Lock(step.start, step.length) : file_.Unlock(step.start, step.length);
        EXPECT_EQ(result, step.expected) << step.what;
    }
}

}  // namespace
}  // namespace koralind::engine
