/*
 * Checks the cabinet archive class in both directions: files from the scratch folder's "src" are
 * compressed, listed again through a second archive object and extracted into "out", where names,
 * bytes and times are compared. Handmade cabinets supply LZX data and entry names that lead
 * outside the target. Further tests cover the code and name helpers, compressions that fail
 * half-way and archives damaged after they were written.
 */
#include "app/backup/cab_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backup/cab_entry_names.h"
#include "app/backup/cab_file_error.h"
#include "handmade_cabinet.h"
#include "platform/date_time.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app::backup {
namespace {

using engine::test::ReadWholeFile;
using engine::test::ScratchFolder;
using engine::test::WriteWholeFile;
using test::HandmadeCabinet;
using test::HandmadeCompression;

// 2021-03-04 05:06:08 local time: an even second, which the format's two-second steps keep.
std::time_t SampleTime() {
    std::tm fields{};
    // Years count from 1900 and months from 0, so 121 and 2 mean March 2021.
    fields.tm_year = 121;
    fields.tm_mon = 2;
    fields.tm_mday = 4;
    fields.tm_hour = 5;
    fields.tm_min = 6;
    fields.tm_sec = 8;
    // A negative value lets mktime find out whether daylight saving applies; a fixed 0 or 1 could
    // shift the result by an hour in some zones.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

std::time_t ModifiedAt(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtime;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(item.path(), folder).string());
    // The directory iterator promises no order, so the names are sorted before tests compare them
    // with fixed lists. Folders are listed too, as "src" beside "src/a.dat".
    std::sort(names.begin(), names.end());
    return names;
}

class CABFileTest : public ::testing::Test {
protected:
    // Both folders exist from the start, even when a test extracts nothing: NamesIn throws for a
    // folder that is missing, so "out" must be there to be found empty.
    CABFileTest() {
        std::filesystem::create_directories(Path("src"));
        std::filesystem::create_directories(Path("out"));
    }
    std::string Path(const std::string& name) const { return folder_ / name; }

