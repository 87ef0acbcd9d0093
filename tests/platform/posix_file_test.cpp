/*
 * Checks file access on POSIX systems under sharing rules modelled on Windows, and file name
 * lookup that ignores case. Each fixture test gets a fresh temporary folder holding FILE.DAT with
 * the text "content". Conflicts are staged in one process by opening the same path through two
 * objects, closing the first and trying again. Failed operations report a negative errno value
 * instead of throwing.
 */
#include "platform/posix_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/directory_search.h"

namespace koralind::platform {
namespace {

// Two PosixFile objects are two open file descriptions, so their OFD locks meet as those of two
// processes would; the engine keeps one description per file and process.
class PosixFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the string must be writable and holds
        // the real folder name only after the call.
        std::string pattern = std::filesystem::temp_directory_path() / "koralind-posix-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/FILE.DAT";
        Put(path_, "content");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static void Put(const std::string& path, const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is written out
        // and no descriptor stays open when a test begins.
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Get(const std::string& path) {
        // Reads without asking for a lock. The locks are advisory, so this works even while a
        // PosixFile holds the file.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static FileOpenOptions With(ShareMode share, FileAccess access = FileAccess::ReadWrite) {
        FileOpenOptions options;
        options.share = share;
        options.access = access;
        return options;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(PosixFileTest, ShareModesRefuseEachOtherAsOnWindows) {
    struct Case {
        const char* what;
        ShareMode held;
        ShareMode asked;
        int expected;
    };
    // An exclusive opener on either side is enough for a refusal; only shared beside shared gets
    // through.
    const Case cases[] = {
        {"shared beside shared", ShareMode::Shared, ShareMode::Shared, 0},
        {"exclusive beside shared", ShareMode::Shared, ShareMode::Exclusive, -EACCES},
        {"shared beside exclusive", ShareMode::Exclusive, ShareMode::Shared, -EACCES},
        {"exclusive beside exclusive", ShareMode::Exclusive, ShareMode::Exclusive, -EACCES},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that its lock ends with the row. A holder surviving from an
        // earlier row would make the exclusive opens fail.
        PosixFile holder;
        ASSERT_EQ(holder.OpenExisting(path_, With(c.held)), 0) << c.what;
        PosixFile other;
        EXPECT_EQ(other.OpenExisting(path_, With(c.asked)), c.expected) << c.what;
        EXPECT_EQ(other.IsOpen(), c.expected == 0) << c.what;
    }
}

// A write lock through fcntl needs a descriptor open for writing, which mode 0444 denies to
// ordinary users. Exclusive access must therefore be enforced here on a read-only descriptor as
// well.
TEST_F(PosixFileTest, ExclusiveOpenOfAReadOnlyFileStillChecksOtherOpeners) {
    ::chmod(path_.c_str(), 0444);
    PosixFile holder;
    ASSERT_EQ(holder.OpenExisting(path_, With(ShareMode::Shared, FileAccess::ReadOnly)), 0);
    PosixFile other;
    EXPECT_EQ(other.OpenExisting(path_, With(ShareMode::Exclusive, FileAccess::ReadOnly)), -EACCES);
    holder.Close();
    // The object that was refused above is used again, so a failed open must leave it ready for
    // another try.
    EXPECT_EQ(other.OpenExisting(path_, With(ShareMode::Exclusive, FileAccess::ReadOnly)), 0);
}

TEST_F(PosixFileTest, CreateNeverCutsAFileOpenElsewhere) {
    PosixFile holder;
    ASSERT_EQ(holder.OpenExisting(path_, With(ShareMode::Shared)), 0);
    PosixFile creator;
    // The share check has to come before the file is emptied. Opening with O_TRUNC would cut the
    // content first and find the conflict too late, which the next line would reveal.
    EXPECT_EQ(creator.Create(path_, FileOpenOptions{}), -EACCES);
    EXPECT_EQ(Get(path_), "content");
    holder.Close();
    EXPECT_EQ(creator.Create(path_, FileOpenOptions{}), 0);
    EXPECT_EQ(creator.Size(), 0);
}

TEST_F(PosixFileTest, CreateNewRefusesAnExistingNameAndALink) {
    PosixFile file;
    EXPECT_EQ(file.CreateNew(path_, FileOpenOptions{}), -EEXIST);
    const std::string link = folder_ + "/LINK.TMP";
    // The link points to nothing, so a test for existence that follows links would call the name
    // free. Creation must refuse the link itself and must not make a file at its target.
    std::filesystem::create_symlink(folder_ + "/nowhere", link);
    EXPECT_EQ(file.CreateNew(link, FileOpenOptions{}), -EEXIST);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/nowhere"));
    EXPECT_EQ(file.CreateNew(folder_ + "/NEW.TMP", FileOpenOptions{}), 0);
}

TEST_F(PosixFileTest, RangeLocksOfTwoDescriptionsRefuseOverlaps) {
    PosixFile first;
    PosixFile second;
    ASSERT_EQ(first.OpenExisting(path_, With(ShareMode::Shared)), 0);
    ASSERT_EQ(second.OpenExisting(path_, With(ShareMode::Shared)), 0);
    // The arguments are offset and length, so this covers bytes 10 to 19. The file has only 7
    // bytes; a range may lie beyond its end.
    EXPECT_EQ(first.LockRange(10, 10, true), 0);
    EXPECT_EQ(second.LockRange(15, 10, true), -EACCES);
    // Byte 19 is the last one locked by the first object and byte 20 is the first free one, which
    // pins the end of the range as exclusive.
    EXPECT_TRUE(second.RangeLockedElsewhere(19, 1));
    EXPECT_FALSE(second.RangeLockedElsewhere(20, 5));
    EXPECT_EQ(second.LockRange(20, 5, true), 0);
    EXPECT_EQ(first.UnlockRange(10, 10), 0);
    // Bytes 15 to 19 were refused while the first object held them, and are free after its unlock.
    EXPECT_EQ(second.LockRange(15, 5, true), 0);
    EXPECT_EQ(first.LockRange(0, 0, true), -EINVAL) << "0 would lock to the end of the file";
}

TEST_F(PosixFileTest, ReadWriteSeekAndTruncate) {
    PosixFile file;
    ASSERT_EQ(file.OpenExisting(path_, With(ShareMode::Shared)), 0);
    EXPECT_EQ(file.Seek(3, SEEK_SET), 3);
    // Overwrites from offset 3 and runs one byte past the old end, so the 7-byte "content" becomes
    // the 8-byte "conTENT!".
    EXPECT_EQ(file.Write("TENT!", 5), 5);
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    char bytes[16] = {};
    // Asking for 16 bytes when 8 remain is a short read, not an error.
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 8);
    EXPECT_EQ(std::string(bytes, 8), "conTENT!");
    EXPECT_EQ(file.Truncate(3), 0);
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(file.SyncData(), 0);
    EXPECT_LT(file.Seek(-1, SEEK_SET), 0);
}

// The attribute follows the mode, not whether this process could write. A test with access() would
// call a 0444 file writable when run as root.
TEST_F(PosixFileTest, ReadOnlyAttributeComesFromTheModeBits) {
    FileAttributes attributes;
    ASSERT_EQ(GetFileAttributes(path_, attributes), 0);
    EXPECT_FALSE(attributes.readOnly);
    ::chmod(path_.c_str(), 0444);
    ASSERT_EQ(GetFileAttributes(path_, attributes), 0);
    EXPECT_TRUE(attributes.readOnly);
    EXPECT_EQ(GetFileAttributes(folder_ + "/MISSING", attributes), -ENOENT);
}

TEST_F(PosixFileTest, DeleteAndRenameWaitForOtherOpenersToGo) {
    PosixFile holder;
    ASSERT_EQ(holder.OpenExisting(path_, With(ShareMode::Shared)), 0);
    // POSIX itself lets an open file be unlinked or renamed, so the refusal has to come from a
    // check for other openers.
    EXPECT_EQ(DeleteFileShared(path_), -EACCES);
    EXPECT_EQ(RenameFileShared(path_, folder_ + "/MOVED.DAT"), -EACCES);
    holder.Close();
    EXPECT_EQ(RenameFileShared(path_, folder_ + "/MOVED.DAT"), 0);
    EXPECT_EQ(DeleteFileShared(folder_ + "/MOVED.DAT"), 0);
    EXPECT_EQ(DeleteFileShared(folder_ + "/MOVED.DAT"), -ENOENT);
}

TEST_F(PosixFileTest, RenameNeverReplacesAnExistingFile) {
    Put(folder_ + "/OTHER.DAT", "other");
    // Plain rename() would silently replace the target, so the result and the surviving content
    // are both checked.
    EXPECT_EQ(RenameNoReplace(path_, folder_ + "/OTHER.DAT"), -EEXIST);
    EXPECT_EQ(Get(folder_ + "/OTHER.DAT"), "other");
}

TEST(DirectorySearchTest, SameFileNameFoldsCase) {
    // Folding must be limited to real letters: @ and ` differ by 32 just as A and a do, yet are
    // different names. Bytes that are not valid UTF-8 must still compare by value; mapping both
    // \xFF and \xFE to one replacement character would make them equal.
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Collections.DAT", "collections.dat", true},
        {"ÄRGER.DAT", "ärger.dat", true},
        {"items.dat", "items.da", false},
        {"\xE2\x84\xAA.DAT", "k.dat", true},  // the Kelvin sign folds to an ASCII letter
        {"@[.DAT", "`{.dat", false},          // the neighbours of the capitals do not fold
        {"", "", true},
        {"\xFF", "\xFF", true},
        {"\xFF", "\xFE", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFileName(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(PosixFileTest, ExistingFileIsFoundWhateverTheCaseOfItsName) {
    Put(folder_ + "/Mixed.Dat", "m");
    // The result carries the spelling found on disk. A name with no match comes back unchanged, so
    // the caller can still use it to create the file.
    EXPECT_EQ(FindExistingFileName(folder_ + "/mixed.dat"), folder_ + "/Mixed.Dat");
    EXPECT_EQ(FindExistingFileName(path_), path_);
    EXPECT_EQ(FindExistingFileName(folder_ + "/absent.dat"), folder_ + "/absent.dat");
    std::filesystem::create_directory(folder_ + "/SUB");
    // The folder SUB is left out. The comparison depends on order, while a directory scan promises
    // none, so the list has to be sorted.
    EXPECT_EQ(ListRegularFiles(folder_), (std::vector<std::string>{"FILE.DAT", "Mixed.Dat"}));
}

}  // namespace
}  // namespace koralind::platform
