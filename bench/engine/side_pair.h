#pragma once

// Both storage engines side by side, each on its own files in one scratch folder, and the way a
// case runs the same work on each: timed apart, answers compared. Our engine runs twice: through
// the table component (our side, as the application uses it) and through a bare cursor (the
// engine alone, to tell the component's share from the engine's).

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/support/scratch_folder.h"
#include "item_store.h"

namespace koralind::bench {

struct TSidePair {
    explicit TSidePair(const std::string& name);
    TScratchFolder Folder;
    std::unique_ptr<TItemStore> Ours;
    std::unique_ptr<TItemStore> Cursor;
    std::unique_ptr<TItemStore> Sqlite;
};

// The sides of that name, made on first use and shared by the cases. ReleaseSides closes them
// all; the program calls it before the engine shuts down.
TSidePair& SharedSides(const std::string& name);
void ReleaseSides();

using TStoreWork = std::function<TChecksum(TItemStore&)>;
using TStoreSetup = std::function<void(TItemStore&)>;

// Per iteration: setup and work once for each side, untimed; then per side: setup (untimed),
// work (timed), check (untimed; compared as well).
// Reports ours_ms, cursor_ms, sqlite_ms (per iteration) and ratio = ours / sqlite; an answer
// differing from SQLite's fails the case.
void CompareSides(benchmark::State& state, TSidePair& sides, const TStoreSetup& setup,
                  const TStoreWork& work, const TStoreWork& check = nullptr);

}  // namespace koralind::bench
