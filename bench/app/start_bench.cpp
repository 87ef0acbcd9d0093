// From the program's start to its shown main window, on a seeded program folder holding one
// collection: the window with its components and command groups, the settings form, and the
// start-up steps of the first show (tables, settings, collections list).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "app/collections/collections_controller.h"
#include "app/program/folder_seeding.h"
#include "app/program/script_registration.h"
#include "app/shell/main_window.h"
#include "bench/app/bench_program.h"
#include "collection/install/collection_creation.h"

namespace koralind::app {
namespace {

using bench::ScratchHome;
using bench::StartProgram;

void BM_StartToShownWindow(benchmark::State& state) {
    static const TScriptRegistration scripts;
    const ScratchHome home;
    SeedProgramFolder(home.AppPath());
    {
        std::unique_ptr<TProgram> program = StartProgram(home.AppPath());
        collection::CreateCollection(*program->Window().Koralind, "koralind-stamps", "World Stamps");
        program->Window().close();
    }
    for (auto _ : state) {
        std::unique_ptr<TProgram> program = StartProgram(home.AppPath());
        if (program->Window().lvcollections->count() != 1) state.SkipWithError("no collection listed");
        state.PauseTiming();
        program->Window().close();
        program.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToShownWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace koralind::app
