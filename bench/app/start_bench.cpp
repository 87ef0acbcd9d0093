// From the program's start to its shown main window, on a seeded program folder holding one
// collection: the window with its components and command groups, the settings form, and the
// start-up steps of the first show (tables, settings, collections list).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "app/collections/collections_controller.h"
#include "app/program/folder_seeding.h"
#include "app/program/program.h"
#include "app/program/script_registration.h"
#include "app/settings/password_store.h"
#include "app/shell/main_window.h"
#include "collection/install/collection_creation.h"

namespace koralind::app {
namespace {

// No keyring: the benchmark measures the window, not the desktop's secret service.
class NoKeyring : public TPasswordStore {
public:
    std::optional<std::string> Load() override { return std::nullopt; }
    bool Save(const std::string&) override { return false; }
};

class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "koralind-bench-XXXXXX");
        root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        ::setenv("KORALIND_HOME", AppPath().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string AppPath() const { return root_ + "/k/"; }

private:
    std::string root_;
};

std::unique_ptr<TProgram> StartProgram(const std::string& appPath) {
    auto program = std::make_unique<TProgram>(appPath, TCommandLine{}, std::make_unique<NoKeyring>());
    program->Window().show();
    QApplication::processEvents();  // the start-up steps run once the window is shown
    return program;
}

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
