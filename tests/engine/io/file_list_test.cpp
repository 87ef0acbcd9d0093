/*
 * Tests TFileList, which maps names to shared files and carries out create, open, close, delete,
 * rename, copy and listing for disk and in-memory files. Create and open give a positive opener id
 * or a negated error code, and that id must be handed back to close the file. The fixture owns a
 * list of its own, and its helpers keep the file of the last successful call in last_. The copy
 * tests put a fake file on one side, so that reads can be counted and failures forced.
 */
#include "engine/io/file_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Error codes come back negated, which keeps them apart from opener ids, which are above 0, and
// from the 0 of a successful close, delete, rename or copy.
constexpr int kInvalidPath = -static_cast<int>(errInvalidPath);
constexpr int kAccessDenied = -static_cast<int>(errAccessDenied);

// An in-memory stand-in with fault switches and a count of the reads asked of it.
class FakeFile final : public TAbstractFile {
public:
    // The fake opens itself once, so Id() is a valid opener although no list knows the file. size_
    // has to agree with content_, because the base class works from the size and never sees the
    // bytes.
    explicit FakeFile(std::string content = {}) : content_(std::move(content)) {
        size_ = static_cast<std::int64_t>(content_.size());
        id_ = Open();
    }
    bool IsInMemory() const override { return true; }

    // The base class does the bookkeeping and returns how many bytes were moved; the bytes
    // themselves are copied here. The start is taken before the base call because that call moves
    // the position. With "abc" at position 1 and a count of 8, two bytes are moved and "bc" is
    // copied. The guard keeps both steps together.
    std::int64_t Read(int openerId, void* buffer, std::int64_t count) override {
        ++reads;
        if (failReads) return -static_cast<std::int64_t>(errReadFailed);
        FileSectionGuard section(*this);
        const std::int64_t start = openers_[static_cast<size_t>(FindOpener(openerId))].position;
        const std::int64_t moved = TAbstractFile::Read(openerId, buffer, count);
        content_.copy(static_cast<char*>(buffer), static_cast<size_t>(moved),
                      static_cast<size_t>(start));
        return moved;
    }
    // A negative writeLimit means no limit. With a limit of 4, a write of ten bytes stores four
    // and returns 4, as a short write does. Bytes are appended whatever the opener's position, so
    // tests using this fake must write at its end.
    std::int64_t Write(int openerId, const void* buffer, std::int64_t count) override {
        if (writeLimit >= 0 && count > writeLimit) count = writeLimit;  // a full disk
        content_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return TAbstractFile::Write(openerId, buffer, count);
    }

    int Id() const { return id_; }
    const std::string& Content() const { return content_; }

    int reads = 0;
    bool failReads = false;
    std::int64_t writeLimit = -1;

private:
    std::string content_;
    int id_ = 0;
};

// The helpers change last_ only on success, so after a refused call it still points to the file
// from before. It is not reset when an entry leaves the list, so use it only while its file is
// still there.
class FileListTest : public ::testing::Test {
protected:
    int Create(const std::string& name, bool inMemory, bool temporary = false) {
        TAbstractFile* file = nullptr;
        const int result = list_.CreateFile(name, inMemory, temporary, file);
        if (result > 0) last_ = file;
        return result;
    }
    int Open(const std::string& name, bool inMemory, bool exclusive = false,
             bool temporary = false) {
        TAbstractFile* file = nullptr;
        bool readOnly = false;
        const int result =
            list_.OpenFile(name, inMemory, false, false, temporary, exclusive, readOnly, file);
        if (result > 0) last_ = file;
        return result;
    }

    ScratchFolder folder_;
    TFileList list_;
    TAbstractFile* last_ = nullptr;
};

// What counts is the name left once folder, extension and surrounding blanks are taken off. All
// four samples leave nothing, and both kinds must refuse them without adding an entry.
TEST_F(FileListTest, NameWithoutTableNameIsInvalid) {
    for (const std::string& name :
         std::vector<std::string>{".DAT", "  .DAT  ", folder_ / ".DAT", ""}) {
        EXPECT_EQ(Create(name, true), kInvalidPath) << "'" << name << "'";
        EXPECT_EQ(Create(name, false), kInvalidPath) << "'" << name << "'";
    }
    EXPECT_EQ(list_.Count(), 0);
}

// The name itself is valid here; the create fails because the parent folder does not exist.
TEST_F(FileListTest, AFailedCreateLeavesNoEntryThatLooksLikeAFile) {
    const std::string name = (folder_ / "missing-folder") + "/Items.DAT";
    EXPECT_EQ(Create(name, false), kInvalidPath);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_FALSE(list_.FileExists(name, false));
}

