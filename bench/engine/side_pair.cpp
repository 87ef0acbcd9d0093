#include "side_pair.h"

#include <chrono>
#include <string>

#include "ostrel_item_store.h"
#include "sqlite_item_store.h"

namespace koralind::bench {
namespace {

struct TSideRun {
    TChecksum Answer;
    TChecksum Checked;
    double Seconds = 0;
};

TSideRun RunSide(TItemStore& store, const TStoreSetup& setup, const TStoreWork& work,
                 const TStoreWork& check) {
    if (setup) setup(store);
    TSideRun run;
    const auto start = std::chrono::steady_clock::now();
    run.Answer = work(store);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (check) run.Checked = check(store);
    return run;
}

std::string Describe(const TSideRun& ours, const TSideRun& sqlite) {
    return "answers differ: ours " + std::to_string(ours.Answer.Count) + " rows / " +
           std::to_string(ours.Checked.Count) + " checked, sqlite " +
           std::to_string(sqlite.Answer.Count) + " rows / " +
           std::to_string(sqlite.Checked.Count) + " checked";
}

}  // namespace

TSidePair::TSidePair(const std::string& name)
    : Ours(std::make_unique<TOstrelItemStore>(Folder.Sub(name + "-ours"))),
      Sqlite(std::make_unique<TSqliteItemStore>(Folder.Sub(name + "-sqlite"))) {}

void CompareSides(benchmark::State& state, TSidePair& sides, const TStoreSetup& setup,
                  const TStoreWork& work, const TStoreWork& check) {
    double oursTotal = 0;
    double sqliteTotal = 0;
    for (auto _ : state) {
        const TSideRun ours = RunSide(*sides.Ours, setup, work, check);
        const TSideRun sqlite = RunSide(*sides.Sqlite, setup, work, check);
        if (!(ours.Answer == sqlite.Answer) || !(ours.Checked == sqlite.Checked)) {
            state.SkipWithError(Describe(ours, sqlite).c_str());
            return;
        }
        oursTotal += ours.Seconds;
        sqliteTotal += sqlite.Seconds;
        state.SetIterationTime(ours.Seconds + sqlite.Seconds);
        state.counters["rows"] = static_cast<double>(ours.Answer.Count);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTotal * 1000 / iterations;
    state.counters["sqlite_ms"] = sqliteTotal * 1000 / iterations;
    state.counters["ratio"] = sqliteTotal > 0 ? oursTotal / sqliteTotal : 0;
}

}  // namespace koralind::bench
