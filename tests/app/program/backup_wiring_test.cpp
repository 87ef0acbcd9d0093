// The File menu's backup commands on the real main window: they close its tables, write or read
// the archive and leave the window usable again.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "app/backup/backup_controller.h"
#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Runs the backup command through the File menu itself, so the menu item, its action and the
// backup controller must be joined for the test to pass. The fixture fills the database, starts
// the program and clears the messages. The test then opens a collection and sets the file dialogs
// and the answer to questions before it triggers the action, because the command asks for them
// while it runs. Menu items are found by their exact text, and a missing one gives null.
QAction* FileMenuAction(TForm1& form, const QString& text) {
    for (QAction* menu : form.MainMenu1->actions()) {
        if (menu->text() != QStringLiteral("&File")) continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text) return action;
        }
    }
    return nullptr;
}

class BackupWiringTest : public ProgramTest {
protected:
    BackupWiringTest() {
        Seed();
        Start();
        messages_.Messages.clear();
    }
};

TEST_F(BackupWiringTest, BackupFromTheFileMenuWritesTheArchiveAndReopensTheWindowsTables) {
    TForm1& form = Window();
    const std::int32_t stamps = AddCollection("koralind-stamps", "My Stamps");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(stamps));
    ASSERT_EQ(form.Collection.CID, stamps);

    const std::string archive = AppPath() + "saved.cab";
    std::string proposed;
    // The first answer records the name the controller proposes but returns the test's own path;
    // the second gives no file.
    Groups().Backup->SetDialogs({[&](const std::string& name) {
                                 proposed = name;
                                 return std::optional<std::string>(archive);
                             },
                             [] { return std::optional<std::string>(); }});
    messages_.Answer = true;
    QAction* backup = FileMenuAction(form, QStringLiteral("Backup Database"));
    ASSERT_NE(backup, nullptr);
    backup->trigger();

    EXPECT_FALSE(proposed.empty());
    ASSERT_TRUE(std::filesystem::exists(archive));
    EXPECT_GT(std::filesystem::file_size(archive), 0u);
    // The open collection was closed for the copy; the system tables are back.
    EXPECT_EQ(form.Collection.CID, -1);
    for (sql::TOSTRELTable* table : {form.collections, form.rpts, form.tblWebLinks}) {
        EXPECT_TRUE(table->Active()) << table->Name();
    }
    // Closing the collection must not lose it: it still has its item and can be opened again.
    EXPECT_NE(Groups().Collections->ItemOf(stamps), nullptr);
}

// No collection is opened here, so the commands must be in the menu without one.
TEST_F(BackupWiringTest, TheThreeCommandsSitInTheFileMenu) {
    for (const char* text :
         {"Backup Database", "Restore from Backup", "Optimize / Repair Tables"}) {
        EXPECT_NE(FileMenuAction(Window(), QString::fromLatin1(text)), nullptr) << text;
    }
}

}  // namespace
}  // namespace koralind::app::testing
