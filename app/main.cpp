// Koralind: the program entry. Finds and readies the program folder, registers what scripts see,
// and runs the main window until it closes.

#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/command_line.h"
#include "app/program/folder_seeding.h"
#include "app/program/koralind_application.h"
#include "app/program/program.h"
#include "app/program/program_folder.h"
#include "app/program/script_registration.h"
#include "app/settings/password_store.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "sql/session.h"
#include "sql/session_list.h"

int main(int argc, char** argv) {
    using namespace koralind;
    app::TKoralindApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/koralind/app/koralind.png")));
    collection::InstallWidgetPrompts();

    const std::string appPath = app::ProgramFolderFromEnvironment();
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
        const app::TScriptRegistration scripts;
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        {
            app::TProgram program(appPath, app::ParseCommandLine(arguments),
                                  app::NewDesktopKeyring());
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
