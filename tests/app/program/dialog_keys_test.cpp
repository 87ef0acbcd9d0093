// Enter and Escape in the window's dialogs: Enter presses the one button the dialog chose (none
// where an Enter may be meant for a box of it), no button becomes Enter's by taking the focus, and
// Escape closes the dialog without changing anything. Each dialog is also wide enough for its
// title bar to show its caption.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/browser/browser_controller.h"
#include "app/browser/grid_column_chooser.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

struct TDialogCase {
    const char* Command;
    const char* DialogClass;
    // The text of the button Enter presses; empty for none.
    const char* EnterButton;
    // A change made in the dialog before Escape, which Escape must take back; may be empty.
    std::function<void(QDialog&)> Change;
};

// What Enter on a dialog pressed, and what its buttons promise.
struct TEnterOutcome {
    std::vector<std::string> Pressed;
    std::vector<std::string> AutoDefault;
};

TEnterOutcome PressEnter(QDialog& dialog) {
    TEnterOutcome outcome;
    std::vector<std::pair<QPushButton*, std::unique_ptr<QSignalSpy>>> spies;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->autoDefault()) outcome.AutoDefault.push_back(button->text().toStdString());
        spies.emplace_back(button, std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }
    QTest::keyClick(&dialog, Qt::Key_Return);
    for (const auto& [button, spy] : spies) {
        if (spy->count() > 0) outcome.Pressed.push_back(button->text().toStdString());
    }
    return outcome;
}

class DialogKeysTest : public ProgramTest {
protected:
    DialogKeysTest() {
        Seed();
        std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
        std::ofstream(SettingsFile()) << "[Online]\nOnlineServiceHost=localhost\n";
        Start();
        const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
        Exec("update collections set onlineenabled=true");
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    }

    // What a dialog could change: the program's tables of templates, add-ins, collections and
    // list entries, the settings file, and the settings the program reads from the Options form.
    std::string State() {
        std::ostringstream settings;
        settings << std::ifstream(SettingsFile()).rdbuf();
        return Select("select * from templates") + Select("select * from addins") +
               Select("select * from collections") + Select("select * from PickListChoices") +
               settings.str() + (Window().frmOptions->cbxConfirmDelete->isChecked() ? "T" : "F");
    }

    // Runs check on the dialog command opens, modal or not.
    void Open(const TDialogCase& c, const std::function<void(QDialog&)>& check) {
        if (std::string(c.Command) == "Customize Grid Columns") {
            TGridColumnChooser& chooser = Groups().Browser->Grid->ColumnChooser();
            chooser.setAttribute(Qt::WA_DontShowOnScreen);
            chooser.show();
            check(chooser);
            return;
        }
        dialogs_ = [&](QDialog& dialog) {
            // The connection prompt before an online command says OK.
            if (!dialog.inherits(c.DialogClass)) return static_cast<int>(QDialog::Accepted);
            dialog.setAttribute(Qt::WA_DontShowOnScreen);
            dialog.show();
            check(dialog);
            return dialog.result();
        };
        QAction* action = Window().ActionList1->Find(c.Command);
        ASSERT_NE(action, nullptr);
        action->trigger();
        dialogs_ = {};
    }
};

const std::vector<TDialogCase>& DialogCases() {
    static const std::vector<TDialogCase> cases = {
        {"actApplicationOptions", "koralind::app::TfrmOptions", "Done",
         [](QDialog& dialog) {
             dialog.findChild<QCheckBox*>(QStringLiteral("cbxConfirmDelete"))->toggle();
         }},
        {"actManageTemplates", "koralind::app::TfrmTemplateMan", "Create Collection", {}},
        {"actManageAddIns", "koralind::app::TfrmManageAddins", "Done", {}},
        {"actSearchOnline", "koralind::online::TfrmSearch", "", {}},
        {"Customize Grid Columns", "koralind::app::TGridColumnChooser", "Close", {}},
        {"actCustomizeExplorer", "koralind::app::explorer::TfrmCollection", "OK", {}},
        {"actManageLists", "koralind::app::lists::TfrmManageLists", "Done", {}},
    };
    return cases;
}

TEST_F(DialogKeysTest, EnterPressesTheChosenButtonAndEscapeChangesNothing) {
    for (const TDialogCase& c : DialogCases()) {
        SCOPED_TRACE(c.Command);
        const std::string before = State();
        bool escaped = false;
        Open(c, [&](QDialog& dialog) {
            if (c.Change) c.Change(dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), static_cast<int>(QDialog::Rejected));
            escaped = true;
        });
        EXPECT_TRUE(escaped);
        EXPECT_EQ(State(), before);

        TEnterOutcome outcome;
        Open(c, [&](QDialog& dialog) {
            outcome = PressEnter(dialog);
            dialog.hide();
        });
        EXPECT_EQ(outcome.Pressed, *c.EnterButton == '\0'
                                       ? std::vector<std::string>{}
                                       : std::vector<std::string>{c.EnterButton});
        EXPECT_EQ(outcome.AutoDefault, std::vector<std::string>{});
    }
}

// The title bar shows the caption and the program's name after it, in bold, beside the window's
// icon and buttons (at least 8 average characters).
int TitleBarWidth(const QDialog& dialog) {
    QFont bold = dialog.font();
    bold.setBold(true);
    const QString title =
        dialog.windowTitle() + QStringLiteral(" — ") + QApplication::applicationDisplayName();
    return QFontMetrics(bold).horizontalAdvance(title) +
           8 * dialog.fontMetrics().averageCharWidth();
}

TEST_F(DialogKeysTest, EveryDialogIsWideEnoughForItsTitleBarToShowItsCaption) {
    for (const TDialogCase& c : DialogCases()) {
        SCOPED_TRACE(c.Command);
        Open(c, [&](QDialog& dialog) {
            EXPECT_GE(dialog.width(), TitleBarWidth(dialog)) << dialog.windowTitle().toStdString();
            dialog.hide();
        });
    }
}

}  // namespace
}  // namespace koralind::app::testing
