#pragma once

// Both storage engines side by side, each on its own files in one scratch folder, and the way a
// case runs the same work on both: timed apart, answers compared.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "item_store.h"
#include "scratch_folder.h"

namespace koralind::bench {

struct TSidePair {
    explicit TSidePair(const std::string& name);
    TScratchFolder Folder;
    std::unique_ptr<TItemStore> Ours;
    std::unique_ptr<TItemStore> Sqlite;
};

using TStoreWork = std::function<TChecksum(TItemStore&)>;
using TStoreSetup = std::function<void(TItemStore&)>;

// Per iteration and side: setup (untimed), work (timed), check (untimed; compared as well).
// Reports ours_ms, sqlite_ms (per iteration) and ratio = ours / sqlite; a differing answer
// fails the case.
void CompareSides(benchmark::State& state, TSidePair& sides, const TStoreSetup& setup,
                  const TStoreWork& work, const TStoreWork& check = nullptr);

}  // namespace koralind::bench
