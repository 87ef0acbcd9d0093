/*
 * Runs TFileHandler against disk files in a scratch folder and against in-memory files known by
 * name alone. A handler is given its name and flags first, then opened or created, and handlers on
 * one name meet in a single shared file held by the process-wide list. Failures surface as engine
 * exceptions, so most checks run a call through CodeOf and compare the code it raised. The list
 * outlives each test, which is why the fixture empties it.
 */
#include "engine/io/file_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/io/file_list.h"
#include "engine_error_code.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

using test::CodeOf;

class FileHandlerTest : public ::testing::Test {
protected:
    // Some tests end with files still in the list, and in-memory names would then still exist for
    // the next test. The handlers local to a test are already destroyed here, while folder_ is
    // still there.
    void TearDown() override { ProcessFileList().Clear(); }

    ScratchFolder folder_;
};

TEST_F(FileHandlerTest, TwoHandlersShareOneFileUntilTheLastCloses) {
    const std::string path = folder_ / "ITEMS.DAT";
    WriteWholeFile(path, "0123456789");
    TFileHandler first;
    TFileHandler second;
    first.SetFileName(path);
    second.SetFileName(path);
    first.Open();
    second.Open();
    ASSERT_EQ(first.SharedFile(), second.SharedFile());
    EXPECT_EQ(first.SharedFile()->OpenCount(), 2);
    EXPECT_NE(first.Handle(), second.Handle());

    // The file has to stay open for the second handler. Its position is its own: from 3, four
    // bytes are "3456".
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    char bytes[4] = {};
    second.Seek(3, 0);
    second.Read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "3456");
}

TEST_F(FileHandlerTest, MissingFileRaisesInvalidPathWithItsName) {
    TFileHandler handler;
    handler.SetFileName(folder_ / "NOPE.DAT");
    // The exception is caught by hand because its message is checked as well as its code.
    try {
        handler.Open();
        FAIL() << "opened a missing file";
    } catch (const EOSTRELEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), errInvalidPath);
        EXPECT_NE(std::string(error.what()).find("NOPE.DAT"), std::string::npos);
    }
    EXPECT_FALSE(handler.IsOpen());
    // A failed open must not leave an entry behind in the shared list.
    EXPECT_EQ(ProcessFileList().Count(), 0);
}

TEST_F(FileHandlerTest, InMemoryNameNeverCreatedRaisesInvalidPath) {
    TFileHandler handler;
    handler.SetInMemory(true);
    handler.SetFileName("GHOST.DAT");
    EXPECT_EQ(CodeOf([&] { handler.Open(); }), errInvalidPath);
}

// Exclusive use is refused in both directions: an exclusive open while anyone has the file, then
// an ordinary open while an exclusive holder has it. Closing the first handler in between is what
// lets the exclusive one in.
TEST_F(FileHandlerTest, ExclusiveOpenAndOpenOfExclusiveAreRefused) {
    const std::string path = folder_ / "T.DAT";
    WriteWholeFile(path, "x");
    TFileHandler shared;
    shared.SetFileName(path);
    shared.Open();
    TFileHandler exclusive;
    exclusive.SetFileName(path);
    exclusive.SetExclusive(true);
    EXPECT_EQ(CodeOf([&] { exclusive.Open(); }), errAccessDenied);

    shared.Close();
    exclusive.Open();
    EXPECT_EQ(CodeOf([&] { shared.Open(); }), errAccessDenied);
}

TEST_F(FileHandlerTest, ReadOnlyFileIsOpenedReadOnlyAndRefusesWrites) {
    const std::string path = folder_ / "RO.DAT";
    WriteWholeFile(path, "abc");
    test::MakeReadOnly(path);
    TFileHandler handler;
    handler.SetFileName(path);
    handler.Open();
    // Read-only access was not asked for: the open succeeds anyway and reports it here, so a
    // caller learns of it before its first write fails.
    EXPECT_TRUE(handler.OpenedReadOnly());
    char byte = 0;
    handler.Read(&byte, 1);
    EXPECT_EQ(byte, 'a');
    EXPECT_EQ(CodeOf([&] { handler.Write("z", 1); }), errWriteFailed);
    EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST_F(FileHandlerTest, ZeroLengthWriteTruncatesAtThePosition) {
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "memory" : "disk");
        TFileHandler handler;
        handler.SetInMemory(inMemory);
        handler.SetFileName(inMemory ? "CUT.DAT" : folder_ / "CUT.DAT");
        handler.CreateFile();
        handler.Write("0123456789", 10);
        // Ten bytes are written and the position goes back to 4, so the empty write cuts the size
        // to 4. Seek(0, 1) moves by nothing from the current position and so reports it.
        handler.Seek(4, 0);
        EXPECT_EQ(handler.Write(nullptr, 0), 0);
        EXPECT_EQ(handler.GetFileSize(), 4);
        EXPECT_EQ(handler.Seek(0, 1), 4) << "the size query keeps the position";
        handler.Close();
    }
}

