#pragma once

#include <memory>
#include <string>

#include "app/common/command_line.h"

namespace koralind::app {

class TCommandGroups;
class TForm1;
class TfrmOptions;
class TPasswordStore;
class TScriptFormWindows;

// The running program above the message loop: the main window with its command groups wired and
// its start-up and shutdown attached, then the settings form. The program folder must have been
// seeded (folder_seeding.h) and the script bindings registered (script_registration.h).
class TProgram {
public:
    TProgram(const std::string& appPath, const TCommandLine& commandLine,
             std::unique_ptr<TPasswordStore> passwords);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    TForm1& Window() const { return *window_; }
    TCommandGroups& Groups() const { return *groups_; }
    TfrmOptions& Options() const { return *options_; }

private:
    TCommandLine commandLine_;
    std::unique_ptr<TPasswordStore> passwords_;
    // Outlives the window, whose controllers call on it until they are gone.
    std::unique_ptr<TCommandGroups> groups_;
    std::unique_ptr<TForm1> window_;
    TfrmOptions* options_ = nullptr;
    TScriptFormWindows* formWindows_ = nullptr;
};

}  // namespace koralind::app
