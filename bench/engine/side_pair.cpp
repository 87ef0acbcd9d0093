#include "side_pair.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "ostrel_item_store.h"
#include "sqlite_item_store.h"
#include "table_item_store.h"

namespace koralind::bench {
namespace {

struct TSideRun {
    TChecksum Answer;
    TChecksum Checked;
    double Seconds = 0;
};

// With KORALIND_BENCH_TRACE_MARKS set, each side's setup and timed work lie between two
// access() calls on paths that name the side and the phase and do not exist, so that a
// system-call trace of the program (strace -f) can be cut into the cases' own calls:
// bench/engine/count_system_calls.py.
void TraceMark(const TItemStore& store, const char* phase, const char* edge) {
    static const bool enabled = std::getenv("KORALIND_BENCH_TRACE_MARKS") != nullptr;
    if (!enabled) return;
    const std::string path =
        "/koralind-bench-mark/" + std::string(store.SideName()) + "/" + phase + "/" + edge;
    (void)access(path.c_str(), F_OK);
}

TSideRun RunSide(TItemStore& store, const TStoreSetup& setup, const TStoreWork& work,
                 const TStoreWork& check) {
    TraceMark(store, "setup", "begin");
    if (setup) setup(store);
    TraceMark(store, "setup", "end");
    TSideRun run;
    TraceMark(store, "work", "begin");
    const auto start = std::chrono::steady_clock::now();
    run.Answer = work(store);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TraceMark(store, "work", "end");
    if (check) run.Checked = check(store);
    return run;
}

bool SameAnswers(const TSideRun& a, const TSideRun& b) {
    return a.Answer == b.Answer && a.Checked == b.Checked;
}

std::string Describe(const TItemStore& side, const TSideRun& run, const TSideRun& sqlite) {
    return "answers differ: " + std::string(side.SideName()) + " " +
           std::to_string(run.Answer.Count) + " rows / " + std::to_string(run.Checked.Count) +
           " checked, sqlite " + std::to_string(sqlite.Answer.Count) + " rows / " +
           std::to_string(sqlite.Checked.Count) + " checked";
}

std::map<std::string, std::unique_ptr<TSidePair>>& AllSides() {
    static std::map<std::string, std::unique_ptr<TSidePair>> sides;
    return sides;
}

}  // namespace

TSidePair& SharedSides(const std::string& name) {
    std::unique_ptr<TSidePair>& sides = AllSides()[name];
    if (!sides) sides = std::make_unique<TSidePair>(name);
    return *sides;
}

void ReleaseSides() {
    AllSides().clear();
}

TSidePair::TSidePair(const std::string& name)
    : Ours(std::make_unique<TTableItemStore>(Folder.Sub(name + "-ours"))),
      Cursor(std::make_unique<TOstrelItemStore>(Folder.Sub(name + "-cursor"))),
      Sqlite(std::make_unique<TSqliteItemStore>(Folder.Sub(name + "-sqlite"))) {}

void CompareSides(benchmark::State& state, TSidePair& sides, const TStoreSetup& setup,
                  const TStoreWork& work, const TStoreWork& check) {
    double oursTotal = 0;
    double cursorTotal = 0;
    double sqliteTotal = 0;
    for (auto _ : state) {
        // A side that ran first would give the memory it grew back to the system and leave
        // the next side its kept buffers: each runs once before, so that none is timed on
        // memory it faults in anew.
        for (TItemStore* store : {sides.Ours.get(), sides.Cursor.get(), sides.Sqlite.get()}) {
            if (setup) setup(*store);
            work(*store);
        }
        const TSideRun ours = RunSide(*sides.Ours, setup, work, check);
        const TSideRun cursor = RunSide(*sides.Cursor, setup, work, check);
        const TSideRun sqlite = RunSide(*sides.Sqlite, setup, work, check);
        for (const auto& [side, run] :
             {std::pair{sides.Ours.get(), &ours}, std::pair{sides.Cursor.get(), &cursor}}) {
            if (!SameAnswers(*run, sqlite)) {
                state.SkipWithError(Describe(*side, *run, sqlite).c_str());
                return;
            }
        }
        oursTotal += ours.Seconds;
        cursorTotal += cursor.Seconds;
        sqliteTotal += sqlite.Seconds;
        state.SetIterationTime(ours.Seconds + cursor.Seconds + sqlite.Seconds);
        state.counters["rows"] = static_cast<double>(ours.Answer.Count);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTotal * 1000 / iterations;
    state.counters["cursor_ms"] = cursorTotal * 1000 / iterations;
    state.counters["sqlite_ms"] = sqliteTotal * 1000 / iterations;
    state.counters["ratio"] = sqliteTotal > 0 ? oursTotal / sqliteTotal : 0;
    state.counters["ours_per_cursor"] = cursorTotal > 0 ? oursTotal / cursorTotal : 0;
}

}  // namespace koralind::bench