TEST_F(FileHandlerTest, ShortReadRaisesUnlessAllowed) {
    TFileHandler handler;
    handler.SetFileName(folder_ / "SHORT.DAT");
    handler.CreateFile();
    handler.Write("abc", 3);
    handler.Seek(1, 0);
    char bytes[8] = {};
    EXPECT_EQ(handler.Read(bytes, 8, true), 2);
    // The first read moved the position to the end, so it is set back to 1. Two bytes are left
    // again, but without the third argument asking for eight raises.
    handler.Seek(1, 0);
    EXPECT_EQ(CodeOf([&] { handler.Read(bytes, 8); }), errReadFailed);
}

TEST_F(FileHandlerTest, ClosedHandlerRaisesOnDataAndCopies) {
    TFileHandler handler;
    handler.SetFileName(folder_ / "C.DAT");
    char byte = 0;
    EXPECT_EQ(CodeOf([&] { handler.Read(&byte, 1); }), errReadFailed);
    EXPECT_EQ(CodeOf([&] { handler.Write(&byte, 1); }), errWriteFailed);
    EXPECT_EQ(CodeOf([&] { handler.CopyToFile(folder_ / "D.DAT"); }), errInvalidFileHandle);
    // Unlike the data calls above, seeking and locking on a closed handler do not raise: they
    // answer 0 and false.
    EXPECT_EQ(handler.Seek(5, 0), 0);
    EXPECT_FALSE(handler.LockRegion(0, 1, true));
}

TEST_F(FileHandlerTest, TableNameIsFoundWithoutRegardToCase) {
    WriteWholeFile(folder_ / "Collections.DAT", "data");
    TFileHandler handler;
    handler.SetFileName(folder_ / "collections.dat");
    EXPECT_TRUE(handler.Exists());
    handler.Open();
    char bytes[4] = {};
    handler.Read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "data");
    // The handler is closed before the delete, since the list refuses to delete a file that has
    // openers.
    handler.Close();
    handler.Delete();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Collections.DAT"));
}

TEST_F(FileHandlerTest, RenameTakesTheNewName) {
    TFileHandler handler;
    handler.SetFileName(folder_ / "OLD.DAT");
    handler.CreateFile();
    handler.Close();
    handler.Rename(folder_ / "NEW.DAT");
    EXPECT_EQ(handler.FileName(), folder_ / "NEW.DAT");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "NEW.DAT"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "OLD.DAT"));
}

TEST_F(FileHandlerTest, CopyToAndFromFileMoveTheWholeContent) {
    std::string content(150000, '\0');
    // The pattern repeats only every 256 bytes, so lost or shifted bytes show up in the
    // comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    TFileHandler source;
    source.SetFileName(folder_ / "SRC.DAT");
    source.CreateFile();
    source.Write(content.data(), static_cast<std::int64_t>(content.size()));
    // The source stands at its end after the write, yet the copy must hold all 150000 bytes.
    source.CopyToFile(folder_ / "COPY.DAT");
    EXPECT_EQ(ReadWholeFile(folder_ / "COPY.DAT"), content);

    TFileHandler memorySource;
    memorySource.SetInMemory(true);
    memorySource.SetFileName("TAIL.DAT");
    memorySource.CreateFile();
    memorySource.Write("tail", 4);
    memorySource.Close();

    TFileHandler target;
    target.SetInMemory(true);
    target.SetFileName("TARGET.DAT");
    target.CreateFile();
    target.Write("head", 4);
    // The failed copy comes first on purpose: reading "headtail" from the start afterwards also
    // shows that it added nothing to the target.
    EXPECT_EQ(CodeOf([&] { target.CopyFromFile("ABSENT.DAT"); }), errInvalidPath);
    target.CopyFromFile("tail.dat");
    std::string copied(8, '\0');
    target.Seek(0, 0);
    target.Read(copied.data(), 8);
    EXPECT_EQ(copied, "headtail");
}

}  // namespace
}  // namespace koralind::engine