TEST_F(FileListTest, NamesMatchTrimmedWithoutRegardToCaseAndKind) {
    const int opener = Create("Items.DAT", true);
    ASSERT_GT(opener, 0);
    TAbstractFile* created = last_;
    // A created file is held exclusively, so it is closed before the open below. Being in memory
    // and not temporary, its entry stays, and the later open must return the same object, not a
    // second one.
    list_.CloseFile(created, true, opener);
    EXPECT_TRUE(list_.FileExists("  items.dat ", true));
    EXPECT_FALSE(list_.FileExists("items.dat", false)) << "a disk name is not a memory one";
    ASSERT_GT(Open(" ITEMS.dat", true), 0);
    EXPECT_EQ(last_, created);
    EXPECT_EQ(list_.Count(), 1);
}

// Among many entries that share all but their last characters, a name finds its own entry
// whatever its case, its non-ASCII letters included, and no other.
TEST_F(FileListTest, NamesAmongManyAlikeFindOnlyTheirOwnEntry) {
    const std::vector<std::string> names = {"ch1.DAT",    "ch10.DAT",       "ch11.DAT",
                                            "Möbel.DAT",  "möbel2.DAT",     "stück1.DAT",
                                            "stück2.DAT", "\u212Aelvin.DAT"};  // KELVIN SIGN
    for (const std::string& name : names) {
        const int opener = Create(name, true);
        ASSERT_GT(opener, 0) << name;
        list_.CloseFile(last_, true, opener);
    }
    struct Probe {
        std::string Name;
        bool Found;
    };
    // "h10.DAT" is the tail of an entry's name and must not match it. The KELVIN SIGN folds to a
    // plain k but takes three bytes in UTF-8 where k takes one, so names of different byte length
    // can still be equal and length alone must not rule out a match.
    for (const Probe& probe :
         {Probe{"CH1.dat", true}, Probe{"ch12.DAT", false}, Probe{"h10.DAT", false},
          Probe{"MÖBEL.dat", true}, Probe{"Möbel2.dat", true}, Probe{"STÜCK2.DAT", true},
          Probe{"stück3.DAT", false}, Probe{"kelvin.dat", true}}) {
        EXPECT_EQ(list_.FileExists(probe.Name, true), probe.Found) << probe.Name;
    }
    ASSERT_GT(Open("CH10.dat", true), 0);
    // The entry keeps the spelling it was created with, not the one used to open it.
    EXPECT_EQ(last_->Name(), "ch10.DAT");
    EXPECT_EQ(list_.Count(), static_cast<int>(names.size()));
}

TEST_F(FileListTest, EntryWithOpenersRefusesCreateDeleteRenameAndExclusiveUse) {
    const int opener = Create("BUSY.DAT", true);
    TAbstractFile* busy = last_;
    EXPECT_EQ(Open("BUSY.DAT", true), kAccessDenied) << "created files are exclusive";
    EXPECT_EQ(Create("BUSY.DAT", true), kAccessDenied);
    EXPECT_EQ(list_.DeleteFile("BUSY.DAT", true), kAccessDenied);
    EXPECT_EQ(list_.RenameFile("BUSY.DAT", true, "IDLE.DAT"), kAccessDenied);
    list_.CloseFile(busy, true, opener);

    // Now the file has an ordinary opener. An exclusive open is refused, a second ordinary one is
    // let in, and the count of 2 shows that the refused one was not counted.
    ASSERT_GT(Open("BUSY.DAT", true), 0);
    EXPECT_EQ(Open("BUSY.DAT", true, true), kAccessDenied);
    EXPECT_GT(Open("BUSY.DAT", true), 0);
    EXPECT_EQ(busy->OpenCount(), 2);
}

