/*
 * Checks which locks on a table file exclude each other, first between two handlers inside one
 * process and then between two processes. One list of cases drives both: hold a lock, try another,
 * compare the answer with the expected one and release. For the second process the test program
 * starts itself again with the request in an environment variable, and a static initialiser there
 * answers with the exit code before any test runs. The holder frees its lock after each case, so
 * the next one starts clear.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/data/data_file.h"
#include "tests/engine/data/data_file_test_support.h"

extern char** environ;

namespace koralind::engine {
namespace {

using testing::FakeTable;
using testing::OneStringField;

enum class LockKind { Record, Table, Semaphore, Header };

struct LockRequest {
    LockKind kind;
    // Ignored for table and header locks, which is why the cases can write {LockKind::Table}
    // alone.
    std::int32_t number = 0;
};

const char* KindName(LockKind kind) {
    switch (kind) {
        case LockKind::Record:
            return "record";
        case LockKind::Table:
            return "table";
        case LockKind::Semaphore:
            return "semaphore";
        case LockKind::Header:
            return "header";
    }
    return "";
}

bool Lock(TDataFile& file, const LockRequest& request) {
    switch (request.kind) {
        case LockKind::Record:
            return file.LockRecord(request.number);
        case LockKind::Table:
            return file.LockTable();
        case LockKind::Semaphore:
            return file.LockSemaphore(request.number);
        case LockKind::Header:
            return file.LockHeader();
    }
    // RunLockPeer casts a parsed integer to LockKind, so a value outside the enum can arrive here;
    // it counts as a refusal.
    return false;
}

bool Unlock(TDataFile& file, const LockRequest& request) {
    switch (request.kind) {
        case LockKind::Record:
            return file.UnlockRecord(request.number);
        case LockKind::Table:
            return file.UnlockTable();
        case LockKind::Semaphore:
            return file.UnlockSemaphore(request.number);
        case LockKind::Header:
            return file.UnlockHeader();
    }
    return false;
}

// Needed in the fixture and again in the peer, because a freshly started program does not see
// settings changed in its parent.
void ShortenStructuralLocks() {
    CurrentEngineSettings().structuralLockAttempts = 3;
    CurrentEngineSettings().structuralLockWaitMs = 1;
}

// The second process of the cross-process tests is this test program started again with the
// request in its environment: it opens the table, tries the one lock and exits with 0 when it
// got it, 1 when it was refused and 2 when it could not try. It never reaches the tests.
constexpr const char* kPeerVariable = "KORALIND_DATAFILE_LOCK_PEER";

// Splits "kind:number:path" at the first two colons only, so the path may contain colons itself.
// For "1:0:/tmp/x/LOCKS.DAT" the colons are at 1 and 3, giving kind 1 (Table), number 0 and the
// path from position 4. Text that std::stoi cannot convert throws and ends as 2.
int RunLockPeer(const std::string& request) {
    try {
        const std::size_t first = request.find(':');
        const std::size_t second = request.find(':', first + 1);
        const auto kind = static_cast<LockKind>(std::stoi(request.substr(0, first)));
        const std::int32_t number = std::stoi(request.substr(first + 1, second - first - 1));
        ShortenStructuralLocks();
        FakeTable table;
        TDataFile file(table);
        file.SetFileName(request.substr(second + 1));
        file.Open();
        return Lock(file, {kind, number}) ? 0 : 1;
    } catch (...) {
        return 2;
    }
}

// The lambda runs while this variable is initialised, before main can start the tests. _Exit then
// ends the peer without running static destructors or exit handlers.
[[maybe_unused]] const bool kPeerRan = [] {
    if (const char* request = std::getenv(kPeerVariable)) std::_Exit(RunLockPeer(request));
    return false;
}();

// Starts the peer, waits for it to end and returns its exit code, or -1 when it could not be
// started or did not exit normally. Both -1 and 2 differ from the 0 and 1 that the tests expect,
// so a peer that broke down is not taken for a refusal.
int RunPeer(const std::string& path, const LockRequest& request) {
    const std::string variable = std::string(kPeerVariable) + "=" +
                                 std::to_string(static_cast<int>(request.kind)) + ":" +
                                 std::to_string(request.number) + ":" + path;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    // Only the pointer goes into the list, so the string has to live until posix_spawn has
    // returned.
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    // On Linux this link leads to the running program's own binary, whatever name or directory it
    // was started from.
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environment.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct ExclusionCase {
    LockRequest held;
    LockRequest tried;
    bool granted;
};

std::string Describe(const ExclusionCase& c) {
    return std::string(KindName(c.held.kind)) + " " + std::to_string(c.held.number) + " held, " +
           KindName(c.tried.kind) + " " + std::to_string(c.tried.number) + " tried";
}

// The rules behind the list: a table lock excludes record locks up to the highest number,
// 100,000,001, and other table locks. Semaphore and header locks are independent of both. Two
// numbered locks of one kind clash only on the same number.
const ExclusionCase kExclusionCases[] = {
    {{LockKind::Table}, {LockKind::Record, 1}, false},
    {{LockKind::Table}, {LockKind::Record, 100'000'001}, false},
    {{LockKind::Table}, {LockKind::Table}, false},
    {{LockKind::Table}, {LockKind::Semaphore, 1}, true},
    {{LockKind::Table}, {LockKind::Semaphore, 1024}, true},
    {{LockKind::Table}, {LockKind::Header}, true},
    {{LockKind::Record, 7}, {LockKind::Table}, false},
    {{LockKind::Record, 7}, {LockKind::Record, 7}, false},
    {{LockKind::Record, 7}, {LockKind::Record, 8}, true},
    {{LockKind::Record, 1}, {LockKind::Header}, true},
    {{LockKind::Semaphore, 3}, {LockKind::Semaphore, 3}, false},
    {{LockKind::Semaphore, 3}, {LockKind::Semaphore, 4}, true},
    {{LockKind::Semaphore, 3}, {LockKind::Table}, true},
    {{LockKind::Header}, {LockKind::Header}, false},
    {{LockKind::Header}, {LockKind::Record, 1}, true},
    {{LockKind::Header}, {LockKind::Table}, true},
};

class DataFileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings outlive a single test, so the old values are kept and put back in TearDown.
        saved_ = CurrentEngineSettings();
        ShortenStructuralLocks();
    }
    void TearDown() override {
        holder_.Close();
        other_.Close();
        CurrentEngineSettings() = saved_;
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
        if (!memoryName_.empty()) testing::DeleteFile(memoryName_);
    }

    // A table in the in-memory database, opened by two handlers.
    void OpenInMemory() {
        memoryName_ = testing::UniqueTableName("LOCKS");
        // A third handler makes the table and closes it, so holder_ and other_ both open a table
        // that already exists.
        testing::SpyDataFile creator(table_);
        testing::CreateTable(creator, memoryName_, OneStringField(10));
        creator.Close();
        for (TDataFile* file : {&holder_, &other_}) {
            file->SetInMemory(true);
            file->SetFileName(memoryName_);
            file->Open();
        }
    }

    // A table on disk, opened by the holder.
    std::string OpenOnDisk() {
        // mkdtemp replaces the X characters in place, so this must be a writable array. On failure
        // the function returns an empty path, which the caller asserts on.
        char pattern[] = "/tmp/koralind-datafile-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) return {};
        directory_ = made;
        const std::string path = directory_ + "/LOCKS.DAT";
        holder_.SetFileName(path);
        TDataFileDefinition definition;
        definition.Fields = OneStringField(10);
        holder_.CreateDataFile(definition);
        holder_.WriteHeader(false);
        holder_.WriteDescriptors();
        holder_.Close();
        holder_.Open();
        return path;
    }

    // Declared before the two handlers because they are constructed with it and must be destroyed
    // first.
    FakeTable table_;
    TDataFile holder_{table_};
    TDataFile other_{table_};
    EngineSettings saved_;
    std::string directory_;
    std::string memoryName_;
};

TEST_F(DataFileLockTest, LocksExcludeEachOtherInsideOneProcess) {
    OpenInMemory();
    for (const ExclusionCase& c : kExclusionCases) {
        ASSERT_TRUE(Lock(holder_, c.held)) << Describe(c);
        EXPECT_EQ(Lock(other_, c.tried), c.granted) << Describe(c);
        if (c.granted) {
            EXPECT_TRUE(Unlock(other_, c.tried)) << Describe(c);
        }
        EXPECT_TRUE(Unlock(holder_, c.held)) << Describe(c);
        // The same request has to succeed once the holder lets go. This shows that an earlier
        // refusal came from the held lock and not from the request itself.
        ASSERT_TRUE(Lock(other_, c.tried)) << "after release: " << Describe(c);
        EXPECT_TRUE(Unlock(other_, c.tried)) << Describe(c);
    }
}

TEST_F(DataFileLockTest, LocksExcludeEachOtherAcrossProcesses) {
    const std::string path = OpenOnDisk();
    ASSERT_FALSE(path.empty());
    for (const ExclusionCase& c : kExclusionCases) {
        ASSERT_TRUE(Lock(holder_, c.held)) << Describe(c);
        EXPECT_EQ(RunPeer(path, c.tried), c.granted ? 0 : 1) << Describe(c);
        EXPECT_TRUE(Unlock(holder_, c.held)) << Describe(c);
    }
    // With the holder's locks released, a peer gets the table lock, which a leftover record or
    // table lock would have blocked.
    EXPECT_EQ(RunPeer(path, {LockKind::Table}), 0);
}

TEST_F(DataFileLockTest, HeaderLockGivesUpAfterItsAttemptsAndSucceedsOnceFree) {
    OpenInMemory();
    ASSERT_TRUE(holder_.LockHeader());
    EXPECT_FALSE(other_.LockHeader());
    EXPECT_TRUE(holder_.UnlockHeader());
    EXPECT_TRUE(other_.LockHeader());
    EXPECT_TRUE(other_.UnlockHeader());
}

TEST_F(DataFileLockTest, OutOfRangeNumbersAndUnheldLocksAreRefused) {
    OpenInMemory();
    // Each range is tried just outside its ends: 0 below the first number, 100,000,002 above the
    // last record and 1025 above the last semaphore.
    const LockRequest refused[] = {
        {LockKind::Record, 0},    {LockKind::Record, -1},      {LockKind::Record, 100'000'002},
        {LockKind::Semaphore, 0}, {LockKind::Semaphore, 1025},
    };
    for (const LockRequest& request : refused)
        EXPECT_FALSE(Lock(holder_, request)) << KindName(request.kind) << " " << request.number;
    // No lock was granted above, so there is nothing to release and both calls must report
    // failure.
    EXPECT_FALSE(holder_.UnlockRecord(5));
    EXPECT_FALSE(holder_.UnlockTable());
    // The header lock never touches the table range: both are held at once.
    ASSERT_TRUE(holder_.LockTable());
    EXPECT_TRUE(holder_.LockHeader());
    EXPECT_TRUE(holder_.UnlockHeader());
    EXPECT_TRUE(holder_.UnlockTable());
}

}  // namespace
}  // namespace koralind::engine
