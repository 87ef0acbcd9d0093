// The rollback journal: a write-back interrupted anywhere leaves, after the journal is rolled
// back, exactly the files of before it; a write-back past its commit point stays whole.

#include "engine/io/rollback_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "engine/io/file_handler.h"
#include "engine/io/file_list.h"
#include "engine/io/journal_bytes.h"
#include "engine/io/super_journal.h"
#include "engine_error_code.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/engine/io/kill_point_files.h"

namespace koralind::engine {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Two files changed together by numbered transactions: A is overwritten in place (its first
// 8 bytes and a 64-byte run that moves with the number), B grows by 100 bytes each time and
// holds the number in its first 8 bytes.
constexpr std::size_t kSizeOfA = 8192;

struct Files {
    std::string A;
    std::string B;
};

void ApplyInMemory(std::int64_t n, Files& files) {
    std::memcpy(files.A.data(), &n, 8);
    files.A.replace(static_cast<std::size_t>(8 + (n * 997) % 8000), 64, 64,
                    static_cast<char>(n & 0xFF));
    files.B.append(100, static_cast<char>((n * 7) & 0xFF));
    std::memcpy(files.B.data(), &n, 8);
}

Files Replay(std::int64_t count) {
    Files files{std::string(kSizeOfA, '\0'), std::string(8, '\0')};
    for (std::int64_t n = 1; n <= count; ++n) ApplyInMemory(n, files);
    return files;
}

// Through the process's file list, as a write-back writes.
void PutAt(const std::string& path, std::int64_t offset, const std::string& bytes) {
    TFileHandler file;
    file.SetFileName(path);
    file.Open();
    file.WriteAt(offset, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

class RollbackJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Files empty = Replay(0);
        WriteWholeFile(A(), empty.A);
        WriteWholeFile(B(), empty.B);
    }

    std::string A() const { return folder_ / "Items.DAT"; }
    std::string B() const { return folder_ / "Items.BLB"; }
    std::string Journal() const { return TRollbackJournal::PathFor(A()); }

    // Transaction n from the files as they are, through the journal, as a write-back makes it:
    // the old bytes saved, B's growth written at once, the seal, then the writes in place.
    // stopBefore cuts it short: 1 before anything reaches the files, 2 before the seal, 3 after
    // the seal, 4 after the first write in place, 5 after all writes but before the commit
    // point. superJournal names the super-journal of a commit over several tables.
    void Commit(std::int64_t n, bool durable, int stopBefore = 0,
                const std::string& superJournal = {}) {
        Files before{ReadWholeFile(A()), ReadWholeFile(B())};
        Files after = before;
        ApplyInMemory(n, after);
        const std::int64_t runAt = 8 + (n * 997) % 8000;
        const auto bytesOf = [](const std::string& text, std::int64_t at, std::size_t count) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
            return std::vector<std::uint8_t>(data, data + count);
        };

        TRollbackJournal journal(Journal(), {A(), B()},
                                 {static_cast<std::int64_t>(before.A.size()),
                                  static_cast<std::int64_t>(before.B.size())},
                                 superJournal);
        journal.SaveImage(0, 0, bytesOf(before.A, 0, 8));
        journal.SaveImage(0, runAt, bytesOf(before.A, runAt, 64));
        journal.SaveImage(1, 0, bytesOf(before.B, 0, 8));
        if (stopBefore == 1) return;
        PutAt(B(), static_cast<std::int64_t>(before.B.size()), after.B.substr(before.B.size()));
        if (stopBefore == 2) return;
        journal.Seal(durable);
        if (stopBefore == 3) return;
        PutAt(A(), 0, after.A.substr(0, 8));
        if (stopBefore == 4) return;
        PutAt(A(), runAt, after.A.substr(static_cast<std::size_t>(runAt), 64));
        PutAt(B(), 0, after.B.substr(0, 8));
        if (stopBefore == 5) return;
        journal.Invalidate(durable);
    }

    std::int64_t NumberInA() const {
        std::int64_t n = 0;
        std::memcpy(&n, ReadWholeFile(A()).data(), 8);
        return n;
    }

    void ExpectState(std::int64_t count) const {
        const Files expected = Replay(count);
        EXPECT_TRUE(ReadWholeFile(A()) == expected.A) << "A differs from transaction " << count;
        EXPECT_TRUE(ReadWholeFile(B()) == expected.B) << "B differs from transaction " << count;
    }

    ScratchFolder folder_;
};

TEST_F(RollbackJournalTest, AnInterruptedWriteBackIsUndoneAndACommittedOneStays) {
    struct Case {
        int stopBefore;
        std::int64_t expected;  // transactions whole after the rollback
    };
    const Case cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {0, 3}};
    for (const bool durable : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "stop " << c.stopBefore << " durable " << durable);
            SetUp();
            Commit(1, durable);
            Commit(2, durable);
            Commit(3, durable, c.stopBefore);
            const bool hot = c.stopBefore != 0;
            EXPECT_EQ(TRollbackJournal::IsHot(Journal()), hot);
            EXPECT_EQ(TRollbackJournal::RollBackHot(Journal()), hot);
            EXPECT_FALSE(TRollbackJournal::IsHot(Journal()));
            ExpectState(c.expected);
        }
    }
}

