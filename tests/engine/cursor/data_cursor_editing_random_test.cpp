/*
 * Runs long random sequences of inserts, changes and deletes against a table and checks that its
 * content, indexes and record positions stay right. One test drives two cursors on the same table
 * and mirrors each accepted edit in an ordered map. The outcome of an insert or change, accepted
 * or refused as a duplicate, is worked out from that map before the engine is called, and the map
 * changes only after the engine has agreed. At intervals the whole table is compared with the map
 * through both cursors. The other test edits one table from two processes, waits for the second to
 * exit, then verifies its own share.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "tests/engine/cursor/editing_fixture.h"
#include "tests/peers/editing_workload.h"

// POSIX leaves it to the program to declare this; it hands the spawned peer the environment of
// this process.
extern char** environ;

namespace koralind::engine::editing_testing {
namespace {

// The expected content of one row. The id is not here because it is the key of the model map.
struct ItemModel {
    std::string name;
    std::int32_t qty = 0;
    std::int32_t code = 0;
    std::string note;
};

// Random inserts, updates and deletes with BLOBs through two cursors of one process, against a
// model; the table is checked against a physical scan at every checkpoint.
class RandomEditingTest : public EditingFixture, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int kOperations = 3000;
    static constexpr int kCheckEvery = 300;
    // Ids are unique, so the table never holds more than 300 rows, and random inserts soon meet
    // ids already taken.
    static constexpr std::int32_t kIdRange = 300;
    static constexpr std::int32_t kCodeRange = 500;
    static constexpr const char* kOrders[] = {"", "ByName", "ByCode"};

    bool InMemory() const override { return GetParam(); }

    // Both ends are included, so Random(0, 3) == 0 holds one time in four. low must not exceed
    // high.
    std::int32_t Random(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(rng_);
    }

    std::string RandomNote() {
        if (Random(0, 2) == 0) return {};
        return std::string(static_cast<std::size_t>(Random(1, 1500)),
                           static_cast<char>('a' + Random(0, 25)));
    }

    // Five stems and ten digits give only 50 names, so rows often share one. A repeated name is
    // never counted as a clash.
    std::string RandomName() {
        static const char* const names[] = {"anna", "bert", "\xC3\xA4rger", "cleo", "dora"};
        return names[Random(0, 4)] + std::to_string(Random(0, 9));
    }

    // Ids start at 1, so passing 0 as the exception leaves no row out, as an insert needs.
    bool CodeUsed(std::int32_t code, std::int32_t except) const {
        for (const auto& [id, item] : model_)
            if (id != except && item.code == code) return true;
        return false;
    }

    // Needs a non-empty model: with no rows the range would be 0 to -1. The main loop inserts
    // instead when the model is empty.
    std::int32_t AnyId() {
        auto at = model_.begin();
        std::advance(at, Random(0, static_cast<std::int32_t>(model_.size()) - 1));
        return at->first;
    }

    void InsertOne(TDataCursor& cursor) {
        const std::int32_t id = Random(1, kIdRange);
        ItemModel item{RandomName(), Random(0, 1000), Random(1, kCodeRange), RandomNote()};
        cursor.SetIndexName(kOrders[Random(0, 2)]);
        TBuffer record = Item(cursor, id, item.name, item.qty, item.code);
        if (!item.note.empty()) PutBlob(cursor, record, item.note);
        // Must be settled before the model changes. If id 7 is already in the model, the insert
        // has to fail even when its code is free.
        const bool clash = model_.contains(id) || CodeUsed(item.code, 0);
        const bool reposition = Random(0, 1) == 0;
        const int code = CodeOf([&] { cursor.InsertRecord(record.data(), reposition); });
        ASSERT_EQ(code, clash ? errDuplicateKey : 0) << "insert " << id;
        if (clash) {
            cursor.FreeBlobs(true);
            return;
        }
        model_[id] = item;
        if (reposition) ExpectRepositionedOn(cursor, id);
    }

    // A reposition stands on the new or changed record exactly as a search for it by its key
    // does: the same record, the same record number in the index order, the same neighbours.
    void ExpectRepositionedOn(TDataCursor& cursor, std::int32_t id) {
        TBuffer current(cursor.GetRecordSize());
        ASSERT_EQ(cursor.GetCurrentRecord(current.data(), false), 0);
        EXPECT_EQ(IntOf(cursor, current, kId), id);
        const std::int32_t recNo = cursor.GetRecNo();
        const std::int32_t number = cursor.CurrentRecordNumber();
        TBuffer bookmark(static_cast<std::size_t>(cursor.GetBookmarkSize()));
        cursor.GetBookmark(bookmark.data());
        // Returns the id one step away, -1 when there is no record on that side, or -2 when the id
        // is blank; real ids start at 1. Going back to the bookmark makes each call start from the
        // same record.
        const auto neighbour = [&](bool next) {
            TBuffer record(cursor.GetRecordSize());
            const int result = next ? cursor.Next(record.data()) : cursor.Prior(record.data());
            const std::int32_t found = result == 0 ? IntOf(cursor, record, kId).value_or(-2) : -1;
            cursor.GotoBookmark(bookmark.data(), false, false);
            return found;
        };
        // Only the first step leaves from the reposition itself; which one goes first is drawn.
        const bool nextFirst = Random(0, 1) == 0;
        const std::int32_t first = neighbour(nextFirst);
        const std::int32_t second = neighbour(!nextFirst);
        EXPECT_EQ(cursor.GetRecNo(), recNo) << "record " << id;
        EXPECT_EQ(cursor.CurrentRecordNumber(), number) << "record " << id;
        // The neighbours from a searched position, against those found before.
        EXPECT_EQ(neighbour(nextFirst), first) << "record " << id;
        EXPECT_EQ(neighbour(!nextFirst), second) << "record " << id;
    }

    void ModifyOne(TDataCursor& cursor) {
        const std::int32_t id = AnyId();
        std::optional<TBuffer> record = Find(cursor, id);
        ASSERT_TRUE(record) << "modify " << id;
        // Changed in any order, whose key the change may leave alone or move.
        cursor.SetIndexName(kOrders[Random(0, 2)]);
        // A copy, so a refused change leaves the model's row, its note included, as it was.
        ItemModel item = model_[id];
        const std::int32_t newId = Random(0, 3) == 0 ? Random(1, kIdRange) : id;
        if (Random(0, 3) == 0) item.code = Random(1, kCodeRange);
        item.qty = Random(0, 1000);
        item.name = RandomName();
        SetInt(cursor, *record, kId, newId);
        SetText(cursor, *record, kName, item.name);
        SetInt(cursor, *record, kQty, item.qty);
        SetInt(cursor, *record, kCode, item.code);
        ChangeNote(cursor, *record, item.note);
        // The row's own id is excepted from the code search. A row 12 that keeps code 40 is no
        // clash, but moving it to an existing id 30 is.
        const bool clash = (newId != id && model_.contains(newId)) || CodeUsed(item.code, id);
        const bool reposition = Random(0, 1) == 0;
        const int code = CodeOf([&] { cursor.ModifyRecord(record->data(), false, reposition); });
        ASSERT_EQ(code, clash ? errDuplicateKey : 0) << "modify " << id;
        cursor.FreeBlobs(true);
        if (clash) return;
        // Erasing comes first because newId is often equal to id; the other order would remove the
        // row just stored.
        model_.erase(id);
        model_[newId] = item;
        if (reposition) ExpectRepositionedOn(cursor, newId);
    }

    // Applies one random edit to the BLOB and the same edit to note, which is the caller's copy of
    // the row. Action 0 leaves the BLOB unopened; action 3 on an empty note falls through to
    // appending, as there is no byte to overwrite.
    void ChangeNote(TDataCursor& cursor, TBuffer& record, std::string& note) {
        const int action = Random(0, 4);
        if (action == 0) return;
        ASSERT_EQ(cursor.OpenBlob(kNote, record.data(), true, false, 2), 0);
        if (action == 1) {
            note = RandomNote();
            // Without cutting to zero first, a 200-byte note written over a 900-byte one would
            // keep the old bytes from 200 on.
            ASSERT_EQ(cursor.TruncateBlob(kNote, record.data(), false, 0), 0);
            ASSERT_EQ(cursor.WriteBlob(kNote, record.data(), false,
                                       static_cast<std::int32_t>(note.size()), note.data(), 0),
                      0);
        } else if (action == 2) {
            note.clear();
            ASSERT_EQ(cursor.TruncateBlob(kNote, record.data(), false, 0), 0);
        } else if (action == 3 && !note.empty()) {
            const std::int32_t at = Random(0, static_cast<std::int32_t>(note.size()) - 1);
            note[static_cast<std::size_t>(at)] = '#';
            ASSERT_EQ(cursor.WriteBlob(kNote, record.data(), false, 1, "#", at), 0);
        } else {
            // The old length is the write offset, so note grows only after the write: 10 bytes
            // plus 5 are written at offset 10 and give 15.
            const std::string more(static_cast<std::size_t>(Random(1, 700)), '+');
            ASSERT_EQ(cursor.WriteBlob(kNote, record.data(), false,
                                       static_cast<std::int32_t>(more.size()), more.data(),
                                       static_cast<std::int32_t>(note.size())),
                      0);
            note += more;
        }
    }

    void DeleteOne(TDataCursor& cursor) {
        const std::int32_t id = AnyId();
        const std::optional<TBuffer> record = Find(cursor, id);
        ASSERT_TRUE(record) << "delete " << id;
        cursor.DeleteRecord(record->data(), Random(0, 1) == 0);
        model_.erase(id);
    }

    // The map is ordered by id, so a walk in primary key order meets the rows in step with it. An
    // extra row stops the walk before the end iterator is read, and a missing last row shows in
    // the comparison after the loop.
    void CheckAgainstModel(TDataCursor& cursor) {
        ExpectConsistent(cursor);
        cursor.SetIndexNumber(kPrimaryIndex);
        cursor.First();
        TBuffer record(cursor.GetRecordSize());
        auto expected = model_.begin();
        while (cursor.Next(record.data()) == 0) {
            ASSERT_NE(expected, model_.end());
            EXPECT_EQ(IntOf(cursor, record, kId), expected->first);
            EXPECT_EQ(TextOf(cursor, record, kName), expected->second.name);
            EXPECT_EQ(IntOf(cursor, record, kQty), expected->second.qty);
            EXPECT_EQ(IntOf(cursor, record, kCode), expected->second.code);
            EXPECT_EQ(BlobOf(cursor, record), expected->second.note) << expected->first;
            ++expected;
        }
        EXPECT_EQ(expected, model_.end());
        EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(model_.size()));
    }

    // The fixed seed lets the same build repeat a failing sequence.
    std::mt19937 rng_{20261212};
    std::map<std::int32_t, ItemModel> model_;
};

TEST_P(RandomEditingTest, TableStaysConsistent) {
    tables_->Create("ITEMS", ItemsLayout());
    std::unique_ptr<TDataCursor> cursors[] = {Open("ITEMS"), Open("ITEMS")};
    for (int step = 1; step <= kOperations; ++step) {
        TDataCursor& cursor = *cursors[Random(0, 1)];
        // Half of the draws insert, three in ten modify and two in ten delete, so the table tends
        // to grow until clashes hold it back.
        const int kind = Random(0, 9);
        if (model_.empty() || kind < 5) {
            InsertOne(cursor);
        } else if (kind < 8) {
            ModifyOne(cursor);
        } else {
            DeleteOne(cursor);
        }
        // A failed ASSERT only leaves the helper it stands in, so the loop has to look for it
        // before the next step.
        if (HasFatalFailure()) return;
        if (step % kCheckEvery == 0) {
            CheckAgainstModel(*cursors[0]);
            CheckAgainstModel(*cursors[1]);
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, RandomEditingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InMemory" : "OnDisk"; });

// The same kind of run in a second process at the same time, on ids and codes of its own: the
// table's locks must keep both runs and the table whole.
class TwoProcessEditingTest : public EditingFixture {};

TEST_F(TwoProcessEditingTest, TableStaysConsistent) {
    constexpr int kSteps = 400;
    tables_->Create("ITEMS", ItemsLayout());
    tables_->Session().LockRetryCount = 100;
    tables_->Session().LockWaitTime = 2;
    // The argument array needs writable char pointers, so each value lives in a named string that
    // outlasts the spawn call.
    std::string program = KORALIND_EDITING_PEER;
    std::string folder = tables_->Folder();
    std::string table = "ITEMS";
    std::string seed = "77";
    std::string steps = std::to_string(kSteps);
    std::string base = "100000";
    char* arguments[] = {program.data(), folder.data(), table.data(), seed.data(),
                         steps.data(),   base.data(),   nullptr};
    pid_t peer = 0;
    // The peer starts before the local loop, so the two runs can overlap. posix_spawn returns the
    // error number itself, 0 on success.
    ASSERT_EQ(posix_spawn(&peer, program.c_str(), nullptr, nullptr, arguments, environ), 0);

    auto cursor = Open("ITEMS");
    workload::EditingWorkload work(*cursor, 5, 0);
    std::string fault;
    // A fault ends the loop but is reported only after waitpid, so the peer is still reaped.
    for (int step = 0; step < kSteps && fault.empty(); ++step) fault = work.Step();
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(fault.empty()) << fault;
    // The exit status is meaningful only if the peer ended normally rather than by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    cursor->Refresh();
    EXPECT_EQ(work.Verify(), "");
    // The peer's records are there beside this process's own.
    EXPECT_GT(cursor->GetRecordCount(), static_cast<std::int32_t>(work.RecordCount()));
    ExpectConsistent(*cursor);
}

}  // namespace
}  // namespace koralind::engine::editing_testing
