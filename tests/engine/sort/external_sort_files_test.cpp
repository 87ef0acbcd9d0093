// The run files of the external sort and the ways a sort fails or is refused: no ".TMP" file
// outlives a sort, and a refused sort changes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/index/index_file.h"
#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "engine_error_code.h"
#include "tests/engine/sort/external_sort_fixture.h"

namespace koralind::engine::sort_testing {
namespace {

using test::CodeOf;

// The names of 23 records, 5 to a run: 5 runs.
std::vector<std::pair<std::string, std::int32_t>> Rows23() {
    // Since 7 and 23 share no factor, (i * 7) % 23 takes each value from 0 to 22 once, so the
    // names are K10 to K32 without repeats and out of order: K10, K17, K24, K31, K15 for the first
    // five.
    std::vector<std::pair<std::string, std::int32_t>> rows;
    for (int i = 0; i < 23; ++i) rows.emplace_back("K" + std::to_string((i * 7) % 23 + 10), i);
    return rows;
}

// What the merge callback finds out, reached through the request's Query pointer, so it has to
// outlive the sort.
struct Observer {
    SortFixture* table = nullptr;
    std::vector<std::string> runFiles;
    std::string runBytes;
    std::size_t privateFiles = 0;
    // Calls let through before one raises errSql: 4 makes the fifth call fail, 0 the first, and -1
    // none.
    int callsBeforeFailure = -1;
};

// Looks at the run files from inside the merge, where they all exist.
void Observe(void* query, bool, std::uint8_t*, std::uint8_t*) {
    auto& observer = *static_cast<Observer*>(query);
    if (observer.callsBeforeFailure == 0) RaiseEngineError(errSql, "RESULT", {}, {}, "stop");
    if (observer.callsBeforeFailure > 0) --observer.callsBeforeFailure;
    // The names are taken at the first call that finds any. While there is no run file the list
    // stays empty and each call looks again, so the cached-path test would notice a file at any
    // call.
    if (observer.runFiles.empty()) {
        observer.runFiles = observer.table->RunFiles();
        for (const std::string& name : observer.runFiles)
            observer.runBytes += test::ReadWholeFile(observer.table->PrivateFolder() + "/" + name);
    }
    // With an error code the iterator becomes an end iterator when the folder can't be opened, so
    // the count is zero and no exception for that leaves the callback.
    std::error_code error;
    std::size_t files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(observer.table->PrivateFolder(), error)) {
        (void)entry;
        ++files;
    }
    observer.privateFiles = std::max(observer.privateFiles, files);
}

// Folds groups by Name with Observe as the accumulate callback, which lets the tests run code in
// the middle of a sort. Their names are unique, so each group is one record and folding removes
// none.
TSortRequest ObservedGrouping(SortFixture& table, Observer& observer) {
    observer.table = &table;
    TSortRequest request = table.SortBy({{"Name", false}});
    request.GroupFolding = true;
    request.Accumulate = Observe;
    request.Query = &observer;
    return request;
}

// The expected result of an ascending byte-order sort folded by name. Sorting has to come first,
// as unique drops only neighbouring duplicates.
std::vector<std::string> SortedNames(std::vector<std::pair<std::string, std::int32_t>> rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.first);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The paths that keep runs in files.
constexpr SortPath kRunPaths[] = {SortPath::Runs, SortPath::RowBatches};

// The leading digits of the thread id, at most five, with which run file names start: thread
// 1234567 gives 12345, and its first names are 123450.TMP and 123451.TMP.
std::string ThreadPrefix() {
    return std::to_string(::gettid()).substr(0, 5);
}

TEST(SortRunFilesTest, OneRunFilePerRunInThePrivateFolderUntilTheSortEnds) {
    for (const SortPath path : kRunPaths) {
        SCOPED_TRACE(PathName({path, 0}));
        SortFixture table;
        table.CreateTable();
        table.AddRows(Rows23());
        table.Ready(path);
        Observer observer;
        table.Sort(ObservedGrouping(table, observer));
        ASSERT_EQ(observer.runFiles.size(), 5u);
        for (const std::string& name : observer.runFiles)
            EXPECT_EQ(name.substr(name.size() - 4), ".TMP") << name;
        EXPECT_TRUE(table.RunFiles().empty());
        EXPECT_EQ(table.Names(), SortedNames(Rows23()));
    }
}

TEST(SortRunFilesTest, RunsOfAScrambledTableAreScrambled) {
    for (const SortPath path : kRunPaths) {
        for (const bool scrambled : {false, true}) {
            SCOPED_TRACE(PathName({path, 0}) + (scrambled ? " scrambled" : " plain"));
            SortFixture table;
            table.CreateTable({.scrambled = scrambled});
            table.AddRows(Rows23());
            table.Ready(path);
            Observer observer;
            table.Sort(ObservedGrouping(table, observer));
            // Run files hold bare record images, so runs of 5, 5, 5, 5 and 3 records add up to
            // exactly 23 record sizes, scrambled or not.
            ASSERT_EQ(observer.runBytes.size(), 23u * table.File().RecordSize());
            // K10 is the name of the first record. Comparing with the flag checks both directions:
            // the text has to be found in a plain table's runs and must not be found in a
            // scrambled one's.
            EXPECT_EQ(observer.runBytes.find("K10") == std::string::npos, scrambled);
            EXPECT_EQ(table.Names(), SortedNames(Rows23()));
        }
    }
}

TEST(SortRunFilesTest, AnInMemoryTableKeepsItsRunsInMemory) {
    for (const SortPath path : kRunPaths) {
        SCOPED_TRACE(PathName({path, 0}));
        SortFixture table;
        table.CreateTable({.inMemory = true});
        table.AddRows(Rows23());
        table.Ready(path);
        Observer observer;
        table.Sort(ObservedGrouping(table, observer));
        EXPECT_EQ(observer.runFiles.size(), 5u);
        EXPECT_EQ(observer.privateFiles, 0u) << "nothing on disk";
        EXPECT_TRUE(table.RunFiles().empty());
    }
}

// Records of about 40 KB: the cache holds three of them and a run 52, so 120 records take the
// external path in three runs with the engine's own run size.
TEST(SortRunFilesTest, WideRecordsTakeTheExternalPathOnTheirOwn) {
    SortFixture table;
    table.CreateTable({.fillerFields = 160});
    std::vector<std::pair<std::string, std::int32_t>> rows;
    // 37 and 120 share no factor, so the names are W100 to W219, each once; three digits
    // throughout keep byte order and number order the same.
    for (int i = 0; i < 120; ++i) rows.emplace_back("W" + std::to_string(100 + (i * 37) % 120), i);
    table.AddRows(rows);
    // Ready is not used here because its Runs path would lower the run size to 5. The rows are
    // written back by hand and the cache is left as the engine filled it.
    table.File().FlushRecords();
    table.File().WriteHeader(false);
    // A cache holding fewer records than the table is what rules out the in-memory path. The 120
    // records then split into runs of 52, 52 and 16.
    ASSERT_LT(table.File().CachedCount(), table.File().RecordCount());
    Observer observer;
    table.Sort(ObservedGrouping(table, observer));
    EXPECT_EQ(observer.runFiles.size(), 3u);
    EXPECT_EQ(table.Names(), SortedNames(rows));
    EXPECT_TRUE(table.RunFiles().empty());
}

TEST(SortRunFilesTest, TheCachedPathNeedsNoRunFile) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(Rows23());
    table.Ready(SortPath::Cached);
    Observer observer;
    table.Sort(ObservedGrouping(table, observer));
    EXPECT_TRUE(observer.runFiles.empty());
    EXPECT_EQ(observer.privateFiles, 0u);
}