// A journal cut short or damaged after its start was never sealed whole, so nothing was
// written in place after it: the files are only cut back to their old sizes. One damaged in its
// start is dropped: nothing reached the files after a start that was not written whole.
TEST_F(RollbackJournalTest, ATornJournalOnlyCutsTheFilesBack) {
    struct Damage {
        const char* name;
        int stopBefore;
        std::function<void(const std::string&)> apply;
    };
    const std::vector<Damage> damages = {
        {"cut in the seal", 3,
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5);
         }},
        {"byte changed in an image", 3,
         [](const std::string& path) {
             std::string bytes = ReadWholeFile(path);
             bytes[bytes.size() - 30] ^= 0x40;
             WriteWholeFile(path, bytes);
         }},
        {"cut in the start", 1,
         [](const std::string& path) { std::filesystem::resize_file(path, 20); }},
        {"empty", 1, [](const std::string& path) { std::filesystem::resize_file(path, 0); }},
        {"byte changed in the start", 1,
         [](const std::string& path) {
             std::string bytes = ReadWholeFile(path);
             bytes[12] ^= 0x40;
             WriteWholeFile(path, bytes);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        SetUp();
        Commit(1, false);
        Commit(2, false, damage.stopBefore);
        damage.apply(Journal());
        EXPECT_TRUE(TRollbackJournal::RollBackHot(Journal()));
        EXPECT_FALSE(std::filesystem::exists(Journal()));
        ExpectState(1);
    }
}

// A commit point that need not be durable, or one of a transaction that goes on, leaves the
// journal file in place for the next write-back, which writes its journal over the earlier one from
// the start: whatever of the earlier journal still follows the new one (its images, its seal) must
// never be taken for the new one's. Here both journals have the same start (the same files at the
// same sizes), so only the journal's own salt tells them apart: an earlier image put back would
// undo the committed transaction.
TEST_F(RollbackJournalTest, AKeptJournalNeverPutsBackAnEarlierJournalsBytes) {
    bool durable = false;
    const auto commitInPlace = [&](char fill, int stopBefore) {
        const std::string before = ReadWholeFile(A());
        TRollbackJournal journal(Journal(), {A()}, {static_cast<std::int64_t>(before.size())}, "");
        if (stopBefore == 1) return;
        journal.SaveImage(0, 0, std::vector<std::uint8_t>(before.begin(), before.begin() + 64));
        if (stopBefore == 2) return;
        journal.Seal(durable);
        if (stopBefore == 3) return;
        PutAt(A(), 0, std::string(64, fill));
        journal.Invalidate(durable, true);
    };
    struct Case {
        const char* what;
        int stopBefore;
    };
    const Case cases[] = {{"died after its start", 1},
                          {"died after saving its image", 2},
                          {"died after its seal", 3}};
    for (const bool durableCommits : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (durableCommits ? ", durable" : ""));
            durable = durableCommits;
            SetUp();
            commitInPlace('x', 0);
            const std::string committed = ReadWholeFile(A());
            ASSERT_TRUE(std::filesystem::exists(Journal()));
            EXPECT_FALSE(TRollbackJournal::IsHot(Journal()));
            EXPECT_FALSE(TRollbackJournal::RollBackHot(Journal()));

            commitInPlace('y', c.stopBefore);
            EXPECT_TRUE(TRollbackJournal::RollBackHot(Journal()));
            EXPECT_TRUE(ReadWholeFile(A()) == committed);
        }
    }
}

