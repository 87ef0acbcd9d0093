// Cut, Copy and Paste act on the focused widget: the preview's selection, a field's text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTextBrowser>

#include "tests/app/records/records_fixture.h"

namespace koralind::app::testing {
namespace {

using ClipboardTest = RecordsTest;

TEST_F(ClipboardTest, CopyInThePreviewCopiesItsSelection) {
    TForm1& form = Window();
    form.activateWindow();
    form.wb->setPlainText(QStringLiteral("Penny Black, 1840"));
    form.wb->selectAll();
    form.wb->setFocus();
    // Copy goes by the focused widget, so nothing after this line would mean much if the focus had
    // landed elsewhere.
    ASSERT_EQ(form.focusWidget(), form.wb);
    // Emptied first so that the text found below can only come from this Copy.
    QApplication::clipboard()->clear();

    Records().Copy();

    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Penny Black, 1840"));
}

TEST_F(ClipboardTest, CutAndPasteGoToTheEditOfAFocusedComboBox) {
    TForm1& form = Window();
    form.activateWindow();
    // Shown before setFocus, because a hidden widget does not get the focus until it becomes
    // visible.
    form.SearchBar->show();
    QComboBox& search = *form.edsearch;
    search.setEditText(QStringLiteral("Penny"));
    search.lineEdit()->selectAll();
    search.setFocus();
    // The focus is on the combo box, not on its inner line edit, so the commands have to pass from
    // one to the other.
    ASSERT_EQ(form.focusWidget(), &search);

    Records().Cut();
    EXPECT_EQ(search.currentText(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Penny"));

    // The first paste fills the emptied edit with Penny; the second inserts at the cursor behind
    // it, giving PennyPenny.
    Records().Paste();
    Records().Paste();
    EXPECT_EQ(search.currentText(), QStringLiteral("PennyPenny"));
}

}  // namespace
}  // namespace koralind::app::testing
