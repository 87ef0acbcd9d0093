// The modal edit dialog: OK posts the record being edited, any other close leaves it in edit, and
// the scripts of the window's pages keep running afterwards.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include "collection/controls/data_aware/db_navigator.h"
#include "tests/collection/pages/pages_fixture.h"

namespace koralind::collection {
namespace {

// Checks a modal dialog without a person at it: each test puts a lambda in engine->RunDialog,
// which receives the built dialog, works its controls and returns dialog.result(). The constructor
// stores one stamp, 'Penny Black', so table starts from a known row. When EditInDialog returns,
// the tests compare the dataset's state, the stored row or the window's own controls. The lambdas
// capture by reference, so they are valid only while their test body runs.
class EditDialogTest : public testing::PagesTest {
protected:
    EditDialogTest() {
        OpenSample("stamps.vsk",
                   "INSERT INTO Stamps (CID, Title, Condition) VALUES (1, 'Penny Black', 'Mint')");
    }
};

TEST_F(EditDialogTest, OkPostsTheRecordBeingEdited) {
    // Set inside the lambda, since the expectations there would pass unnoticed if EditInDialog
    // never called RunDialog.
    bool shown = false;
    engine->RunDialog = [&](QDialog& dialog) {
        shown = true;
        EXPECT_EQ(dialog.size(), QSize(640, 480));
        auto* ok = dialog.findChild<QPushButton*>("OK");
        EXPECT_EQ(ok->pos(), QPoint(2, 2));
        EXPECT_NE(dialog.findChild<TDBNavigator*>("Navigator"), nullptr);
        table->Edit();
        table->FieldByName("Title").SetAsString("Two Penny Blue");
        ok->click();
        return dialog.result();
    };
    engine->EditInDialog();
    EXPECT_TRUE(shown);
    EXPECT_EQ(table->State(), platform::db::dsBrowse);
    EXPECT_EQ(Select("SELECT Title FROM Stamps"), "Two Penny Blue\n");
}

TEST_F(EditDialogTest, ClosingOtherwiseLeavesTheRecordInEdit) {
    engine->RunDialog = [&](QDialog& dialog) {
        table->Edit();
        table->FieldByName("Title").SetAsString("Changed");
        dialog.reject();
        return dialog.result();
    };
    engine->EditInDialog();
    EXPECT_EQ(table->State(), platform::db::dsEdit);
    table->Cancel();
    // The old title is still stored, so rejecting the dialog had posted nothing; Cancel then
    // dropped the pending 'Changed'.
    EXPECT_EQ(Select("SELECT Title FROM Stamps"), "Penny Black\n");
}

TEST_F(EditDialogTest, TheWindowsPagesAndScriptsStayAfterTheDialog) {
    Build();
    TGSPages* pages = engine->PageControl();
    script::TQXScripter* scripter = engine->FieldScripter();
    engine->RunDialog = [&](QDialog& dialog) {
        // The dialog's controls run the script of a scripter of their own.
        EXPECT_NE(engine->FieldScripter(), scripter);
        auto* condition = dialog.findChild<TCollectionRadioGroup*>("Condition");
        auto* cancellation = dialog.findChild<TCollectionEdit*>("Cancellation");
        // Index 2 is 'Used' and index 0 is 'Mint'; the template's script enables Cancellation for
        // the first and disables it for the second.
        condition->SetItemIndex(2);
        EXPECT_TRUE(cancellation->Enabled());
        condition->SetItemIndex(0);
        EXPECT_FALSE(cancellation->Enabled());
        dialog.reject();
        return dialog.result();
    };
    engine->EditInDialog();
    table->Cancel();

    EXPECT_EQ(engine->PageControl(), pages);
    EXPECT_EQ(engine->FieldScripter(), scripter);
    EXPECT_TRUE(engine->opened());
    auto* condition = Find<TCollectionRadioGroup>("Condition");
    auto* cancellation = Find<TCollectionEdit>("Cancellation");
    condition->SetItemIndex(2);
    EXPECT_TRUE(cancellation->Enabled());
    condition->SetItemIndex(0);
    EXPECT_FALSE(cancellation->Enabled());
    table->Cancel();
}

TEST_F(EditDialogTest, TheDialogLooksLikeAForm) {
    engine->RunDialog = [&](QDialog& dialog) {
        // The lambda stands in for the modal loop, so it must show the dialog and deliver the
        // pending layout and paint events itself before the picture is taken.
        dialog.show();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        EXPECT_TRUE(SaveScreenshot(dialog, "edit_dialog_stamps"));
        dialog.reject();
        return dialog.result();
    };
    engine->EditInDialog();
}

}  // namespace
}  // namespace koralind::collection
