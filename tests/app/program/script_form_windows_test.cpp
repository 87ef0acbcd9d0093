// The forms of script units open as real windows of the program while it runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "app/shell/main_window.h"
#include "script/scripter/unit_modules.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Searches all widgets of the application, hidden ones included, so null means that no dialog with
// this title exists, not merely that none is visible.
QDialog* WindowTitled(const QString& title) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->windowTitle() == title) return dialog;
    }
    return nullptr;
}

TEST_F(ProgramTest, ScriptFormsShowAndHideAsWindowsOfTheProgramAndGoWithTheirForm) {
    Seed();
    Start();
    // Created without an owner, so the test deletes it itself below.
    auto* form = new script::TForm(nullptr);
    form->Caption = "Unit form";
    form->Width = 320;
    form->Height = 200;
    form->Show();
    QDialog* window = WindowTitled(QStringLiteral("Unit form"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(320, 200));
    EXPECT_EQ(window->parentWidget(), &Window());
    form->Hide();
    EXPECT_FALSE(window->isVisible());
    delete form;
    // The title is searched again instead of using window, since that pointer must not be followed
    // once the form has been deleted.
    EXPECT_EQ(WindowTitled(QStringLiteral("Unit form")), nullptr);
}

}  // namespace
}  // namespace koralind::app::testing
