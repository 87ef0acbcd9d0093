// koralind_trial_collection FOLDER: writes a program folder holding the application benchmark's
// collection ("World Stamps", KORALIND_BENCH_ROWS items, 100,000 by default, as the benchmark
// fills it), so that the program can be tried by hand on as many records:
//   KORALIND_HOME=FOLDER/ XDG_CONFIG_HOME=FOLDER/cfg koralind
// The folder must not hold a program folder already.

#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/collections/collections_controller.h"
#include "app/program/command_groups.h"
#include "app/program/folder_seeding.h"
#include "bench/app/bench_program.h"
#include "bench/app/stamp_rows.h"
#include "collection/install/collection_creation.h"

int main(int argc, char** argv) {
    using namespace koralind;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    if (std::filesystem::exists(folder / "data")) {
        std::fprintf(stderr, "%s already holds a program folder\n", folder.c_str());
        return 1;
    }
    const std::string appPath = folder.string() + "/";
    ::setenv("KORALIND_HOME", appPath.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "cfg").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    try {
        std::filesystem::create_directories(folder);
        app::SeedProgramFolder(appPath);
        const auto program = app::bench::StartProgram(appPath);
        app::TForm1& form = program->Window();
        const std::int32_t cid =
            collection::CreateCollection(*form.Koralind, "koralind-stamps", "World Stamps");
        const int rows = app::bench::StampCount();
        app::bench::FillStamps(*form.Koralind, cid, rows);
        program->Groups().Collections->RefreshCollections();
        form.close();
        std::printf("%s: \"World Stamps\" with %d items\n", folder.c_str(), rows);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