    // A source file with the sample modification time.
    std::string Source(const std::string& name, const std::string& content) {
        const std::string path = Path("src/" + name);
        WriteWholeFile(path, content);
        const std::time_t at = SampleTime();
        // The first element is the access time, the second the modification time. They are set
        // after the content is written, because writing would move the modification time to now.
        const timespec times[2] = {{at, 0}, {at, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
    // The relative path becomes the folder part of the stored name; left empty, the file is stored
    // under its bare name.
    void AddEntry(TCABFile& archive, const std::string& path, const std::string& relPath = {}) {
        TCABFileEntry entry;
        entry.Name = path;
        entry.RelPath = relPath;
        archive.CABFileContents().Add(entry);
    }
    // Aims the archive at the file, extracting into "out".
    void Aim(TCABFile& archive, const std::string& path) {
        archive.SetCABFile(path);
        archive.SetTargetPath(Path("out"));
    }

    ScratchFolder folder_;
};

TEST(CABFileCodes, CompressionCodesAndErrorTexts) {
    EXPECT_EQ(CompressionCode(TCompressionType::typNone, TLZXMemory::lzxHighest), 0);
    EXPECT_EQ(CompressionCode(TCompressionType::typMSZIP, TLZXMemory::lzxHighest), 1);
    const struct {
        TLZXMemory memory;
        std::uint16_t code;
    } lzx[] = {{TLZXMemory::lzxLowest, 0x0F03}, {TLZXMemory::lzxLower, 0x1003},
               {TLZXMemory::lzxLow, 0x1103},    {TLZXMemory::lzxMedium, 0x1203},
               {TLZXMemory::lzxHigh, 0x1303},   {TLZXMemory::lzxHigher, 0x1403},
               {TLZXMemory::lzxHighest, 0x1503}};
    // Each step up in memory adds 0x0100 to the code, from 0x0F03 to 0x1503, while the low byte
    // stays 3. The two checks before the table pass a memory level as well, but it leaves no trace
    // in the codes 0 and 1.
    for (const auto& row : lzx)
        EXPECT_EQ(CompressionCode(TCompressionType::typLZX, row.memory), row.code);

    const char* texts[] = {"No error",
                           "Failure opening file to be stored in cabinet",
                           "Failure reading file to be stored in cabinet",
                           "Insufficient memory in FCI",
                           "Could not create a temporary file",
                           "Unknown compression type",
                           "Could not create cabinet file",
                           "Client requested abort",
                           "Failure compressing data"};
    // The position in the table is the error code, so the order of the texts matters. The codes 9
    // and -1 lie just past either end and get the general text.
    for (int code = 0; code <= 8; ++code) EXPECT_EQ(CABErrorText(code), texts[code]) << code;
    EXPECT_EQ(CABErrorText(9), "Unknown error");
    EXPECT_EQ(CABErrorText(-1), "Unknown error");
}

TEST(CABEntryNames, StoredNamesAndNamesThatLeaveTheTarget) {
    // A folder gets one backslash before the file name whether or not it already ends in one, and
    // an empty folder adds none.
    EXPECT_EQ(StoredName("", "a.dat"), "a.dat");
    EXPECT_EQ(StoredName("sub", "a.dat"), "sub\\a.dat");
    EXPECT_EQ(StoredName("sub\\", "a.dat"), "sub\\a.dat");
    EXPECT_EQ(EntryRelativePath("one\\two\\a.dat"), "one/two/a.dat");

    // Two dots matter only as a whole path component: "..a" and "a\\..b" are accepted as ordinary
    // names.
    for (const char* safe : {"a.dat", "sub\\a.dat", "sub/a.dat", "..a", "a..b", ".\\a", "a\\..b"})
        EXPECT_TRUE(IsSafeEntryName(safe)) << safe;
    // A component of two dots is refused even where the path would end up inside the target, as in
    // "a\\..\\b". Both kinds of slash separate components, and a drive letter is refused with or
    // without a slash after it.
    for (const char* unsafe : {"", "..", "..\\x", "a\\..\\b", "a/../b", "a\\..", "\\x", "/etc/x",
                               "C:x", "c:\\x", "Z:/x"})
        EXPECT_FALSE(IsSafeEntryName(unsafe)) << unsafe;
}

TEST_F(CABFileTest, ListsAndExtractsWhatItCompressed) {
    TCABFile archive;
    Aim(archive, Path("backup.cab"));
    EXPECT_EQ(archive.CompressionType(), TCompressionType::typMSZIP);
    AddEntry(archive, Source("a.dat", std::string(100000, 'a')), "sub");
    AddEntry(archive, Source("b.txt", "bee"), "x\\");
    // The length is given because the text starts with a zero byte; without it the string would
    // end there and be empty.
    AddEntry(archive, Source("c.bin", std::string("\0\1\2", 3)));
    std::vector<std::int64_t> done;
    archive.OnCompressProgress = [&](platform::TObject* sender, std::int64_t bytes,
                                     std::int64_t total) {
        EXPECT_EQ(sender, &archive);
        EXPECT_EQ(total, 100006);
        done.push_back(bytes);
    };
    EXPECT_TRUE(archive.Compress());
    // Progress counts bytes over the whole archive: once at 0, then after each file, so 100000,
    // 100000 + 3 and 100003 + 3. The last value equals the total.
    EXPECT_EQ(done, (std::vector<std::int64_t>{0, 100000, 100003, 100006}));

    // A fresh object does the listing, so nothing it reports can be left over from the entries
    // added for compression.
    TCABFile listed;
    Aim(listed, Path("backup.cab"));
    ASSERT_TRUE(listed.ListContents());
    ASSERT_EQ(listed.CABFileContents().Count(), 3u);
    // Entries come back in the order they were added, under their stored names with backslashes;
    // "x\\" has not gained a second one.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"sub\\a.dat", 100000}, {"x\\b.txt", 3}, {"c.bin", 3}};
    const platform::TDateTime sampleDate =
        platform::EncodeDate(2021, 3, 4) + platform::EncodeTime(5, 6, 8, 0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TCABFileEntry& entry = listed.CABFileContents().Items(i);
        EXPECT_EQ(entry.Name, expected[i].first);
        EXPECT_EQ(entry.FileSize, expected[i].second);
        EXPECT_DOUBLE_EQ(entry.FileDate, sampleDate);
        EXPECT_FALSE(entry.Selected);
    }

    // Listed entries start unselected, so each one has to be marked before ExtractSelected takes
    // it.
    for (TCABFileEntry& entry : listed.CABFileContents()) entry.Selected = true;
    std::vector<std::string> progress;
    listed.OnDecompressProgress = [&](platform::TObject*, const std::string& name,
                                      std::int64_t size, std::int64_t written) {
        progress.push_back(name + " " + std::to_string(written) + "/" + std::to_string(size));
    };
    EXPECT_TRUE(listed.ExtractSelected());
    // Extraction reports per file, unlike compression: the written count starts again at 0 for
    // each entry and ends at that entry's size. The 100000 bytes of the first file bring no report
    // in between.
    EXPECT_EQ(progress,
              (std::vector<std::string>{"sub\\a.dat 0/100000", "sub\\a.dat 100000/100000",
                                        "x\\b.txt 0/3", "x\\b.txt 3/3", "c.bin 0/3", "c.bin 3/3"}));
    // The backslash of the stored name has become a real subfolder, which did not exist under
    // "out" before.
    EXPECT_EQ(ReadWholeFile(Path("out/sub/a.dat")), std::string(100000, 'a'));
    EXPECT_EQ(ReadWholeFile(Path("out/x/b.txt")), "bee");
    EXPECT_EQ(ReadWholeFile(Path("out/c.bin")), std::string("\0\1\2", 3));
    // The modification time travels through the archive: the source was stamped with the sample
    // time, and the extracted file carries it again instead of the time of extraction.
    EXPECT_EQ(ModifiedAt(Path("out/sub/a.dat")), SampleTime());
    EXPECT_EQ(ModifiedAt(Path("out/c.bin")), SampleTime());
}

TEST_F(CABFileTest, NamesMatchWithoutCase) {
    TCABFile archive;
    Aim(archive, Path("backup.cab"));
    AddEntry(archive, Source("Table.DAT", "one"));
    AddEntry(archive, Source("other.dat", "two"));
    archive.SetCompressionType(TCompressionType::typNone);
    ASSERT_TRUE(archive.Compress());

    TCABFile listed;
    Aim(listed, Path("backup.cab"));
    ASSERT_TRUE(listed.ListContents());
    // Case is ignored, but the whole name has to match: "table" without its extension finds
    // nothing.
    EXPECT_TRUE(listed.CABFileContents().HasEntry("table.dat"));
    EXPECT_FALSE(listed.CABFileContents().HasEntry("table"));
    // Only the first entry is marked, so IsSelected is tried on a marked entry, on one that is
    // present but unmarked and on one that is absent. The last two both give false.
    listed.CABFileContents().Items(0).Selected = true;
    EXPECT_TRUE(listed.CABFileContents().IsSelected("TABLE.dat"));
    EXPECT_FALSE(listed.CABFileContents().IsSelected("other.dat"));
    EXPECT_FALSE(listed.CABFileContents().IsSelected("missing.dat"));

    EXPECT_TRUE(listed.ExtractFile("table.dat"));
    EXPECT_FALSE(listed.ExtractFile("missing.dat"));
    // The file is written in the archive's spelling, not in that of the request, and the failed
    // request for a missing name leaves nothing behind.
    EXPECT_EQ(NamesIn(Path("out")), std::vector<std::string>{"Table.DAT"});
}

TEST_F(CABFileTest, AskedBeforeReplacingAFile) {
    TCABFile archive;
    Aim(archive, Path("backup.cab"));
    AddEntry(archive, Source("a.dat", "new"));
    ASSERT_TRUE(archive.Compress());
    // The old file is written again in each round, so the second answer meets the same situation
    // as the first.
    for (const bool answer : {false, true}) {
        WriteWholeFile(Path("out/a.dat"), "old");
        std::vector<std::string> asked;
        archive.OnOverWriteFile = [&](platform::TObject*, const std::string& name,
                                      bool& overwrite) {
            // The flag arrives as true, so a handler that leaves it alone lets the file be
            // replaced; keeping the old file takes an explicit false.
            EXPECT_TRUE(overwrite);
            asked.push_back(name);
            overwrite = answer;
        };
        archive.ExtractFile("a.dat");
        EXPECT_EQ(asked, std::vector<std::string>{"a.dat"});
        EXPECT_EQ(ReadWholeFile(Path("out/a.dat")), answer ? "new" : "old");
    }
}

// The new archive takes the old one's place only once it is whole: a compression that fails
// for any reason leaves the old archive as it was and no temporary file beside it.
TEST_F(CABFileTest, FailedCompressionLeavesTheOldArchive) {
    // Plain text will do as the old archive, because the test only asks whether its bytes survive.
    WriteWholeFile(Path("backup.cab"), "the last good backup");
    const struct {
        const char* what;
        TCABErrorCode code;
        // A plain function pointer takes only lambdas without captures, so the cases reach the
        // scratch folder through the archive's target path instead of the fixture.
        void (*prepare)(TCABFile&);
    } cases[] = {
        {"LZX", TCABErrorCode::UnknownCompressionType,
         [](TCABFile& archive) { archive.SetCompressionType(TCompressionType::typLZX); }},
        {"more than an archive holds", TCABErrorCode::CompressData,
         [](TCABFile& archive) {
             const std::string huge = archive.TargetPath() + "/huge.dat";
             WriteWholeFile(huge, "");
             // The file alone has 65535 * 32768 = 2147450880 bytes. With the 4 bytes of a.dat,
             // which the loop adds first, the entries come to 2147450884.
             std::filesystem::resize_file(huge, std::int64_t{65535} * 32768);  // sparse
             TCABFileEntry entry;
             entry.Name = huge;
             archive.CABFileContents().Add(entry);
         }},
        {"missing source", TCABErrorCode::OpenFile,
         [](TCABFile& archive) {
             // The missing file comes after a.dat, so the failure strikes an archive that also has
             // a readable entry.
             TCABFileEntry missing;
             missing.Name = archive.TargetPath() + "/missing.dat";
             archive.CABFileContents().Add(missing);
         }},
    };
    for (const auto& row : cases) {
        TCABFile archive;
        Aim(archive, Path("backup.cab"));
        AddEntry(archive, Source("a.dat", "data"));
        row.prepare(archive);
        // The exception is caught by hand because its code and text are compared too, which
        // EXPECT_THROW does not do. The line after Compress is reached only if nothing was thrown.
        try {
            archive.Compress();
            ADD_FAILURE() << row.what;
        } catch (const ECABFileError& error) {
            EXPECT_EQ(error.Code(), row.code) << row.what;
            EXPECT_EQ(error.what(), CABErrorText(static_cast<int>(row.code)));
        }
        EXPECT_EQ(ReadWholeFile(Path("backup.cab")), "the last good backup") << row.what;
    }
    // The huge file lies in "out" and would otherwise turn up in the folder listing at the end of
    // the test.
    std::filesystem::remove(Path("out/huge.dat"));

    TCABFile archive;
    Aim(archive, Path("backup.cab"));
    AddEntry(archive, Source("a.dat", "data"));
    AddEntry(archive, Source("b.dat", "more"));
    archive.OnCompressProgress = [](platform::TObject*, std::int64_t done, std::int64_t) {
        // The first report carries 0 and is let through, so the exception comes out of the
        // callback after the first file, with the compression under way.
        if (done > 0) throw std::runtime_error("stopped");
    };
    EXPECT_THROW(archive.Compress(), std::runtime_error);
    EXPECT_EQ(ReadWholeFile(Path("backup.cab")), "the last good backup");
    // The listing covers the whole scratch folder, so a temporary file left beside the archive or
    // in a subfolder would show up as an extra name.
    EXPECT_EQ(NamesIn(folder_.Path()),
              (std::vector<std::string>{"backup.cab", "out", "src", "src/a.dat", "src/b.dat"}));
}

TEST_F(CABFileTest, ListingFailsForWhatIsNoCabinet) {
    // The text begins with the four letters that open a real cabinet, so a look at this signature
    // alone would not be enough to turn it down.
    WriteWholeFile(Path("text.cab"), "MSCF but nothing more");
    for (const std::string& path : {Path("missing.cab"), Path("text.cab"), Path("src")}) {
        TCABFile archive;
        Aim(archive, path);
        // An entry is put in beforehand to show that a failed listing empties the list and does
        // not leave old entries standing.
        archive.CABFileContents().Add(TCABFileEntry{});
        EXPECT_FALSE(archive.ListContents()) << path;
        EXPECT_EQ(archive.CABFileContents().Count(), 0u);
        EXPECT_FALSE(archive.ExtractFile("a.dat"));
    }
}

// libgcab writes no LZX, but reads it: an archive of LZX data made elsewhere lists and extracts.
TEST_F(CABFileTest, ReadsLzxArchivesMadeElsewhere) {
    const std::string text = "LZX data from another archiver. ";
    // One entry lies in a subfolder and one does not, so both forms of stored name pass through
    // the LZX path.
    WriteWholeFile(Path("lzx.cab"), HandmadeCabinet({{"Big\\lzx.txt", text}, {"odd.bin", "odd"}},
                                                    HandmadeCompression::Lzx));
    TCABFile archive;
    Aim(archive, Path("lzx.cab"));
    ASSERT_TRUE(archive.ListContents());
    ASSERT_EQ(archive.CABFileContents().Count(), 2u);
    EXPECT_EQ(archive.CABFileContents().Items(0).Name, "Big\\lzx.txt");
    EXPECT_EQ(archive.CABFileContents().Items(0).FileSize, static_cast<std::int64_t>(text.size()));
    EXPECT_DOUBLE_EQ(archive.CABFileContents().Items(0).FileDate,
                     platform::EncodeDate(2020, 5, 17) + platform::EncodeTime(13, 45, 30, 0));
    for (TCABFileEntry& entry : archive.CABFileContents()) entry.Selected = true;
    EXPECT_TRUE(archive.ExtractSelected());
    EXPECT_EQ(ReadWholeFile(Path("out/Big/lzx.txt")), text);
    EXPECT_EQ(ReadWholeFile(Path("out/odd.bin")), "odd");
}

// One entry whose name leads outside the target refuses the whole extraction before anything is
// written, wherever in the archive it stands.
TEST_F(CABFileTest, RefusesEntriesThatLeaveTheTarget) {
    // The names leave by a parent folder at the start, by climbing back out of a subfolder, by an
    // absolute path and by a drive letter. In the second, the first ".." only cancels "sub" and
    // the next one leaves the target.
    for (const char* unsafe :
         {"..\\escaped.txt", "sub\\..\\..\\escaped.txt", "/tmp/escaped.txt", "C:\\escaped.txt"}) {
        // The bad entry stands between two ordinary ones. If names were checked one at a time
        // during extraction, first.txt would already be in "out" when the bad name came up.
        WriteWholeFile(Path("evil.cab"),
                       HandmadeCabinet({{"first.txt", "1"}, {unsafe, "evil"}, {"last.txt", "2"}}));
        TCABFile archive;
        Aim(archive, Path("evil.cab"));
        // Listing such an archive succeeds and shows the name as stored; the refusal belongs to
        // extraction.
        ASSERT_TRUE(archive.ListContents()) << unsafe;
        for (TCABFileEntry& entry : archive.CABFileContents()) entry.Selected = true;
        EXPECT_FALSE(archive.ExtractSelected()) << unsafe;
        EXPECT_FALSE(archive.ExtractFile(unsafe)) << unsafe;
        EXPECT_TRUE(NamesIn(Path("out")).empty()) << unsafe;
        EXPECT_FALSE(std::filesystem::exists(Path("escaped.txt")));
        EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.txt"));
    }
}

// The archive's block checksums and its length are checked as it is read.
TEST_F(CABFileTest, DamagedArchivesFailToExtract) {
    TCABFile archive;
    Aim(archive, Path("good.cab"));
    // Stored without compression, the 5000 bytes fill the end of the archive, so a position 100
    // bytes before the end lies in the file's data and not in a header.
    archive.SetCompressionType(TCompressionType::typNone);
    AddEntry(archive, Source("a.dat", std::string(5000, 'x')));
    ASSERT_TRUE(archive.Compress());
    const std::string good = ReadWholeFile(Path("good.cab"));
    std::string flipped = good;
    // Turns one 'x' into a 'y' and leaves the length as it was, so only the block checksum can
    // tell.
    flipped[flipped.size() - 100] ^= 0x01;
    const std::string truncated = good.substr(0, good.size() - 100);
    for (const std::string& damaged : {flipped, truncated}) {
        WriteWholeFile(Path("damaged.cab"), damaged);
        TCABFile reader;
        Aim(reader, Path("damaged.cab"));
        // The flipped byte leaves the headers intact, so that archive still lists and fails only
        // at extraction. The truncated one already fails to list.
        EXPECT_EQ(reader.ListContents(), damaged == flipped);
        EXPECT_FALSE(reader.ExtractFile("a.dat"));
    }
}

}  // namespace
}  // namespace koralind::app::backup