TEST_F(RollbackJournalTest, TheJournalIsHiddenAndNeverATableFile) {
    const std::string name = std::filesystem::path(Journal()).filename().string();
    EXPECT_EQ(name, ".Items.DAT-journal");
    EXPECT_EQ(std::filesystem::path(Journal()).parent_path(),
              std::filesystem::path(A()).parent_path());
    EXPECT_FALSE(TRollbackJournal::RollBackHot(Journal()));
}

// The journal of a table name too long to carry its suffixes is named by a hash: its name and
// its spill file's fit a file name, stay hidden and tell tables apart that differ only at the end.
TEST_F(RollbackJournalTest, TheJournalOfTheLongestNameFitsAFileName) {
    const std::string longest(251, 'n');
    for (const std::string& table : {std::string(236, 'n'), std::string(237, 'n'), longest,
                                     longest.substr(0, 249) + "\xC3\xA4"}) {
        SCOPED_TRACE(table.size());
        const std::string journal = TRollbackJournal::PathFor(folder_ / (table + ".DAT"));
        const std::string name = std::filesystem::path(journal).filename().string();
        const std::string spill =
            std::filesystem::path(TRollbackJournal::SpillPathFor(journal)).filename().string();
        EXPECT_EQ(std::filesystem::path(journal).parent_path(), folder_.Path());
        EXPECT_EQ(name.front(), '.');
        EXPECT_LE(spill.size(), 255u);
        EXPECT_TRUE(name.starts_with("." + table.substr(0, 200)));
    }
    EXPECT_EQ(std::filesystem::path(TRollbackJournal::PathFor(folder_ / "Items.DAT")).filename(),
              ".Items.DAT-journal");
    const std::string stem(250, 'n');
    EXPECT_NE(TRollbackJournal::PathFor(folder_ / (stem + "a.DAT")),
              TRollbackJournal::PathFor(folder_ / (stem + "b.DAT")));
}

