// How a cursor operation ends: a read lock that cannot be released is reported on the normal
// path, while an operation left by an exception or abandoned ends without raising.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/io/file_list.h"
#include "engine/io/memory_file.h"
#include "engine/io/physical_file.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/io/scoped_file_factory.h"
#include "tests/support/engine_error_code.h"

namespace koralind::engine::cursor_testing {
namespace {

// A destructor that threw during the unwinding of another exception would end the program, so a
// failed release has to be reported by End() instead.
static_assert(std::is_nothrow_destructible_v<TCursorOperation>);

// A file on disk whose unlocks, while armed, release the region and then report failure.
class UnlockFailingFile final : public TPhysicalFile {
public:
    explicit UnlockFailingFile(std::shared_ptr<std::atomic<bool>> armed)
        : armed_(std::move(armed)) {}
    bool Unlock(std::int64_t start, std::int64_t length) override {
        // The real unlock runs first, so the region is free even when false is returned; otherwise
        // later operations would meet a lock that is still held.
        const bool released = TPhysicalFile::Unlock(start, length);
        return released && !armed_->load();
    }

private:
    // Shared with the fixture, so arming also reaches files that were opened before.
    std::shared_ptr<std::atomic<bool>> armed_;
};

class CursorOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TableLayout layout;
        layout.Fields = {IntegerField(1, "Code")};
        layout.Primary = IndexLayout("", {1});
        tables_.Create("ITEMS", layout);
        tables_.Add("ITEMS", {1});
        tables_.Add("ITEMS", {2});
        // Every operation takes the table's read lock and gives it back at its end.
        tables_.Session().StrictChangeDetection = true;
        cursor_.SetTableName("ITEMS");
        cursor_.Open();
        record_.assign(cursor_.GetRecordSize(), 0);
    }

    // Declaration order matters here: the factory copies armed_, it has to be in place before the
    // tables create their files, and the cursor goes away before the directory it works on.
    std::shared_ptr<std::atomic<bool>> armed_ = std::make_shared<std::atomic<bool>>(false);
    test::ScopedFileFactory factory_{
        [armed = armed_](bool inMemory) -> std::unique_ptr<TAbstractFile> {
            if (inMemory) return std::make_unique<TMemoryFile>();
            return std::make_unique<UnlockFailingFile>(armed);
        }};
    CursorTables tables_{false};
    TDataCursor cursor_{tables_.Directory()};
    std::vector<std::uint8_t> record_;
};

struct OperationCase {
    const char* name;
    std::function<void(TDataCursor&, std::uint8_t*)> run;
    bool fromTheEnd = false;  // else from the first record
};

TEST_F(CursorOperationTest, AnUnlockFailureAtTheNormalEndIsReported) {
    const OperationCase cases[] = {
        {"First", [](TDataCursor& c, std::uint8_t*) { c.First(); }},
        {"Next", [](TDataCursor& c, std::uint8_t* r) { c.Next(r); }},
        {"Next past the end", [](TDataCursor& c, std::uint8_t* r) { c.Next(r); }, true},
        {"GetCurrentRecord", [](TDataCursor& c, std::uint8_t* r) { c.GetCurrentRecord(r, false); }},
        {"SetRecNo", [](TDataCursor& c, std::uint8_t*) { c.SetRecNo(2); }},
        {"Refresh", [](TDataCursor& c, std::uint8_t*) { c.Refresh(); }},
        {"RecordIsLocked", [](TDataCursor& c, std::uint8_t*) { c.RecordIsLocked(); }},
        {"SetIndexNumber",
         [](TDataCursor& c, std::uint8_t*) {
             // Switches to whichever order is not active, because the operation runs twice per
             // case and the second run should not ask for the order the first one set.
             c.SetIndexNumber(c.GetIndexNumber() == 0 ? TDataCursor::kPhysicalOrder : 0);
         }},
        {"CloneCursor", [](TDataCursor& c, std::uint8_t*) { c.CloneCursor(); }},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Positioning is done unarmed, so the failure can come only from the operation under test.
        if (c.fromTheEnd) {
            cursor_.Last();
        } else {
            cursor_.First();
        }
        armed_->store(true);
        EXPECT_EQ(test::CodeOf([&] { c.run(cursor_, record_.data()); }), errCannotUnlock);
        armed_->store(false);
        // The failed release still ended the operation: the next one starts afresh.
        EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
        // The first run may have moved the cursor, and the repeated Next has to start from the
        // last record again to run past the end.
        if (c.fromTheEnd) cursor_.Last();
        EXPECT_EQ(test::CodeOf([&] { c.run(cursor_, record_.data()); }), 0);
        EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
    }
}

TEST_F(CursorOperationTest, TheOperationsOwnErrorWinsOverAFailedRelease) {
    armed_->store(true);
    // Two errors compete here: the unknown index name and the armed unlock. Only the first may
    // reach the caller, since it tells what went wrong.
    EXPECT_EQ(test::CodeOf([&] { cursor_.SetIndexName("NoSuchIndex"); }), errInvalidIndexName);
    armed_->store(false);
    EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
    EXPECT_EQ(cursor_.Next(record_.data()), 0);
}

TEST_F(CursorOperationTest, AnAbandonedOperationEndsQuietlyAndEndReports) {
    armed_->store(true);
    // No End() is called, so the destructor gives the lock back and has to keep the failed unlock
    // to itself.
    EXPECT_NO_THROW({ TCursorOperation abandoned(cursor_, true); });
    EXPECT_FALSE(cursor_.Table()->ReadLockHeld());

    TCursorOperation outer(cursor_, true);
    {
        // A nested operation leaves the outer one's lock alone.
        TCursorOperation inner(cursor_, true);
        // The unlock is still armed, so the silence of inner.End() shows that it released nothing;
        // the failure comes only with outer.End().
        EXPECT_NO_THROW(inner.End());
    }
    EXPECT_TRUE(cursor_.Table()->ReadLockHeld());
    EXPECT_EQ(test::CodeOf([&] { outer.End(); }), errCannotUnlock);
    armed_->store(false);
    EXPECT_FALSE(cursor_.Table()->ReadLockHeld());
}

}  // namespace
}  // namespace koralind::engine::cursor_testing
