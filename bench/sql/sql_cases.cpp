// Each case runs the same SQL on both engines, checks that the answers agree and reports both
// times and their ratio (ours / SQLite, the better of three runs for the reading cases, one run
// for those that change data, which run last and in order).
//
// Our statements that change data commit every few thousand rows (the interval follows the
// target's record size), SQLite's once. So each changing case also runs on a third catalogue,
// in SQLite, as statements over slices of the rows each as large as our interval, each its own
// transaction: the same durable work, compared as "batched".

#include "sql_cases.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace koralind::bench::sql {
namespace {

// Declared ahead because Sides() builds these tables while the body stands with the chained joins
// below.
void BuildChainTables(TSqlSide& side);

// The folder is declared first and so destroyed last, after the engines that keep their files in
// it. The row count is read once, which holds the cases to the same size.
struct TSides {
    TScratchFolder folder;
    std::int32_t rows = ItemCount();
    std::unique_ptr<TSqlSide> ours;
    std::unique_ptr<TSqlSide> sqlite;
    std::unique_ptr<TSqlSide> sqliteBatched;
};

// Kept apart from Sides() so that ReleaseSides can empty the slot without building the catalogues
// first.
std::unique_ptr<TSides>& SidesSlot() {
    static std::unique_ptr<TSides> sides;
    return sides;
}

// Builds the three catalogues when a case first asks for them, before that case starts its own
// timing. Runs that select no case here load nothing.
TSides& Sides() {
    std::unique_ptr<TSides>& sides = SidesSlot();
    if (sides == nullptr) {
        sides = std::make_unique<TSides>();
        sides->ours = MakeOurSide(sides->folder.Sub("ours"));
        sides->sqlite = MakeSqliteSide(sides->folder.Sub("sqlite"));
        sides->sqliteBatched = MakeSqliteSide(sides->folder.Sub("sqlite-batched"));
        const std::vector<TCatalogueItem> items = MakeItems(sides->rows);
        // The same items go to each engine, or the answers could not be compared. The large table
        // is filled from items and so has to follow Load.
        for (TSqlSide* side :
             {sides->ours.get(), sides->sqlite.get(), sides->sqliteBatched.get()}) {
            side->Load(items);
            BuildLargeTable(*side, sides->rows);
            BuildChainTables(*side);
        }
    }
    return *sides;
}

double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A reading case: the text for a given row count.
using TSqlText = std::function<std::string(std::int32_t rows)>;

// Times the same text on both engines and keeps the shortest time of each. The time covers reading
// and hashing the whole answer, not just starting the query. A thrown error or a differing answer
// marks the case as failed, with no times reported.
void CompareSelect(benchmark::State& state, const TSqlText& text, int runs) {
    try {
        TSides& sides = Sides();
        const std::string sql = text(sides.rows);
        // Larger than any real time, so the first run replaces it.
        double ours = 1e300;
        double sqlite = 1e300;
        TChecksum ourSum;
        TChecksum sqliteSum;
        for (auto _ : state) {
            // The engines take turns within each run, so that a slow spell of the machine is less
            // likely to fall on one of them alone. The checksums compared below are those of the
            // last run.
            for (int run = 0; run < runs; ++run) {
                ours = std::min(ours, Milliseconds([&] { ourSum = sides.ours->Select(sql); }));
                sqlite =
                    std::min(sqlite, Milliseconds([&] { sqliteSum = sides.sqlite->Select(sql); }));
            }
        }
        if (!(ourSum == sqliteSum)) {
            state.SkipWithError(("answers differ: " + std::to_string(ourSum.Rows()) + " rows vs " +
                                 std::to_string(sqliteSum.Rows()))
                                    .c_str());
            return;
        }
        state.counters["ours_ms"] = ours;
        state.counters["sqlite_ms"] = sqlite;
        state.counters["ratio"] = ours / sqlite;
        state.counters["rows"] = static_cast<double>(ourSum.Rows());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// The same change as statements over slices of the rows, each `interval` rows large.
using TSlicedSql =
    std::function<std::vector<std::string>(std::int32_t rows, std::int32_t interval)>;

// The statements that run text(low, high) over the ids from (first, last], slice by slice.
std::vector<std::string> KeySlices(
    std::int32_t first, std::int32_t last, std::int32_t interval,
    const std::function<std::string(std::int32_t, std::int32_t)>& text) {
    std::vector<std::string> slices;
    // An interval below 1 would keep low from advancing and the loop from ending.
    interval = std::max(interval, 1);
    // Each slice leaves out its low end and includes its high end. KeySlices(0, 10, 4) gives (0,
    // 4], (4, 8] and (8, 10], the last one cut short by min; when first is not below last there
    // are no slices.
    for (std::int32_t low = first; low < last; low += interval)
        slices.push_back(text(low, std::min(last, low + interval)));
    return slices;
}

// One changing case. The statements of sliced together must touch the same rows as change does,
// since the summed row counts and the resulting tables are compared. The target names the table
// whose record size decides the slice length.
struct TChangeCase {
    TSqlText prepare;  // may be empty
    TSqlText change;
    TSlicedSql sliced;
    TSqlText check;  // a SELECT over what the change did, as the answer
    std::string target;
};

// Runs a change whole on our engine and on SQLite, and in slices on the third catalogue. There is
// no repetition as for the reading cases, because a second run would meet data already changed.
void CompareChange(benchmark::State& state, const TChangeCase& change) {
    try {
        TSides& sides = Sides();
        const std::string setup = change.prepare ? change.prepare(sides.rows) : std::string();
        const std::string sql = change.change(sides.rows);
        double ours = 0;
        double sqlite = 0;
        double batched = 0;
        std::int64_t ourRows = 0;
        std::int64_t sqliteRows = 0;
        std::int64_t batchedRows = 0;
        for (auto _ : state) {
            // The setup runs on all three catalogues and stays outside the measured times.
            if (!setup.empty()) {
                for (TSqlSide* side :
                     {sides.ours.get(), sides.sqlite.get(), sides.sqliteBatched.get()})
                    side->Exec(setup);
            }
            // Has to follow the setup: RowsPerCommit opens the target, and for InsertSelect that
            // is the table the setup has just created. The slice texts are also built before the
            // clock starts.
            const std::vector<std::string> slices =
                change.sliced(sides.rows, sides.ours->RowsPerCommit(change.target));
            ours = Milliseconds([&] { ourRows = sides.ours->Exec(sql); });
            sqlite = Milliseconds([&] { sqliteRows = sides.sqlite->Exec(sql); });
            batched = Milliseconds([&] {
                for (const std::string& slice : slices)
                    batchedRows += sides.sqliteBatched->Exec(slice);
            });
        }
        const std::string checkSql = change.check(sides.rows);
        const TChecksum ourSum = sides.ours->Select(checkSql);
        // Equal row counts alone would not show wrong values, so the check query also compares
        // what the tables hold afterwards on the three catalogues.
        if (ourRows != sqliteRows || ourRows != batchedRows ||
            !(ourSum == sides.sqlite->Select(checkSql)) ||
            !(ourSum == sides.sqliteBatched->Select(checkSql))) {
            state.SkipWithError(("changes differ: " + std::to_string(ourRows) + " rows vs " +
                                 std::to_string(sqliteRows) + " and " +
                                 std::to_string(batchedRows) + " batched")
                                    .c_str());
            return;
        }
        state.counters["ours_ms"] = ours;
        state.counters["sqlite_ms"] = sqlite;
        state.counters["ratio"] = ours / sqlite;
        // This counter and ratio_batched are looked up by name by the table reporter that
        // bench_main.cpp sets up; renaming one means changing both places.
        state.counters["sqlite_batched_ms"] = batched;
        state.counters["ratio_batched"] = ours / batched;
        state.counters["rows"] = static_cast<double>(ourRows);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// A run under a profiler may repeat each reading case (KORALIND_BENCH_RUNS), so that its own
// work outweighs the loading of the catalogue.
int RunsOf(int runs) {
    // A positive number replaces the count of every reading case, also of one registered with a
    // single run; other text leaves the given count.
    if (const char* text = std::getenv("KORALIND_BENCH_RUNS")) {
        const long count = std::strtol(text, nullptr, 10);
        if (count > 0) return static_cast<int>(count);
    }
    return runs;
}

// The tables of the chained joins: ch1 ... ch40, each (a, b) with the ten rows a = 1 ... 10 and
// b a permutation of them.
constexpr int kChainTables = 40;

void BuildChainTables(TSqlSide& side) {
    side.Exec("CREATE TABLE chain_rows (a INTEGER, b INTEGER)");
    // b = 3a mod 10 + 1 turns 1, 2, 3 into 4, 7, 10 and so on. As 3 and 10 share no factor, each
    // of 1 to 10 comes up once, so a join step from b to the next a finds exactly one row and the
    // chain neither grows nor dies out.
    for (int a = 1; a <= 10; ++a) {
        side.Exec("INSERT INTO chain_rows (a, b) VALUES (" + std::to_string(a) + ", " +
                  std::to_string((a * 3) % 10 + 1) + ")");
    }
    for (int table = 1; table <= kChainTables; ++table) {
        const std::string name = "ch" + std::to_string(table);
        side.Exec("CREATE TABLE " + name + " (a INTEGER, b INTEGER)");
        side.Exec("INSERT INTO " + name + " (a, b) SELECT a, b FROM chain_rows");
    }
}

// A join of ch1 ... chN chained by ch<i>.b = ch<i+1>.a, with ch<N/2+1>.a = 7: one row. The
// tables and the equalities are written in a shuffled order, each equality either way round,
// as a generated query would write them.
std::string ChainedJoin(int tables) {
    // Seeding with the table count makes the shuffles repeat, so a case keeps its text from run to
    // run of the same build.
    std::mt19937 random(static_cast<std::uint32_t>(tables));
    std::vector<int> order(static_cast<std::size_t>(tables));
    for (int i = 0; i < tables; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), random);
    const auto name = [](int table) { return "ch" + std::to_string(table); };
    std::string sql = "SELECT ch1.a, " + name(tables) + ".b FROM ";
    for (std::size_t i = 0; i < order.size(); ++i) sql += (i == 0 ? "" : ", ") + name(order[i]);
    std::vector<std::string> conditions;
    for (int table = 1; table < tables; ++table) {
        const std::string owner = name(table) + ".b";
        const std::string next = name(table + 1) + ".a";
        conditions.push_back(random() % 2 == 0 ? owner + " = " + next : next + " = " + owner);
    }
    // Fixes one row in the middle of the chain, from which the equalities lead to both ends. With
    // two tables, ch2.a = 7 needs ch1.b = 7, which is the row a = 2, and ch2.b is 2 there, so the
    // answer is (2, 2).
    conditions.push_back(name(tables / 2 + 1) + ".a = 7");
    std::shuffle(conditions.begin(), conditions.end(), random);
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    return sql;
}

std::string Fixed(const char* sql) {
    return sql;
}

// The library runs the body once; repeating is left to the runs inside CompareSelect, which keeps
// the best time instead of a mean. The text is captured by value because the case runs long after
// this call has returned.
void RegisterSelect(const char* name, TSqlText text, int runs = 3) {
    benchmark::RegisterBenchmark(
        name, [text, runs](benchmark::State& state) { CompareSelect(state, text, RunsOf(runs)); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// The single iteration is required here: a second one would create the copy table again or apply
// the update twice.
void RegisterChange(const char* name, TChangeCase change) {
    benchmark::RegisterBenchmark(
        name, [change](benchmark::State& state) { CompareChange(state, change); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// Registers the cases during static initialisation, before main runs them in this order. The
// reading cases come first because the changes below alter items for whatever follows.
const bool kRegistered = [] {
    // A child started to measure memory registers just its probes.
    if (IsMemoryProbe()) return false;
    // Wraps a constant text as one that ignores the row count. It keeps the bare pointer, which is
    // sound for string literals since they live as long as the program.
    const auto fixed = [](const char* sql) { return [sql](std::int32_t) { return Fixed(sql); }; };
    RegisterSelect("Join2WithFilter",
                   fixed("SELECT i.id, m.name FROM items i, makers m WHERE i.maker = m.id AND "
                         "i.year >= 2000"));
    RegisterSelect("LeftJoin3",
                   fixed("SELECT i.id, m.name, r.name FROM items i LEFT OUTER JOIN makers m ON "
                         "i.maker = m.id LEFT OUTER JOIN regions r ON m.region = r.id WHERE "
                         "i.year < 1870"));
    RegisterSelect("GroupByCountry",
                   fixed("SELECT country, COUNT(*), SUM(value), AVG(value) FROM items GROUP BY "
                         "country"));
    RegisterSelect("GroupByTitle", fixed("SELECT title, COUNT(*) FROM items GROUP BY title"));
    RegisterSelect("OrderByUnindexed", fixed("SELECT id, value FROM items ORDER BY value"));
    RegisterSelect("OrderByUnindexed10x", fixed("SELECT id, value FROM big ORDER BY value"), 1);
    RegisterSelect("Distinct", fixed("SELECT DISTINCT country, year FROM items"));
    RegisterSelect("InSubSelect", fixed("SELECT id FROM items WHERE maker IN (SELECT id FROM "
                                        "makers WHERE region = 3)"));
    RegisterSelect("LikeSearchTitle",
                   fixed("SELECT id, title FROM items WHERE LOWER(title) LIKE '%ab%'"));
    RegisterSelect("CountAll", fixed("SELECT COUNT(*) FROM items"));
    for (const char* name : {"ChainedJoin/2", "ChainedJoin/5", "ChainedJoin/10", "ChainedJoin/20",
                             "ChainedJoin/30", "ChainedJoin/40"}) {
        // The table count is read from the name after the slash, so a new size needs only a new
        // name, up to kChainTables.
        const int tables = std::atoi(std::strchr(name, '/') + 1);
        RegisterSelect(name, [tables](std::int32_t) { return ChainedJoin(tables); });
    }
    // Matches the slices of KeySlices: low is left out and high included, so neighbouring slices
    // share a bound but no row.
    const auto idRange = [](std::int32_t low, std::int32_t high) {
        return "id > " + std::to_string(low) + " AND id <= " + std::to_string(high);
    };
    RegisterChange(
        "InsertSelect",
        {fixed("CREATE TABLE copy (id INTEGER, title CHAR(40), value FLOAT)"),
         fixed("INSERT INTO copy (id, title, value) SELECT id, title, value FROM items"),
         [=](std::int32_t rows, std::int32_t interval) {
             return KeySlices(0, rows, interval, [&](std::int32_t low, std::int32_t high) {
                 return "INSERT INTO copy (id, title, value) SELECT id, title, value FROM items "
                        "WHERE " +
                        idRange(low, high);
             });
         },
         fixed("SELECT COUNT(*), MIN(id), MAX(id), SUM(value) FROM copy"), "copy"});
    // The null prepare becomes an empty function, which CompareChange takes as no setup. With
    // 100,000 rows the change covers ids 1 to 10,000, and the slices cover the same range.
    RegisterChange(
        "UpdateTenthByKey",
        {nullptr,
         [](std::int32_t rows) {
             return "UPDATE items SET value = value + 1 WHERE id > 0 AND id <= " +
                    std::to_string(rows / 10);
         },
         [=](std::int32_t rows, std::int32_t interval) {
             return KeySlices(0, rows / 10, interval, [&](std::int32_t low, std::int32_t high) {
                 return "UPDATE items SET value = value + 1 WHERE " + idRange(low, high);
             });
         },
         fixed("SELECT COUNT(*), SUM(value) FROM items"), "items"});
    // Removes the last tenth, ids 90,001 to 100,000 of 100,000. The whole statement needs no upper
    // bound, as the ids end at the row count.
    RegisterChange("DeleteKeyRange",
                   {nullptr,
                    [](std::int32_t rows) {
                        return "DELETE FROM items WHERE id > " + std::to_string(rows - rows / 10);
                    },
                    [=](std::int32_t rows, std::int32_t interval) {
                        return KeySlices(rows - rows / 10, rows, interval,
                                         [&](std::int32_t low, std::int32_t high) {
                                             return "DELETE FROM items WHERE " + idRange(low, high);
                                         });
                    },
                    fixed("SELECT COUNT(*), MIN(id), MAX(id), SUM(value) FROM items"), "items"});
    return true;
}();

}  // namespace

// Needs items already loaded. Each copy shifts the ids by a whole catalogue, with 100,000 rows to
// 1 to 100,000, then 100,001 to 200,000 and so on, which keeps the primary key unique while the
// values repeat.
void BuildLargeTable(TSqlSide& side, std::int32_t rows) {
    side.Exec("CREATE TABLE big (id INTEGER, value FLOAT, PRIMARY KEY (id))");
    for (int copy = 0; copy < kLargeFactor; ++copy) {
        side.Exec("INSERT INTO big (id, value) SELECT id + " + std::to_string(copy * rows) +
                  ", value FROM items");
    }
}

// Destroys the engines and then their folder, and does nothing if no case built them. It must run
// before FreeSessions, since our side's database was made on a session; a later call of Sides()
// would build the catalogues anew.
void ReleaseSides() {
    SidesSlot().reset();
}

}  // namespace koralind::bench::sql
