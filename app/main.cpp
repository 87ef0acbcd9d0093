// Koralind: the program entry. Finds and readies the program folder, registers what scripts see,
// and runs the main window until it closes.

#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/program/display_check.h"
#include "app/program/folder_seeding.h"
#include "app/program/freed_memory.h"
#include "app/program/koralind_application.h"
#include "app/program/program.h"
#include "app/program/program_folder.h"
#include "app/program/script_registration.h"
#include "app/settings/password_store.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "sql/session.h"
#include "sql/session_list.h"

// Returns 0 after the help text, 1 without a display or after an exception, 2 for a foreign
// program folder, and otherwise the result of the event loop.
int main(int argc, char** argv) {
    using namespace koralind;
    // Parsed here for the help switch alone, before Qt is started, so that help also works without
    // a display. The parse that counts comes later, when Qt has removed its own arguments.
    if (app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)).Help) {
        std::fputs(app::CommandLineUsage().c_str(), stdout);
        return 0;
    }
    // Has to come before the application object: Qt aborts the process when it cannot start its
    // platform plugin, and this message would not be seen.
    if (const std::string missing = app::MissingDisplayMessage(
            std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
        !missing.empty()) {
        std::fprintf(stderr, "koralind: %s\n", missing.c_str());
        return 1;
    }
    app::KeepFreedMemoryForReuse();
    app::TKoralindApplication application(argc, argv);
    // Qt has taken its own arguments (-platform, -style, ...) out of argv by now.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const app::TCommandLine commandLine = app::ParseCommandLine(arguments);
    // Unknown arguments are reported, but the program still starts.
    for (const std::string& unknown : commandLine.Unknown) {
        std::fprintf(stderr, "%s\n", app::UnknownArgumentMessage(unknown).c_str());
    }
    application.setWindowIcon(QIcon(QStringLiteral(":/koralind/app/koralind.png")));
    collection::InstallWidgetPrompts();

    const std::string appPath = app::ProgramFolderFromEnvironment();
    // Checked before seeding, so that no program files are put into a folder that belongs to
    // something else.
    if (app::ClassifyProgramFolder(appPath) == app::TProgramFolderKind::Foreign) {
        const std::string message = app::ForeignFolderMessage(appPath);
        std::fprintf(stderr, "koralind: %s\n", message.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Koralind"), QString::fromStdString(message));
        return 2;
    }
    int result = 1;
    try {
        app::SeedProgramFolder(appPath);
        app::MakeProgramFolders(appPath);
        sql::Session().SetPrivateDir(appPath + "temp");
        // Declared before the program, so it is still there while the program is destroyed.
        const app::TScriptRegistration scripts;
        {
            // The inner block destroys the program, and with it the objects it owns, before
            // FreeSessions runs.
            app::TProgram program(appPath, commandLine, app::NewDesktopKeyring());
            program.Window().show();
            result = application.exec();
        }
        sql::FreeSessions();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "koralind: %s\n", error.what());
        QMessageBox::critical(nullptr, QStringLiteral("Koralind"), QString::fromUtf8(error.what()));
        return 1;
    }
    return result;
}