// A dangling link and a folder under the first names the runs would take: neither is followed
// nor removed, and the runs go to the names after them.
TEST(SortRunFilesTest, TakenNamesMoveTheCounterOn) {
    // The obstacles have to be in place before the sort picks its names. The link's target does
    // not exist, so a sort that created its file through the link would bring victim into being.
    SortFixture table;
    const std::string link = table.PrivateFolder() + "/" + ThreadPrefix() + "0.TMP";
    const std::string victim = table.PrivateFolder() + "/victim";
    const std::string folder = table.PrivateFolder() + "/" + ThreadPrefix() + "1.TMP";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    table.CreateTable();
    table.AddRows(Rows23());
    table.Ready(SortPath::Runs);
    Observer observer;
    table.Sort(ObservedGrouping(table, observer));
    EXPECT_EQ(observer.runFiles.size(), 5u);
    EXPECT_EQ(table.Names(), SortedNames(Rows23()));
    // lstat looks at the link itself; stat would follow it to the missing target and fail.
    struct stat status {};
    EXPECT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(table.RunFiles().empty());
}

// ---- failures --------------------------------------------------------------------------------

TEST(SortFailureTest, AFailingCallbackInTheMergeLeavesNoRunFile) {
    for (const SortPath path : kRunPaths) {
        for (const bool inMemory : {false, true}) {
            SCOPED_TRACE(PathName({path, 0}) + (inMemory ? " in memory" : " on disk"));
            SortFixture table;
            table.CreateTable({.inMemory = inMemory});
            table.AddRows(Rows23());
            table.Ready(path);
            Observer observer;
            observer.callsBeforeFailure = 4;
            EXPECT_EQ(CodeOf([&] { table.Sort(ObservedGrouping(table, observer)); }), errSql);
            EXPECT_EQ(observer.runFiles.size(), 5u);
            EXPECT_TRUE(table.RunFiles().empty());

            // The sort state was given back: the table sorts again.
            table.Sort(table.SortBy({{"Name", false}}));
            // On the RowBatches path the fixture still holds the rows and feeds them in again, so
            // exactly 23 also shows that the failed sort left none of its own behind.
            EXPECT_EQ(table.Rows().size(), 23u);
            EXPECT_TRUE(table.RunFiles().empty());
        }
    }
}

