#pragma once

// The program on a scratch program folder and settings folder, for the application benchmarks.

#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/program/program.h"
#include "app/program/program_folder.h"
#include "app/settings/password_store.h"
#include "app/shell/main_window.h"
#include "sql/session.h"
#include "sql/session_list.h"

namespace koralind::app::bench {

// No keyring: the benchmarks measure the window, not the desktop's secret service.
class NoKeyring : public TPasswordStore {
public:
    std::optional<std::string> Load() override { return std::nullopt; }
    bool Save(const std::string&) override { return false; }
};

// $KORALIND_HOME and $XDG_CONFIG_HOME in a new temporary folder, removed afterwards.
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
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    std::string AppPath() const { return root_ + "/k/"; }

private:
    std::string root_;
};

// Starts the program as app/main.cpp does: its folders made, the engine's result tables in its
// temp folder.
inline std::unique_ptr<TProgram> StartProgram(const std::string& appPath) {
    MakeProgramFolders(appPath);
    sql::Session().SetPrivateDir(appPath + "temp");
    auto program = std::make_unique<TProgram>(appPath, TCommandLine{}, std::make_unique<NoKeyring>());
    program->Window().show();
    QApplication::processEvents();  // the start-up steps run once the window is shown
    return program;
}

}  // namespace koralind::app::bench
