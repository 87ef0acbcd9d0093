// A writer dies inside a write-back and leaves hot journals; the folder is copied, as a backup
// would copy it, and the copy is opened from another working folder. The copy's journals put
// the copy back, whether the writer named its folder by an absolute path or by one relative to
// its own working folder, and the original stays exactly as the writer left it, until it is
// opened in turn.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/io/file_list.h"
#include "engine/io/physical_file.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/engine/io/scoped_file_factory.h"

namespace koralind::engine::crashed_copy_testing {
namespace {

using cursor_testing::CursorTables;
using editing_testing::EditingFixture;
using editing_testing::ItemsLayout;
using editing_testing::kQty;
using editing_testing::TBuffer;

constexpr const char* kItems = "items";
constexpr const char* kLedger = "ledger";
constexpr int kCrashed = 42;
constexpr int kNotCrashed = 43;

// Disk files that end the process at one moment of a commit: at the first write to an index
// file once table journals have been sealed a given number of times since the plan was armed.
// By then the last sealed journal's data file has been overwritten in place, its index file
// not yet.
struct CrashPlan {
    int sealsLeft = -1;  // below 0: not armed
};

class CrashingFile final : public TPhysicalFile {
public:
    explicit CrashingFile(std::shared_ptr<CrashPlan> plan) : plan_(std::move(plan)) {}

    std::int64_t Write(int openerId, const void* buffer, std::int64_t count) override {
        if (plan_->sealsLeft == 0 && Name().ends_with(".IDX")) ::_exit(kCrashed);
        return TPhysicalFile::Write(openerId, buffer, count);
    }
    int Flush() override {
        const int result = TPhysicalFile::Flush();
        if (plan_->sealsLeft > 0 && Name().ends_with(".DAT-journal")) --plan_->sealsLeft;
        return result;
    }

private:
    std::shared_ptr<CrashPlan> plan_;
};

// The working folder for the life of a scope.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

std::map<std::string, std::string> FilesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = test::ReadWholeFile(entry.path().string());
    return files;
}

std::string MemoOf(std::int32_t id) {
    return std::string(1500 + static_cast<std::size_t>(id) * 100, static_cast<char>('a' + id));
}

class CrashedFolderCopyTest : public EditingFixture {
protected:
    std::string Root() const { return tables_->Folder(); }

    static std::unique_ptr<TDataCursor> OpenIn(CursorTables& tables, const std::string& name) {
        auto cursor = std::make_unique<TDataCursor>(tables.Directory());
        cursor->SetTableName(name);
        cursor->Open();
        return cursor;
    }

    void Insert(TDataCursor& cursor, std::int32_t id) {
        TBuffer record = Item(cursor, id, "N" + std::to_string(id), id, 100 + id);
        PutBlob(cursor, record, MemoOf(id));
        cursor.InsertRecord(record.data(), false);
    }

    // In the child: the tables made in folder, items 1 to 3 and ledger 1 committed; then one
    // transaction adds item 4, changes item 1 and, with bothTables, adds ledger 2 (a commit
    // over both tables, through a super-journal), and the process dies inside its write-back.
    [[noreturn]] void WriteThenCrash(const std::string& folder, bool bothTables) {
        const auto plan = std::make_shared<CrashPlan>();
        test::ScopedFileFactory factory(
            [plan](bool) { return std::make_unique<CrashingFile>(plan); });
        CursorTables tables(folder);
        tables.Create(kItems, ItemsLayout());
        tables.Create(kLedger, ItemsLayout());
        auto items = OpenIn(tables, kItems);
        for (std::int32_t id = 1; id <= 3; ++id) Insert(*items, id);
        auto ledger = OpenIn(tables, kLedger);
        Insert(*ledger, 1);
        if (!bothTables) ledger.reset();

        plan->sealsLeft = bothTables ? 2 : 1;
        tables.Directory().StartTransaction();
        Insert(*items, 4);
        std::optional<TBuffer> first = Find(*items, 1);
        SetInt(*items, *first, kQty, 99);
        items->ModifyRecord(first->data(), false, true);
        if (bothTables) Insert(*ledger, 2);
        tables.Directory().Commit(true);
        ::_exit(kNotCrashed);
    }

    // The state before the transaction the writer died in, whole.
    static void ExpectCommittedState(CursorTables& tables) {
        {
            auto items = OpenIn(tables, kItems);
            EXPECT_EQ(items->GetRecordCount(), 3);
            for (std::int32_t id = 1; id <= 3; ++id) {
                const std::optional<TBuffer> record = Find(*items, id);
                ASSERT_TRUE(record.has_value()) << "item " << id;
                EXPECT_EQ(IntOf(*items, *record, kQty), id) << "item " << id;
                EXPECT_EQ(BlobOf(*items, *record), MemoOf(id)) << "item " << id;
            }
            ExpectConsistent(*items);
        }
        auto ledger = OpenIn(tables, kLedger);
        EXPECT_EQ(ledger->GetRecordCount(), 1);
        ExpectConsistent(*ledger);
    }

    static void ExpectNoHiddenFile(const std::string& folder) {
        for (const auto& [name, bytes] : FilesOf(folder))
            EXPECT_NE(name.front(), '.') << name << " left behind in " << folder;
    }
};

TEST_F(CrashedFolderCopyTest, TheCopyIsPutBackInItselfAndTheOriginalIsLeftAlone) {
    struct Case {
        const char* what;
        bool relative;  // the writer named its folder relative to its working folder
        bool bothTables;
    };
    const Case cases[] = {
        {"one table, absolute path", false, false},
        {"one table, relative path", true, false},
        {"a commit over two tables, absolute path", false, true},
        {"a commit over two tables, relative path", true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Folders of their own: the process's file list knows the names of earlier rounds.
        const std::string base = Root() + "/" + std::to_string(++round);
        const std::string original = base + "/original";
        const std::string copy = base + "/copy";
        const std::string elsewhere = base + "/elsewhere";
        for (const std::string& folder : {original, copy, elsewhere})
            std::filesystem::create_directories(folder);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!c.relative) WriteThenCrash(original, c.bothTables);
            std::filesystem::current_path(base);
            WriteThenCrash("original", c.bothTables);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kCrashed) << "status " << status;

        const std::map<std::string, std::string> crashed = FilesOf(original);
        ASSERT_TRUE(crashed.contains("." + std::string(kItems) + ".DAT-journal"));
        std::filesystem::copy(original, copy,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        WorkingFolder working(elsewhere);
        {
            CursorTables tables(copy);
            ExpectCommittedState(tables);
        }
        ExpectNoHiddenFile(copy);
        EXPECT_TRUE(FilesOf(original) == crashed) << "the original was changed";
        {
            CursorTables tables(original);
            ExpectCommittedState(tables);
        }
        ExpectNoHiddenFile(original);
    }
}

}  // namespace
}  // namespace koralind::engine::crashed_copy_testing
