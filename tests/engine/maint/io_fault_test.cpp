// Input/output faults under real tables: a small workload of transactions (inserts, updates,
// deletes, BLOBs), an index added and a change outside any transaction runs once for every read,
// write, flush and deletion it makes, failing that one operation, whether it belongs to a table
// file or to a rollback journal. Each time the failing call must raise an engine error, the table
// must open afterwards without a repair, every change whose commit returned before the fault must
// be there as committed, and the interrupted step must have left all of its changes or none. A
// commit over two tables is failed the same way at every operation: both tables keep it, or
// neither does.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "tests/engine/cursor/editing_fixture.h"
#include "tests/engine/io/faulty_file.h"

namespace koralind::engine::editing_testing {
namespace {

constexpr char kFaultTable[] = "items";
constexpr char kOtherTable[] = "stock";
constexpr std::uint16_t kNoteBlockSize = 512;

struct Row {
    std::string name;
    std::int32_t qty = 0;
    std::int32_t code = 0;
    std::string note;
    bool operator==(const Row&) const = default;
};
using Rows = std::map<std::int32_t, Row>;

Row MakeRow(std::int32_t id, std::string note) {
    return Row{"n" + std::to_string(id), id, id * 10, std::move(note)};
}

// Notes of several BLOB blocks for odd ids, a short one for even ids.
std::string NoteFor(std::int32_t id) {
    if (id % 2 == 0) return "note" + std::to_string(id);
    return std::string(3 * kNoteBlockSize - 100, static_cast<char>('a' + id));
}

// What a step left behind when the fault stopped it: none of its changes, some of them (a
// record may then be torn, say written without its BLOB), or all.
enum class Outcome { Nothing, Part, Torn, All };

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Nothing:
            return "nothing";
        case Outcome::Part:
            return "part";
        case Outcome::Torn:
            return "part, a record torn";
        case Outcome::All:
            return "all";
    }
    return "?";
}

// What a failure struck: a table file's operation or one of a journal's.
std::string StruckKind(const test::FaultPlan& plan) {
    const bool journal = plan.firedFile.find("journal") != std::string::npos;
    const char* operation = "read";
    switch (plan.firedOperation) {
        case test::FileOperation::Read:
            break;
        case test::FileOperation::Write:
            operation = "write";
            break;
        case test::FileOperation::Flush:
            operation = "sync";
            break;
        case test::FileOperation::Delete:
            operation = "deletion";
            break;
    }
    return std::string(journal ? "journal " : "table ") + operation;
}

