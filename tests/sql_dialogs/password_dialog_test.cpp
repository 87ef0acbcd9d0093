/*
 * Drives the password dialog with simulated keys and clicks, then checks its buttons, the
 * session's password list and the answer it returns. One group of tests shows the dialog without
 * blocking and acts on it directly. The other opens it modally through DriveModal, which has to
 * queue the steps before the blocking call starts. The session is a fake whose list the tests fill
 * and compare directly.
 */
#include "sql/dialogs/password_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/sql_dialogs/dialog_test_support.h"

namespace koralind::sql {
namespace {

using ::testing::ElementsAre;
using testing::EnsureApplication;
using testing::FakeSessionPasswords;
using ::testing::IsEmpty;

using DialogStep = std::function<void(TOSTRELPasswordDialog&)>;

void Type(TOSTRELPasswordDialog& dialog, const char* text) {
    QTest::keyClicks(dialog.Edit(), text);
}
void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}
void PressKey(TOSTRELPasswordDialog& dialog, Qt::Key key) {
    QTest::keyClick(dialog.Edit(), key);
}

// Runs show, which opens the dialog modally, and drives the dialog with drive once its event loop
// runs. A dialog that drive leaves open is rejected, so a broken close cannot hang the test.
bool DriveModal(const DialogStep& drive, const std::function<bool()>& show) {
    // A zero timer fires only once an event loop runs, so the steps queued here start inside the
    // loop that show opens. DriveModal is still waiting in show at that point, which keeps the
    // reference to drive valid.
    QTimer::singleShot(0, [&drive] {
        auto* dialog = qobject_cast<TOSTRELPasswordDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT returns from this lambda only, not from DriveModal or the test.
        ASSERT_NE(dialog, nullptr) << "no modal password dialog is shown";
        drive(*dialog);
        // Accepting, rejecting or closing the dialog hides it, so a visible dialog means that no
        // step ended it.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->done(QDialog::Rejected);
        }
    });
    return show();
}

bool ShowAndDrive(TSessionPasswords& session, const DialogStep& drive) {
    return DriveModal(drive, [&session] { return ShowPasswordDialog(session); });
}

class QtWidgetTest : public ::testing::Test {
protected:
    // Runs before the suite's first fixture object is built. PasswordDialogTest holds a dialog as
    // a member, and Qt aborts the program when a widget is built without a QApplication.
    static void SetUpTestSuite() { EnsureApplication(); }
};

class PasswordDialogTest : public QtWidgetTest {
protected:
    void SetUp() override { dialog_.show(); }

    // Must stay declared before dialog_, which is built from it and is destroyed first.
    FakeSessionPasswords session_;
    TOSTRELPasswordDialog dialog_{session_};
};

// Steps for a fresh dialog and the button states expected after them. Add and Remove share a flag
// because they are enabled together; Remove All has none, as it is expected to be enabled in every
// case.
struct EnablingCase {
    const char* name;
    std::vector<DialogStep> steps;
    bool addAndRemoveEnabled;
    bool okEnabled;
};

TEST_F(QtWidgetTest, PasswordDialogButtonsFollowTheEditAndWhetherAPasswordWasAdded) {
    const DialogStep typeA = [](auto& d) { Type(d, "a"); };
    const DialogStep erase = [](auto& d) { PressKey(d, Qt::Key_Backspace); };
    const DialogStep add = [](auto& d) { Click(d.AddButton()); };
    const DialogStep remove = [](auto& d) { Click(d.RemoveButton()); };
    const DialogStep removeAll = [](auto& d) { Click(d.RemoveAllButton()); };
    // Add and Remove need text in the edit, while OK needs text or an earlier add. After {typeA,
    // add} the edit is empty, so Add is off and OK stays on; after {typeA, remove} the edit is
    // empty and nothing was added, so both are off. Remove All does not undo the effect of an
    // earlier add on OK.
    const EnablingCase cases[] = {
        {"shown", {}, false, false},
        {"typed", {typeA}, true, true},
        {"typed and erased", {typeA, erase}, false, false},
        {"added", {typeA, add}, false, true},
        {"added, typed and erased", {typeA, add, typeA, erase}, false, true},
        {"removed before any add", {typeA, remove}, false, false},
        {"removed after an add", {typeA, add, typeA, remove}, false, true},
        {"remove all on an empty edit", {removeAll}, false, false},
        {"remove all after typing", {typeA, removeAll}, true, true},
        {"remove all after an add", {typeA, add, removeAll}, false, true},
    };
    for (const EnablingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionPasswords session;
        TOSTRELPasswordDialog dialog(session);
        dialog.show();
        for (const DialogStep& step : c.steps) step(dialog);
        EXPECT_EQ(dialog.AddButton()->isEnabled(), c.addAndRemoveEnabled);
        EXPECT_EQ(dialog.RemoveButton()->isEnabled(), c.addAndRemoveEnabled);
        EXPECT_EQ(dialog.OKButton()->isEnabled(), c.okEnabled);
        EXPECT_TRUE(dialog.RemoveAllButton()->isEnabled());
    }
}

TEST_F(PasswordDialogTest, EditHidesThePasswordAndHasTheFocus) {
    EXPECT_EQ(dialog_.Edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog_.focusWidget(), dialog_.Edit());
    EXPECT_TRUE(dialog_.OKButton()->isDefault());
}