TEST(SortFailureTest, AFailingWriteOfTheOutputLeavesNoRunFile) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(Rows23());
    table.Ready(SortPath::Runs);
    // Set only after Ready, whose own write-back goes through the same file and would fail first.
    table.File().writesBeforeFailure = 0;
    EXPECT_EQ(CodeOf([&] { table.Sort(table.SortBy({{"Name", false}})); }), errWriteFailed);
    EXPECT_TRUE(table.RunFiles().empty());
}

TEST(SortFailureTest, AFailingCallbackOfTheCachedPathLeavesTheTableAsItWas) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(Rows23());
    table.Ready(SortPath::Cached);
    // The stored bytes are compared, not the cached records: four callbacks have succeeded by the
    // time the fifth raises, and nothing of that may reach the file.
    const std::string before = table.RecordAreaBytes();
    Observer observer;
    observer.callsBeforeFailure = 4;
    EXPECT_EQ(CodeOf([&] { table.Sort(ObservedGrouping(table, observer)); }), errSql);
    EXPECT_EQ(table.RecordAreaBytes(), before);
    EXPECT_EQ(table.File().CachedCount(), 23) << "the cache still matches the file";
    EXPECT_EQ(table.Rows().front().name, "K10");
}

TEST(SortFailureTest, AMissingPrivateFolderIsReported) {
    SortFixture table;
    table.CreateTable();
    table.AddRows(Rows23());
    table.Ready(SortPath::Runs);
    // The fixture made its session the engine's current one, and Sort asks it for the folder at
    // each call, so the change takes effect even after Ready.
    GetEngineSession()->SetPrivateDir(table.PrivateFolder() + "/missing");
    EXPECT_EQ(CodeOf([&] { table.Sort(table.SortBy({{"Name", false}})); }), errInvalidPath);
    EXPECT_TRUE(table.RunFiles().empty());
}

// ---- refusals --------------------------------------------------------------------------------

struct RefusalCase {
    const char* label;
    void (*prepare)(SortFixture& table, TSortRequest& request);
    std::uint16_t code;
};

// The first two cases give the table an index and leave the request valid; the other three spoil
// the request's only sort field, Fields[0], and leave the table alone.
const RefusalCase kRefusals[] = {
    {"primary index",
     [](SortFixture& table, TSortRequest&) {
         TIndexDefinition primary;
         primary.FieldNumbers = {1};
         primary.KeyLength = table.Field("Name").StoredSize + 1;
         table.IndexFile().SetPrimaryIndex(primary);
     },
     errIndexLimits},
    {"secondary index",
     [](SortFixture& table, TSortRequest&) {
         TIndexDefinition secondary;
         secondary.Name = "ByQty";
         secondary.FieldNumbers = {2};
         table.IndexFile().AddSecondaryIndex(secondary);
     },
     errIndexLimits},
    {"field beyond the record",
     [](SortFixture& table, TSortRequest& request) {
         request.Fields[0].Offset = table.File().RecordSize();
     },
     errInvalidField},
    {"integer field shorter than an integer",
     [](SortFixture& table, TSortRequest& request) {
         request.Fields[0] = table.Field("Qty");
         request.Fields[0].StoredSize = 2;
     },
     errInvalidField},
    {"field inside the record header",
     [](SortFixture&, TSortRequest& request) { request.Fields[0].Offset = 2; }, errInvalidField},
};

TEST(SortRefusalTest, RefusedSortsChangeNothing) {
    for (const RefusalCase& refusal : kRefusals) {
        SCOPED_TRACE(refusal.label);
        SortFixture table;
        table.CreateTable();
        table.AddRows(Rows23());
        table.Ready(SortPath::Runs);
        const std::string before = table.RecordAreaBytes();
        TSortRequest request = table.SortBy({{"Name", false}});
        request.Distinct = true;
        // Comes after the request is built, because the field cases edit its first field, and
        // after the bytes are taken, so that they show the table before any change.
        refusal.prepare(table, request);
        EXPECT_EQ(CodeOf([&] { table.Sort(request); }), refusal.code);
        EXPECT_EQ(table.RecordAreaBytes(), before);
        EXPECT_EQ(table.File().NextRecord(), 24);
        EXPECT_TRUE(table.RunFiles().empty());
    }
}

}  // namespace
}  // namespace koralind::engine::sort_testing