// A journal written byte by byte, as a damaged disk, a forger or an earlier build may leave
// one: the magic, the super-journal's entry, one file entry with its old size and a saved
// region at its start, and the seal.
void CraftJournal(const std::string& path, std::string_view magic, const std::string& superEntry,
                  const std::string& fileEntry, std::int64_t oldSize, const std::string& image) {
    using journal_bytes::Fnv1a;
    using journal_bytes::kChecksumStart;
    using journal_bytes::Put;
    std::vector<std::uint8_t> bytes(magic.begin(), magic.end());
    const auto putText = [&bytes](const std::string& text) {
        Put(bytes, static_cast<std::uint16_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    };
    Put(bytes, std::uint32_t{1});
    putText(superEntry);
    putText(fileEntry);
    Put(bytes, oldSize);
    Put(bytes, Fnv1a(kChecksumStart, bytes.data(), bytes.size()));
    bytes.push_back('I');
    Put(bytes, std::uint16_t{0});
    Put(bytes, std::int64_t{0});
    Put(bytes, static_cast<std::uint32_t>(image.size()));
    bytes.insert(bytes.end(), image.begin(), image.end());
    bytes.push_back('S');
    Put(bytes, std::uint32_t{1});
    Put(bytes, Fnv1a(kChecksumStart, bytes.data(), bytes.size()));
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A journal names the files it puts back by their plain names in its own folder: one naming a
// file anywhere else is refused (8961) and kept, and nothing outside its folder is written. A
// journal of the earlier format held its writer's paths, of the files beside it then: it puts
// back the files of its folder now that bear their names.
TEST_F(RollbackJournalTest, AJournalWritesNothingOutsideItsFolder) {
    constexpr std::string_view kCurrent = "KORJRNL3";
    constexpr std::string_view kEarlier = "KORJRNL2";
    const std::string inside = folder_ / "inside";
    const std::string insideFile = inside + "/Items.DAT";
    struct Case {
        const char* what;
        std::string_view magic;
        std::string superEntry;
        std::string fileEntry;
        bool putBack;
    };
    const Case cases[] = {
        {"a name leading up out of the folder", kCurrent, "", "../Items.DAT", false},
        {"the path of a file in another folder", kCurrent, "", A(), false},
        {"a name in a folder below", kCurrent, "", "sub/Items.DAT", false},
        {"the parent folder", kCurrent, "", "..", false},
        {"a super-journal outside the folder", kCurrent, "../.commit.super-journal", "Items.DAT",
         false},
        {"a plain name", kCurrent, "", "Items.DAT", true},
        {"earlier format, the writer's path of the file", kEarlier, "", A(), true},
        {"earlier format, a path ending in its parent folder", kEarlier, "", inside + "/..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::filesystem::create_directories(inside + "/sub");
        const std::string grown = std::string(100, 'k') + std::string(50, 'g');
        WriteWholeFile(insideFile, grown);
        WriteWholeFile(inside + "/sub/Items.DAT", grown);
        const std::string outsideBefore = ReadWholeFile(A());
        const std::string journal = TRollbackJournal::PathFor(insideFile);
        CraftJournal(journal, c.magic, c.superEntry, c.fileEntry, 100, "OLD!");

        if (c.putBack) {
            EXPECT_TRUE(TRollbackJournal::RollBackHot(journal));
            EXPECT_EQ(ReadWholeFile(insideFile), "OLD!" + std::string(96, 'k'));
            EXPECT_FALSE(std::filesystem::exists(journal));
        } else {
            EXPECT_EQ(test::CodeOf([&] { TRollbackJournal::RollBackHot(journal); }),
                      errHeaderCorrupt);
            EXPECT_EQ(ReadWholeFile(insideFile), grown);
            EXPECT_TRUE(std::filesystem::exists(journal));
        }
        EXPECT_EQ(ReadWholeFile(A()), outsideBefore);
        EXPECT_EQ(ReadWholeFile(inside + "/sub/Items.DAT"), grown);
        std::filesystem::remove_all(inside);
    }
}

// A super-journal names its table journals in its own folder too: read in a copy of the folder
// it gives the copy's journals, and it neither takes a journal of another folder nor gives one.
TEST_F(RollbackJournalTest, ASuperJournalNamesItsJournalsInItsOwnFolder) {
    const std::string super = folder_ / ".commit.super-journal";
    const std::string other = folder_ / ".Other.DAT-journal";
    WriteSuperJournal(super, {Journal(), other});
    const std::string copy = folder_ / "copy";
    std::filesystem::create_directory(copy);
    std::filesystem::copy_file(super, copy + "/.commit.super-journal");
    std::vector<std::string> children;
    ASSERT_TRUE(ReadSuperJournal(copy + "/.commit.super-journal", children));
    EXPECT_EQ(children, (std::vector<std::string>{copy + "/.Items.DAT-journal",
                                                  copy + "/.Other.DAT-journal"}));

    EXPECT_EQ(test::CodeOf([&] { WriteSuperJournal(super, {copy + "/.Items.DAT-journal"}); }),
              errInvalidPath);
    std::string forged = ReadWholeFile(super);
    const std::size_t at = forged.find(".Other.DAT-journal");
    ASSERT_NE(at, std::string::npos);
    forged.replace(at, 3, "../");
    const std::size_t body = forged.size() - sizeof(std::uint64_t);
    const std::uint64_t checksum = journal_bytes::Fnv1a(
        journal_bytes::kChecksumStart, reinterpret_cast<const std::uint8_t*>(forged.data()), body);
    forged.replace(body, sizeof checksum, reinterpret_cast<const char*>(&checksum),
                   sizeof checksum);
    WriteWholeFile(super, forged);
    EXPECT_EQ(test::CodeOf([&] { ReadSuperJournal(super, children); }), errHeaderCorrupt);
}

// A journal naming a super-journal: while the super-journal exists the commit did not reach
// its commit point and the journal is rolled back; once it is gone the commit is complete and
// the journal is only dropped. An unsealed journal never wrote in place, whatever the
// super-journal says. The super-journal goes with the last journal that names it.
TEST_F(RollbackJournalTest, TheSuperJournalDecidesWhetherASealedJournalIsRolledBack) {
    struct Case {
        const char* name;
        int stopBefore;
        bool superJournalGone;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"super-journal there, sealed", 5, false, 1},
        {"super-journal there, unsealed", 2, false, 1},
        {"super-journal gone, sealed", 5, true, 2},
        {"super-journal gone, unsealed", 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string super = folder_ / ".commit.super-journal";
        const std::string otherJournal = folder_ / ".Other.DAT-journal";
        WriteSuperJournal(super, {Journal(), otherJournal});
        Commit(1, true);
        Commit(2, true, c.stopBefore, super);
        if (c.superJournalGone) std::filesystem::remove(super);
        EXPECT_TRUE(TRollbackJournal::RollBackHot(Journal()));
        ExpectState(c.expected);
        EXPECT_FALSE(std::filesystem::exists(Journal()));
        EXPECT_FALSE(std::filesystem::exists(super));
    }
}

TEST_F(RollbackJournalTest, ASuperJournalStaysWhileAnotherOfItsJournalsIsHot) {
    const std::string super = folder_ / ".commit.super-journal";
    const std::string other = folder_ / "Other.DAT";
    WriteWholeFile(other, std::string(16, 'o'));
    WriteSuperJournal(super, {Journal(), TRollbackJournal::PathFor(other)});
    {
        TRollbackJournal journal(TRollbackJournal::PathFor(other), {other}, {16}, super);
        journal.Seal(true);
    }
    Commit(1, true, 5, super);
    EXPECT_TRUE(TRollbackJournal::RollBackHot(Journal()));
    ExpectState(0);
    EXPECT_TRUE(std::filesystem::exists(super));
    EXPECT_TRUE(TRollbackJournal::RollBackHot(TRollbackJournal::PathFor(other)));
    EXPECT_FALSE(std::filesystem::exists(super));
    EXPECT_EQ(ReadWholeFile(other), std::string(16, 'o'));
}

// A child commits the next transaction and dies before a chosen change to the files (each write,
// truncation and deletion of the journal and of the files in turn), until a child gets through.
// Every death before the journal's invalidation, the commit point, leaves a hot journal whose
// rollback gives back exactly the state before the transaction; the one that got through leaves
// the state after it. A child that committed a transaction first writes its next journal over
// the one that transaction kept, and may die between the invalidation and the reuse: the
// invalidated journal is then no hot one. A killed process leaves the same bytes whether it
// synced or not: the mode that syncs dies between whole writes, the other one inside them, with
// half of the dying write made.
TEST_F(RollbackJournalTest, KilledAtEachChangeTheFilesHoldWholeTransactionsOnly) {
    for (const std::int64_t committedFirst : {0, 1}) {
        for (const bool durable : {true, false}) {
            SetUp();
            std::filesystem::remove(Journal());
            const bool half = !durable;
            bool committed = false;
            for (std::int64_t change = 1; !committed; ++change) {
                SCOPED_TRACE(::testing::Message() << committedFirst << " committed first, "
                                                << (durable ? "durable" : "not durable")
                                                << ", killed at change " << change);
                SetUp();
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    // Files the parent's list remembers would not be of the dying kind.
                    ProcessFileList().Clear();
                    auto plan = std::make_shared<test::KillPointPlan>();
                    test::KillPointFiles files(plan);
                    for (std::int64_t n = 1; n <= committedFirst; ++n) Commit(n, durable);
                    plan->ArmDeath(change, half);
                    Commit(NumberInA() + 1, durable);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

                const bool rolledBack = TRollbackJournal::RollBackHot(Journal());
                EXPECT_TRUE(killed || !rolledBack);
                EXPECT_FALSE(TRollbackJournal::IsHot(Journal()));
                committed = !killed;
                const std::int64_t expected = committedFirst + (committed ? 1 : 0);
                EXPECT_EQ(NumberInA(), expected);
                ExpectState(expected);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace koralind::engine