TEST_F(PasswordDialogTest, AddPutsTheTextInTheListAndClearsTheEdit) {
    Type(dialog_, "alpha");
    // Moves the focus away first. Otherwise the last check would pass even if the click did not
    // give the focus back to the edit.
    dialog_.AddButton()->setFocus();
    Click(dialog_.AddButton());
    EXPECT_THAT(session_.passwords, ElementsAre("alpha"));
    EXPECT_THAT(dialog_.Edit()->text().toStdString(), IsEmpty());
    EXPECT_EQ(dialog_.focusWidget(), dialog_.Edit());
}

TEST_F(PasswordDialogTest, RemoveTakesTheTypedTextOutOfTheList) {
    // Filled directly rather than through the dialog, so Remove has to work on a password that
    // this dialog did not add.
    session_.passwords = {"alpha", "beta"};
    Type(dialog_, "alpha");
    dialog_.RemoveButton()->setFocus();
    Click(dialog_.RemoveButton());
    EXPECT_THAT(session_.passwords, ElementsAre("beta"));
    EXPECT_THAT(dialog_.Edit()->text().toStdString(), IsEmpty());
    EXPECT_EQ(dialog_.focusWidget(), dialog_.Edit());
}

TEST_F(PasswordDialogTest, RemoveAllEmptiesTheListAndKeepsTheEdit) {
    session_.passwords = {"alpha", "beta"};
    Type(dialog_, "gamma");
    dialog_.RemoveAllButton()->setFocus();
    Click(dialog_.RemoveAllButton());
    EXPECT_THAT(session_.passwords, IsEmpty());
    EXPECT_EQ(dialog_.Edit()->text(), QStringLiteral("gamma"));
    EXPECT_EQ(dialog_.focusWidget(), dialog_.Edit());
}

class ShowPasswordDialogTest : public QtWidgetTest {
protected:
    FakeSessionPasswords session_;
};

// Return is sent to the edit and Add is not clicked, so confirming itself has to put the typed
// text in the list.
TEST_F(ShowPasswordDialogTest, EnterAddsTheTypedPasswordAndConfirms) {
    const bool confirmed = ShowAndDrive(session_, [](auto& dialog) {
        Type(dialog, "secret");
        PressKey(dialog, Qt::Key_Return);
    });
    EXPECT_TRUE(confirmed);
    EXPECT_THAT(session_.passwords, ElementsAre("secret"));
}

TEST_F(ShowPasswordDialogTest, EnterOnAnEmptyEditBeforeAnyAddLeavesTheDialogOpen) {
    const bool confirmed = ShowAndDrive(session_, [](auto& dialog) {
        // With nothing typed or added OK is disabled, so Return must not close the dialog. Cancel
        // then ends the modal loop, which would otherwise count as left open.
        PressKey(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        Click(dialog.CancelButton());
    });
    EXPECT_FALSE(confirmed);
}

TEST_F(ShowPasswordDialogTest, OKAfterTwoAddsConfirmsWithBothInTheList) {
    const bool confirmed = ShowAndDrive(session_, [](auto& dialog) {
        Type(dialog, "first");
        Click(dialog.AddButton());
        Type(dialog, "second");
        Click(dialog.AddButton());
        // Typing and clearing makes the dialog work out its buttons again with an empty edit. OK
        // must stay enabled because of the earlier adds, and "x" must not reach the list.
        Type(dialog, "x");
        dialog.Edit()->clear();
        Click(dialog.OKButton());
    });
    EXPECT_TRUE(confirmed);
    EXPECT_THAT(session_.passwords, ElementsAre("first", "second"));
}

TEST_F(ShowPasswordDialogTest, CancellingKeepsWhatWasAddedButNotTheTypedText) {
    // The three ways out must give the same result: "added" went into the session at the click on
    // Add and stays there, while "typed" is dropped. Each pass needs its own session because the
    // added password outlives the cancel.
    const std::pair<const char*, DialogStep> cancels[] = {
        {"Cancel button", [](auto& dialog) { Click(dialog.CancelButton()); }},
        {"Escape key", [](auto& dialog) { PressKey(dialog, Qt::Key_Escape); }},
        {"window closed", [](auto& dialog) { dialog.close(); }},
    };
    for (const auto& [name, cancel] : cancels) {
        SCOPED_TRACE(name);
        FakeSessionPasswords session;
        const bool confirmed = ShowAndDrive(session, [&cancel](auto& dialog) {
            Type(dialog, "added");
            Click(dialog.AddButton());
            Type(dialog, "typed");
            cancel(dialog);
        });
        EXPECT_FALSE(confirmed);
        EXPECT_THAT(session.passwords, ElementsAre("added"));
    }
}

TEST_F(ShowPasswordDialogTest, InstalledDialogAnswersPasswordRequests) {
    // The installed request outlives the test, so the destructor puts the default back however the
    // test is left.
    struct RestoreDefaultRequest {
        ~RestoreDefaultRequest() { SetPasswordRequest({}); }
    } restore;
    InstallPasswordDialog();
    // With the default request still in place no dialog would open and the answer would be false.
    const bool confirmed = DriveModal(
        [](auto& dialog) {
            Type(dialog, "secret");
            Click(dialog.OKButton());
        },
        [this] { return RequestPassword(session_); });
    EXPECT_TRUE(confirmed);
    EXPECT_THAT(session_.passwords, ElementsAre("secret"));
}

}  // namespace
}  // namespace koralind::sql