// The parameter: the fault persists (every operation from the n-th on fails) or is transient.
class IoFaultTest : public EditingFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {}

    // The workload's state: the rows as of the last commit that returned, and the rows the
    // step under way makes.
    struct Progress {
        Rows committed;
        Rows next;
        int step = 0;
        std::string stepName;
    };

    void Begin(Progress& progress, const char* name, const std::function<void(Rows&)>& change) {
        ++progress.step;
        progress.stepName = name;
        progress.next = progress.committed;
        change(progress.next);
    }

    static void Done(Progress& progress) { progress.committed = progress.next; }

    void Insert(TDataCursor& cursor, std::int32_t id, const Row& row) {
        TBuffer record = Item(cursor, id, row.name, row.qty, row.code);
        if (!row.note.empty()) PutBlob(cursor, record, row.note);
        cursor.InsertRecord(record.data(), false);
    }

    void Modify(TDataCursor& cursor, std::int32_t id, const Row& row) {
        std::optional<TBuffer> record = Find(cursor, id);
        ASSERT_TRUE(record);
        SetText(cursor, *record, kName, row.name);
        SetInt(cursor, *record, kQty, row.qty);
        PutBlob(cursor, *record, row.note);
        cursor.ModifyRecord(record->data(), false, false);
    }

    void Delete(TDataCursor& cursor, std::int32_t id) {
        std::optional<TBuffer> record = Find(cursor, id);
        ASSERT_TRUE(record);
        cursor.DeleteRecord(record->data(), false);
    }

    void Transaction(Progress& progress, const char* name, const std::function<void(Rows&)>& change,
                     const std::function<void(TDataCursor&)>& work) {
        Begin(progress, name, change);
        auto cursor = Open(kFaultTable);
        tables_->Directory().StartTransaction();
        work(*cursor);
        tables_->Directory().Commit(true);
        Done(progress);
    }

    void Workload(Progress& progress) {
        Transaction(
            progress, "insert",
            [](Rows& rows) {
                for (std::int32_t id = 1; id <= 6; ++id) rows[id] = MakeRow(id, NoteFor(id));
            },
            [&](TDataCursor& cursor) {
                for (std::int32_t id = 1; id <= 6; ++id) Insert(cursor, id, progress.next[id]);
            });
        Transaction(
            progress, "update and delete",
            [](Rows& rows) {
                rows[2].qty = 200;
                rows[2].note = std::string(2 * kNoteBlockSize, 'u');
                rows[3].name = "three";
                rows.erase(4);
                rows.erase(5);
            },
            [&](TDataCursor& cursor) {
                Modify(cursor, 2, progress.next[2]);
                Modify(cursor, 3, progress.next[3]);
                Delete(cursor, 4);
                Delete(cursor, 5);
            });
        {
            Begin(progress, "add index", [](Rows&) {});
            auto cursor = Open(kFaultTable, true);
            TIndexDefinition definition;
            definition.Name = "ByQty";
            definition.FieldNumbers = {kQty};
            cursor->AddIndex(definition);
            Done(progress);
        }
        Transaction(
            progress, "insert, update and delete",
            [](Rows& rows) {
                rows[7] = MakeRow(7, NoteFor(7));
                rows[8] = MakeRow(8, NoteFor(8));
                rows[1].note = "short";
                rows.erase(6);
            },
            [&](TDataCursor& cursor) {
                Insert(cursor, 7, progress.next[7]);
                Insert(cursor, 8, progress.next[8]);
                Modify(cursor, 1, progress.next[1]);
                Delete(cursor, 6);
            });
        {
            Begin(progress, "insert outside a transaction",
                  [](Rows& rows) { rows[9] = MakeRow(9, NoteFor(9)); });
            auto cursor = Open(kFaultTable);
            Insert(*cursor, 9, progress.next[9]);
            cursor.reset();
            Done(progress);
        }
    }

    std::unique_ptr<TDataCursor> Open(const std::string& name, bool exclusive = false) {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(name);
        cursor->SetInMemory(tables_->InMemory());
        cursor->SetExclusive(exclusive);
        cursor->Open();
        return cursor;
    }

    Rows ReadRows(TDataCursor& cursor) {
        Rows rows;
        cursor.SetIndexNumber(kPrimaryIndex);
        cursor.First();
        TBuffer record(cursor.GetRecordSize());
        while (cursor.Next(record.data()) == 0) {
            Row row;
            row.name = TextOf(cursor, record, kName).value_or("");
            row.qty = IntOf(cursor, record, kQty).value_or(0);
            row.code = IntOf(cursor, record, kCode).value_or(0);
            row.note = BlobOf(cursor, record);
            rows[IntOf(cursor, record, kId).value_or(0)] = row;
        }
        return rows;
    }

    // Opens the table, running the repair first when it does not open or is not consistent.
    // Empty when even the repair cannot bring it back.
    std::optional<Rows> Recover(bool& repaired, const char* table = kFaultTable) {
        repaired = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                auto cursor = Open(table);
                if (CheckTableConsistency(*cursor).empty()) return ReadRows(*cursor);
            } catch (const EOSTRELEngineError&) {
            }
            if (attempt == 1) break;
            repaired = true;
            const int code = CodeOf([&] {
                TDataCursor cursor(tables_->Directory());
                cursor.SetTableName(table);
                cursor.SetExclusive(true);
                cursor.RepairTable(false, false);
            });
            if (code != 0) return std::nullopt;
        }
        return std::nullopt;
    }

    static Outcome Compare(const Progress& progress, const Rows& found, std::string& fault) {
        bool sawOld = false;
        bool sawNew = false;
        bool torn = false;
        std::map<std::int32_t, bool> ids;
        for (const Rows* rows : {&progress.committed, &progress.next, &found}) {
            for (const auto& [id, row] : *rows) ids[id] = true;
        }
        for (const auto& [id, unused] : ids) {
            const auto pick = [id = id](const Rows& rows) -> std::optional<Row> {
                const auto it = rows.find(id);
                return it == rows.end() ? std::nullopt : std::optional<Row>(it->second);
            };
            const std::optional<Row> old = pick(progress.committed);
            const std::optional<Row> made = pick(progress.next);
            const std::optional<Row> seen = pick(found);
            // A record the interrupted step changed may be torn: that is part of the step (which
            // the test refuses, write-backs being all-or-nothing). Any other record must be as
            // committed.
            if (old != made && seen != old && seen != made) {
                torn = true;
                continue;
            }
            if (seen != old && seen != made) {
                const auto show = [](const std::optional<Row>& row) {
                    if (!row) return std::string("(none)");
                    return row->name + "/" + std::to_string(row->qty) + "/" +
                           std::to_string(row->code) + "/note of " +
                           std::to_string(row->note.size()) + " bytes";
                };
                fault = "record " + std::to_string(id) + " is " + show(seen) + ", committed " +
                        show(old);
                return Outcome::Part;
            }
            if (old == made) continue;
            if (seen == old) sawOld = true;
            if (seen == made) sawNew = true;
        }
        if (torn) return Outcome::Torn;
        if (sawOld && sawNew) return Outcome::Part;
        return sawNew ? Outcome::All : Outcome::Nothing;
    }

    // Fresh tables in a folder of their own whose files follow the plan.
    void CreateTables() {
        tables_.reset();
        tables_ = std::make_unique<CursorTables>(false);
        TableLayout layout = ItemsLayout();
        tables_->Create(kFaultTable, layout);
        tables_->Create(kOtherTable, layout);
    }

    // After a failure: the transaction rolled back once the device is back, as a caller would.
    void RollBackAfterFault(test::FaultPlan& plan) {
        // A rollback reads the headers again: on a device that stays away it may fail too, but
        // with an error, and once the device is back it must work.
        if (tables_->Directory().InTransaction()) {
            const int rollback = CodeOf([&] { tables_->Directory().Rollback(); });
            if (!plan.persistent) {
                EXPECT_EQ(rollback, 0);
            }
        }
        plan.failAt = 0;
        if (tables_->Directory().InTransaction()) {
            EXPECT_EQ(CodeOf([&] { tables_->Directory().Rollback(); }), 0);
        }
    }

    // Two tables changed in each transaction, committed as one.
    struct TwoTables {
        Progress items;
        Progress stock;
    };

    void TwoTableTransaction(TwoTables& progress, const char* name,
                             const std::function<void(Rows& items, Rows& stock)>& change,
                             const std::function<void(TDataCursor&, TDataCursor&)>& work) {
        Begin(progress.items, name, [](Rows&) {});
        Begin(progress.stock, name, [](Rows&) {});
        change(progress.items.next, progress.stock.next);
        auto items = Open(kFaultTable);
        auto stock = Open(kOtherTable);
        tables_->Directory().StartTransaction();
        work(*items, *stock);
        tables_->Directory().Commit(true);
        Done(progress.items);
        Done(progress.stock);
    }

    void TwoTableWorkload(TwoTables& progress) {
        TwoTableTransaction(
            progress, "insert into both",
            [](Rows& items, Rows& stock) {
                for (std::int32_t id = 1; id <= 3; ++id) {
                    items[id] = MakeRow(id, NoteFor(id));
                    stock[id] = MakeRow(id, NoteFor(id + 1));
                }
            },
            [&](TDataCursor& items, TDataCursor& stock) {
                for (std::int32_t id = 1; id <= 3; ++id) {
                    Insert(items, id, progress.items.next[id]);
                    Insert(stock, id, progress.stock.next[id]);
                }
            });
        TwoTableTransaction(
            progress, "update one, delete from the other",
            [](Rows& items, Rows& stock) {
                items[1].qty = 100;
                items[1].note = std::string(2 * kNoteBlockSize, 'm');
                stock.erase(2);
            },
            [&](TDataCursor& items, TDataCursor& stock) {
                Modify(items, 1, progress.items.next[1]);
                Delete(stock, 2);
            });
    }
};

