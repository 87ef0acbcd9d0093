/*
 * Builds the program in the order its parts need one another: window, marker file, command groups,
 * menus and bars, saved placement, then the settings form. Start-up and shutdown are only attached
 * here; they run when the window calls OnFirstShow and OnClosing.
 */
#include "app/program/program.h"

#include "app/program/command_groups.h"
#include "app/program/main_window_setup.h"
#include "app/program/program_folder.h"
#include "app/program/script_form_windows.h"
#include "app/program/startup.h"
#include "app/settings/form_placement.h"
#include "app/settings/options_form.h"
#include "app/settings/password_store.h"
#include "app/settings/settings_table.h"
#include "app/shell/main_window.h"
#include "collection/common/ini_file.h"

namespace koralind::app {

TProgram::TProgram(const std::string& appPath, const TCommandLine& commandLine,
                   std::unique_ptr<TPasswordStore> passwords)
    : commandLine_(commandLine),
      passwords_(std::move(passwords)),
      window_(std::make_unique<TForm1>(appPath, DataFolder(appPath))) {
    WriteMarkerFile(appPath);
    groups_ = std::make_unique<TCommandGroups>(*window_, commandLine_);
    SetUpMainWindow(*window_, *groups_);
    RestorePlacement(collection::TIniFile(kSettingsFileName), "TForm1", *window_);
    options_ = new TfrmOptions(window_.get());
    window_->frmOptions = options_;
    formWindows_ = new TScriptFormWindows(window_.get());
    window_->OnFirstShow = [this] { RunFirstShow(*window_, *groups_, *passwords_, commandLine_); };
    window_->OnClosing = [this] { RunShutdown(*window_, *groups_, *passwords_); };
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them. The window, destroyed first, deletes the settings form and the script windows as
// its children.
TProgram::~TProgram() = default;

}  // namespace koralind::app