TEST_F(FileListTest, ClosedInMemoryFileKeepsItsBytesUnlessTemporary) {
    int opener = Create("KEEP.DAT", true);
    last_->Write(opener, "kept", 4);
    EXPECT_EQ(list_.CloseFile(last_, true, opener), 0);
    // The new opener starts at position 0, so the bytes are read without a seek.
    opener = Open("KEEP.DAT", true);
    char bytes[4] = {};
    EXPECT_EQ(last_->Read(opener, bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "kept");

    const int temporary = Create("GONE.DAT", true, true);
    EXPECT_EQ(list_.CloseFile(last_, true, temporary), 0);
    EXPECT_FALSE(list_.FileExists("GONE.DAT", true));
}

TEST_F(FileListTest, CloseOfAFileNotInTheListOrNotOpenIsRefused) {
    // The stranger's opener id is valid in itself, so the refusal can only come from the file not
    // being in the list.
    FakeFile stranger;
    EXPECT_EQ(list_.CloseFile(&stranger, true, stranger.Id()), kInvalidPath);
    const int opener = Create("ONCE.DAT", true);
    TAbstractFile* file = last_;
    // A refused close must leave the file open: the next close, with the right kind, still returns
    // 0, and only the one after it finds no opener.
    EXPECT_EQ(list_.CloseFile(file, false, opener), kInvalidPath) << "wrong kind";
    EXPECT_EQ(list_.CloseFile(file, true, opener), 0);
    EXPECT_EQ(list_.CloseFile(file, true, opener), kInvalidPath);
}

// The temporary flag works differently for the two ways in. Closing a created file drops its entry
// but leaves the disk file, while a file opened as temporary is deleted from disk when its last
// opener closes.
TEST_F(FileListTest, TemporaryDiskFileOpenedAsSuchGoesWithItsLastOpener) {
    const std::string path = folder_ / "SORT.TMP";
    const int created = Create(path, false, true);
    ASSERT_GT(created, 0);
    list_.CloseFile(last_, false, created);
    EXPECT_TRUE(std::filesystem::exists(path)) << "its creator deletes a created one";
    EXPECT_EQ(list_.Count(), 0);

    const int first = Open(path, false, false, true);
    TAbstractFile* file = last_;
    const int second = Open(path, false, false, true);
    // One of the two openers is still there, so the disk file has to survive this close.
    list_.CloseFile(file, false, first);
    EXPECT_TRUE(std::filesystem::exists(path));
    list_.CloseFile(file, false, second);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An ordinary create empties a file that is already there, but a temporary one must only ever make
// a new file. The contents are checked too, because a create that emptied the file before failing
// would still return an error.
TEST_F(FileListTest, TemporaryCreateRefusesATakenNameOrAPlantedLink) {
    const std::string taken = folder_ / "1234.TMP";
    WriteWholeFile(taken, "someone else's");
    EXPECT_LT(Create(taken, false, true), 0);
    EXPECT_EQ(ReadWholeFile(taken), "someone else's");

    const std::string victim = folder_ / "victim";
    WriteWholeFile(victim, "keep me");
    // If the create followed this link, it would empty the victim file.
    std::filesystem::create_symlink(victim, folder_ / "5678.TMP");
    EXPECT_LT(Create(folder_ / "5678.TMP", false, true), 0);
    EXPECT_EQ(ReadWholeFile(victim), "keep me");
}

TEST_F(FileListTest, CreateOfAnExistingDiskFileEmptiesIt) {
    const std::string path = folder_ / "OLD.DAT";
    WriteWholeFile(path, "old content");
    const int opener = Create(path, false);
    ASSERT_GT(opener, 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    list_.CloseFile(last_, false, opener);
}

TEST_F(FileListTest, DeleteAndRenameOfInMemoryFiles) {
    list_.CloseFile(last_, true, Create("A.DAT", true));
    list_.CloseFile(last_, true, Create("B.DAT", true));
    EXPECT_EQ(list_.DeleteFile("MISSING.DAT", true), kInvalidPath);
    EXPECT_EQ(list_.RenameFile("MISSING.DAT", true, "C.DAT"), kInvalidPath);
    // "b.dat" matches the other entry once case is ignored, so the rename is refused. In the next
    // call the only match is the entry being renamed, which is no conflict.
    EXPECT_LT(list_.RenameFile("A.DAT", true, "b.dat"), 0) << "would hide B.DAT's data";
    EXPECT_EQ(list_.RenameFile("A.DAT", true, "a.dat"), 0) << "a change of case only";
    EXPECT_EQ(list_.RenameFile("a.dat", true, "C.DAT"), 0);
    EXPECT_FALSE(list_.FileExists("A.DAT", true));
    EXPECT_TRUE(list_.FileExists("C.DAT", true));
    EXPECT_EQ(list_.DeleteFile("C.DAT", true), 0);
    EXPECT_FALSE(list_.FileExists("C.DAT", true));
}

// These files were written straight to disk and never opened through the list, so the calls have
// to find them on the disk, again without regard to case.
TEST_F(FileListTest, DiskDeleteAndRenameWorkWithoutAnEntry) {
    const std::string path = folder_ / "LOOSE.DAT";
    WriteWholeFile(path, "loose");
    EXPECT_EQ(list_.RenameFile(path, false, folder_ / "MOVED.DAT"), 0);
    // The source is written anew so that the second rename meets a target that is taken. Reading
    // "loose" afterwards shows that the target kept its first content.
    WriteWholeFile(path, "again");
    EXPECT_EQ(list_.RenameFile(path, false, folder_ / "MOVED.DAT"),
              -static_cast<int>(errUnknownOsError))
        << "an existing target is never replaced";
    EXPECT_EQ(ReadWholeFile(folder_ / "MOVED.DAT"), "loose");
    EXPECT_EQ(list_.DeleteFile(folder_ / "moved.dat", false), 0);
    EXPECT_EQ(list_.DeleteFile(folder_ / "MOVED.DAT", false), kInvalidPath);
}

// On POSIX systems, removing a file needs write access to its folder, not to the file, so the
// refusal depends on looking at the file itself.
TEST_F(FileListTest, ReadOnlyDiskFileIsNotDeleted) {
    const std::string path = folder_ / "RO.DAT";
    WriteWholeFile(path, "ro");
    test::MakeReadOnly(path);
    EXPECT_EQ(list_.DeleteFile(path, false), kAccessDenied);
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FileListTest, CopyOfExactlyOneChunkReadsOnceMoreAndGetsNothing) {
    struct Case {
        std::int64_t size;
        int reads;
    };
    const std::int64_t chunk = TFileList::kCopyChunkSize;
    // The copy ends at the first read that returns less than a chunk. One byte short of a chunk
    // takes a single read, while exactly one chunk takes a second read that returns 0. Two full
    // chunks take three.
    for (const Case& c :
         {Case{0, 1}, Case{chunk - 1, 1}, Case{chunk, 2}, Case{chunk + 1, 2}, Case{2 * chunk, 3}}) {
        std::string content(static_cast<size_t>(c.size), '\0');
        // The pattern repeats every 251 bytes, out of step with any power-of-two block, so
        // repeated or swapped blocks would show.
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
        FakeFile source(content);
        source.Seek(source.Id(), 17, 0);
        const std::string target = "COPY" + std::to_string(c.size) + ".DAT";
        ASSERT_EQ(list_.CopyToFile(&source, source.Id(), target, true), 0);
        EXPECT_EQ(source.reads, c.reads) << c.size << " bytes";
        const int opener = Open(target, true);
        std::string copied(content.size(), '?');
        EXPECT_EQ(last_->Read(opener, copied.data(), c.size), c.size);
        EXPECT_EQ(copied, content) << "copied from the start whatever the position";
        list_.CloseFile(last_, true, opener);
    }
}

TEST_F(FileListTest, CopyFailsWhenTheSourceCannotBeRead) {
    FakeFile source("abc");
    source.failReads = true;
    EXPECT_EQ(list_.CopyToFile(&source, source.Id(), "DEST.DAT", true),
              -static_cast<int>(errReadFailed));
    // The copy created its destination before the read failed, so the entry exists. Had it been
    // left open, its exclusive creator would have made this open fail.
    EXPECT_EQ(Open("DEST.DAT", true), 1) << "the destination was closed";
}

TEST_F(FileListTest, CopyFailsWhenTheDestinationTakesLessThanItWasGiven) {
    const int opener = Create("SRC.DAT", true);
    last_->Write(opener, "0123456789", 10);
    list_.CloseFile(last_, true, opener);
    FakeFile destination;
    // Ten bytes are offered and four are taken. The short count is no error code in itself, so the
    // copy has to compare it with what it asked for.
    destination.writeLimit = 4;
    EXPECT_EQ(list_.CopyFromFile(&destination, destination.Id(), "SRC.DAT", true),
              -static_cast<int>(errWriteFailed));
    // An exclusive open succeeds only when no other opener is left.
    EXPECT_GT(Open("SRC.DAT", true, true), 0) << "the source was closed";
}

TEST_F(FileListTest, CopyFromFileAppendsAtTheDestinationsPosition) {
    const std::string path = folder_ / "SRC.DAT";
    WriteWholeFile(path, "tail");
    FakeFile destination;
    // This write leaves the position at 4, where the copy goes on without seeking.
    destination.Write(destination.Id(), "head", 4);
    EXPECT_EQ(list_.CopyFromFile(&destination, destination.Id(), path, false), 0);
    EXPECT_EQ(destination.Content(), "headtail");
    EXPECT_EQ(list_.CopyFromFile(&destination, destination.Id(), folder_ / "NONE.DAT", false),
              kInvalidPath);
}

TEST_F(FileListTest, ListFilesMatchesThePatternWithoutRegardToCase) {
    for (const char* name : {"TABLE1.DAT", "table2.dat", "TABLE1.IDX", "notes.txt"}) {
        WriteWholeFile(folder_ / name, "x");
    }
    std::filesystem::create_directory(folder_ / "DIR.DAT");
    // The old entry must be gone afterwards, as the call replaces the vector's content. Names come
    // back without their folder, and the directory DIR.DAT is left out although it matches the
    // pattern.
    std::vector<std::string> names = {"stale"};
    list_.ListFiles(false, folder_ / "*.dat", names);
    EXPECT_EQ(names, (std::vector<std::string>{"TABLE1.DAT", "table2.dat"}));

    list_.CloseFile(last_, true, Create("MEM1.DAT", true));
    list_.CloseFile(last_, true, Create("MEM2.IDX", true));
    list_.ListFiles(true, "*.DAT", names);
    EXPECT_EQ(names, (std::vector<std::string>{"MEM1.DAT"}));
}

}  // namespace
}  // namespace koralind::engine