TEST_P(IoFaultTest, EveryFailedReadWriteOrFlushRaisesAndLeavesCommittedWorkIntact) {
    auto plan = std::make_shared<test::FaultPlan>();
    plan->persistent = GetParam();
    test::FaultyFiles faulty(plan);

    // A run without a fault counts the operations and gives the final rows.
    CreateTables();
    plan->count = 0;
    Progress clean;
    Workload(clean);
    const std::int64_t operations = plan->count;
    ASSERT_GT(operations, 0);
    {
        bool repaired = false;
        const std::optional<Rows> rows = Recover(repaired);
        ASSERT_TRUE(rows);
        EXPECT_FALSE(repaired);
        EXPECT_EQ(*rows, clean.committed);
    }

    std::map<std::string, std::map<std::string, int>> outcomes;  // step -> outcome -> count
    std::set<std::string> struck;
    int repairs = 0;
    for (std::int64_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n));
        CreateTables();
        plan->count = 0;
        plan->failAt = n;
        plan->fired = false;
        Progress progress;
        int code = 0;
        std::string message;
        try {
            Workload(progress);
        } catch (const EOSTRELEngineError& error) {
            code = error.ErrorCode();
            message = error.what();
        }
        ASSERT_TRUE(plan->fired);
        struck.insert(StruckKind(*plan));
        EXPECT_TRUE(code == errReadFailed || code == errWriteFailed)
            << "step " << progress.stepName << " gave " << code << " " << message;
        EXPECT_FALSE(message.empty());
        if (code == 0) continue;
        RollBackAfterFault(*plan);

        bool repaired = false;
        const std::optional<Rows> rows = Recover(repaired);
        ASSERT_TRUE(rows) << "step " << progress.stepName << ": the table cannot be recovered";
        repairs += repaired ? 1 : 0;
        std::string fault;
        const Outcome outcome = Compare(progress, *rows, fault);
        EXPECT_TRUE(fault.empty()) << "step " << progress.stepName << ": " << fault;
        // Every write-back is all-or-nothing, and its commit point comes last: the table opens
        // as it was before the step that raised, never in between nor after it (a failure
        // reported for work that stayed), and needs no repair.
        EXPECT_EQ(outcome, Outcome::Nothing)
            << "step " << progress.stepName << " raised and left " << OutcomeName(outcome);
        EXPECT_FALSE(repaired) << "step " << progress.stepName << " needed a repair";
        ++outcomes[std::to_string(progress.step) + " " + progress.stepName]
                  [std::string(OutcomeName(outcome)) + (repaired ? " (repaired)" : "")];
    }

    // The journal's own operations were among those failed, or the test proved nothing of them.
    // (A journal is read only to roll back, after a failure: a persistent one fails that too.)
    for (const char* kind : {"journal write", "journal sync", "journal deletion"})
        EXPECT_TRUE(struck.count(kind) != 0) << "no failure struck a " << kind;

    std::ostringstream summary;
    summary << operations << " operations failed in turn, " << repairs << " repairs;";
    for (const auto& [step, counts] : outcomes) {
        summary << " [" << step << ":";
        for (const auto& [outcome, count] : counts) summary << " " << outcome << " " << count;
        summary << "]";
    }
    RecordProperty("outcomes", summary.str());
    std::cout << summary.str() << "\n";
}

// A commit over two tables writes both back before its one commit point, the removal of the
// super-journal: failed anywhere, before or after that point, it leaves both tables as they were
// or both as committed.
TEST_P(IoFaultTest, ACommitOverTwoTablesFailedAnywhereLeavesBothOrNeither) {
    auto plan = std::make_shared<test::FaultPlan>();
    plan->persistent = GetParam();
    test::FaultyFiles faulty(plan);

    CreateTables();
    plan->count = 0;
    TwoTables clean;
    TwoTableWorkload(clean);
    const std::int64_t operations = plan->count;
    ASSERT_GT(operations, 0);

    std::set<std::string> struck;
    for (std::int64_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n));
        CreateTables();
        plan->count = 0;
        plan->failAt = n;
        plan->fired = false;
        TwoTables progress;
        int code = 0;
        try {
            TwoTableWorkload(progress);
        } catch (const EOSTRELEngineError& error) {
            code = error.ErrorCode();
        }
        ASSERT_TRUE(plan->fired);
        const std::string kind = StruckKind(*plan);
        struck.insert(kind);
        if (code == 0) {
            // Only past the commit point may a failure go unreported: a table journal left
            // behind then names a super-journal that is gone, and is dropped unread.
            EXPECT_EQ(kind, "journal deletion");
            plan->failAt = 0;
        } else {
            EXPECT_TRUE(code == errReadFailed || code == errWriteFailed) << "gave " << code;
            RollBackAfterFault(*plan);
        }

        const std::string step = progress.items.stepName;
        std::array<Outcome, 2> seen{};
        const std::array<std::pair<const char*, const Progress*>, 2> tables = {
            std::pair{kFaultTable, &progress.items}, std::pair{kOtherTable, &progress.stock}};
        for (std::size_t t = 0; t < tables.size(); ++t) {
            bool repaired = false;
            const std::optional<Rows> rows = Recover(repaired, tables[t].first);
            ASSERT_TRUE(rows) << step << ": " << tables[t].first << " cannot be recovered";
            EXPECT_FALSE(repaired) << step << ": " << tables[t].first << " needed a repair";
            std::string fault;
            seen[t] = Compare(*tables[t].second, *rows, fault);
            EXPECT_TRUE(fault.empty()) << step << ": " << tables[t].first << ": " << fault;
        }
        // Both tables as before the commit that raised, or both as committed by the one that
        // returned (its progress then counts it committed already).
        EXPECT_EQ(seen[0], Outcome::Nothing)
            << step << ": " << kFaultTable << " left " << OutcomeName(seen[0]) << ", "
            << kOtherTable << " " << OutcomeName(seen[1]);
        EXPECT_EQ(seen[1], Outcome::Nothing)
            << step << ": " << kFaultTable << " left " << OutcomeName(seen[0]) << ", "
            << kOtherTable << " " << OutcomeName(seen[1]);
    }
    for (const char* kind : {"journal write", "journal sync", "journal deletion"})
        EXPECT_TRUE(struck.count(kind) != 0) << "no failure struck a " << kind;
}

INSTANTIATE_TEST_SUITE_P(Faults, IoFaultTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Persistent" : "Transient";
                         });

}  // namespace
}  // namespace koralind::engine::editing_testing
