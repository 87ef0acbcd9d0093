// The data-aware widgets over a real table: what they show follows the record, a change by the
// user puts the dataset into edit and reaches the table when the record is posted, Escape and a
// refused edit leave the field as it was.

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "collection/common/prompts.h"
#include "collection/controls/data_aware/db_money_edit.h"
#include "collection/controls/data_aware/db_navigator.h"
#include "collection/controls/data_aware/db_radio_group.h"
#include "collection/controls/data_aware/dx_db_check_edit.h"
#include "collection/controls/data_aware/dx_db_date_edit.h"
#include "collection/controls/data_aware/dx_db_memo.h"
#include "collection/controls/data_aware/dx_db_spin_edit.h"
#include "collection/controls/data_aware/qx_db_edit.h"
#include "platform/date_time.h"
#include "tests/collection/support/database_fixture.h"

namespace koralind::collection {
namespace {

using platform::db::TDataSource;
using platform::db::dsBrowse;
using platform::db::dsEdit;

class DataAwareControlsTest : public testing::DatabaseTest {
protected:
    DataAwareControlsTest() {
        Exec("CREATE TABLE items (itemid AUTOINC, name CHARACTER(30), kind CHARACTER(10), "
             "flag Boolean, yesno CHARACTER(5), copies INTEGER, born DATE, notes BLOB(0,1), "
             "PRIMARY KEY (itemid))");
        Exec("INSERT INTO items (name, kind, flag, yesno, copies, notes) VALUES "
             "('Penny Black', 'stamp', True, 'yes', 3, 'first line')");
        Exec("INSERT INTO items (name, kind, flag, yesno, copies) VALUES "
             "('Blue Mauritius', 'coin', False, 'no', 7)");
        table = OpenTable("items");
        table->Edit();
        table->FieldByName("born").SetAsDateTime(platform::EncodeDate(1840, 5, 6));
        table->Post();
        source.SetDataSet(table.get());
    }
    ~DataAwareControlsTest() override { source.SetDataSet(nullptr); }

    template <typename C>
    std::unique_ptr<C> Bound(const std::string& field) {
        auto control = std::make_unique<C>(nullptr);
        control->SetDataSource(&source);
        control->SetDataField(field);
        return control;
    }
    void PostAndReopen() {
        table->Post();
        table->Close();
        table->Open();
    }

    std::unique_ptr<sql::TOSTRELTable> table;
    TDataSource source{nullptr};
};

TEST_F(DataAwareControlsTest, AnEditShowsTheFieldFollowsTheRecordAndPostsWhatWasTyped) {
    auto edit = Bound<TQXDBEdit>("name");
    QSignalSpy changes(edit.get(), &QLineEdit::textChanged);
    int onChange = 0;
    edit->OnChange = [&](platform::TObject*) { ++onChange; };
    EXPECT_EQ(edit->Text(), "Penny Black");
    table->Next();
    EXPECT_EQ(edit->Text(), "Blue Mauritius");
    EXPECT_EQ(onChange, 1);  // a record change that shows another value is a change

    edit->selectAll();
    QTest::keyClicks(edit.get(), "Inverted Jenny");
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(edit->Text(), "Inverted Jenny");
    PostAndReopen();
    EXPECT_EQ(Select("SELECT name FROM items"), "Penny Black\nInverted Jenny\n");
}

TEST_F(DataAwareControlsTest, EscapeDropsTheTypedTextAndNothingIsWritten) {
    auto edit = Bound<TQXDBEdit>("name");
    QTest::keyClicks(edit.get(), "X");
    EXPECT_EQ(edit->Text(), "Penny BlackX");
    QTest::keyClick(edit.get(), Qt::Key_Escape);
    EXPECT_EQ(edit->Text(), "Penny Black");
    PostAndReopen();
    EXPECT_EQ(Select("SELECT name FROM items WHERE itemid = 1"), "Penny Black\n");
}

TEST_F(DataAwareControlsTest, ARefusedEditLeavesTheTextAndTheDatasetAsTheyWere) {
    source.SetAutoEdit(false);
    auto edit = Bound<TQXDBEdit>("name");
    QTest::keyClicks(edit.get(), "X");
    EXPECT_EQ(edit->Text(), "Penny Black");
    EXPECT_EQ(table->State(), dsBrowse);

    edit->SetReadOnly(true);
    source.SetAutoEdit(true);
    QTest::keyClicks(edit.get(), "X");
    EXPECT_EQ(edit->Text(), "Penny Black");
    EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(DataAwareControlsTest, TheButtonsOfTheEditRunTheirEventsWithTheButtonAsSender) {
    auto edit = Bound<TQXDBEdit>("name");
    EXPECT_FALSE(edit->Button1().Visible());
    EXPECT_FALSE(edit->Button2().Visible());
    platform::TObject* sender = nullptr;
    edit->Button2().OnClick = [&](platform::TObject* s) { sender = s; };
    edit->Button2().Action().trigger();
    EXPECT_EQ(sender, &edit->Button2());
    EXPECT_EQ(&static_cast<TEditButton*>(sender)->Edit(), edit.get());
}

TEST_F(DataAwareControlsTest, APickFromThePopupListIsTypedIntoTheEdit) {
    auto edit = Bound<TQXDBEdit>("kind");
    edit->PopupItems() = {"coin", "stamp", "card"};
    edit->DropDown();
    ASSERT_EQ(edit->PopupList()->actions().size(), 3);
    edit->PopupList()->actions()[2]->trigger();
    edit->PopupList()->hide();
    EXPECT_EQ(edit->Text(), "card");
    PostAndReopen();
    EXPECT_EQ(Select("SELECT kind FROM items WHERE itemid = 1"), "card\n");
}

TEST_F(DataAwareControlsTest, CheckBoxesWriteBooleansOrTheirTextsForOtherFields) {
    auto flag = Bound<TdxDBCheckEdit>("flag");
    auto yesno = Bound<TdxDBCheckEdit>("yesno");
    yesno->SetValueChecked("yes");
    yesno->SetValueUnchecked("no");
    yesno->DataLink().Reset();
    EXPECT_TRUE(flag->isChecked());
    EXPECT_TRUE(yesno->isChecked());
    flag->click();
    yesno->click();
    EXPECT_FALSE(flag->isChecked());
    PostAndReopen();
    EXPECT_EQ(Select("SELECT flag, yesno FROM items WHERE itemid = 1"), "False|no\n");
}

TEST_F(DataAwareControlsTest, ARadioGroupSelectsByValueAndStoresTheChosenValue) {
    auto group = Bound<TDBRadioGroup>("kind");
    group->AddItem("Stamp", "stamp");
    group->AddItem("Coin", "coin");
    group->AddItem("Card", "card");
    EXPECT_EQ(group->ItemIndex(), 0);
    table->Next();
    EXPECT_EQ(group->ItemIndex(), 1);
    table->Prior();
    Exec("UPDATE items SET kind = 'medal' WHERE itemid = 1");
    table->Refresh();
    EXPECT_EQ(group->ItemIndex(), -1);  // a value without a button selects none

    group->SetItemIndex(2);
    PostAndReopen();
    EXPECT_EQ(Select("SELECT kind FROM items WHERE itemid = 1"), "card\n");
}

TEST_F(DataAwareControlsTest, SpinDateAndMemoWriteTheirValues) {
    auto spin = Bound<TdxDBSpinEdit>("copies");
    auto date = Bound<TdxDBDateEdit>("born");
    auto memo = Bound<TdxDBMemo>("notes");
    EXPECT_EQ(spin->Value(), 3);
    EXPECT_EQ(date->Date(), platform::EncodeDate(1840, 5, 6));
    EXPECT_EQ(memo->Text(), "first line");

    spin->stepUp();
    date->SetDate(platform::EncodeDate(1847, 9, 21));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo.get(), ", second");
    PostAndReopen();
    EXPECT_EQ(table->FieldByName("copies").AsInteger(), 4);
    EXPECT_EQ(table->FieldByName("born").AsDateTime(), platform::EncodeDate(1847, 9, 21));
    EXPECT_EQ(table->FieldByName("notes").AsString(), "first line, second");

    date->Clear();
    table->Post();
    EXPECT_TRUE(table->FieldByName("born").IsNull());
}

// Only the user's change of the date reaches the field: a date set on the editor by the program,
// a date and a null date shown as the records go by are left as stored.
TEST_F(DataAwareControlsTest, ADateEditWritesOnlyWhatTheUserChanged) {
    table->Last();
    table->Edit();
    table->FieldByName("born").SetAsDateTime(platform::EncodeDate(1952, 7, 1));
    table->Post();
    table->First();
    const std::string stored = Select("SELECT itemid, born FROM items");

    auto date = Bound<TdxDBDateEdit>("born");
    date->setDate(date->minimumDate());
    date->setDate(QDate(2001, 2, 3));
    EXPECT_EQ(table->State(), dsBrowse);
    table->Next();
    EXPECT_EQ(date->Date(), platform::EncodeDate(1952, 7, 1));
    table->Prior();
    EXPECT_EQ(date->Date(), platform::EncodeDate(1840, 5, 6));
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(Select("SELECT itemid, born FROM items"), stored);

    // A null date stays null while shown, and a typed date is the user's and is written.
    table->Edit();
    table->FieldByName("born").Clear();
    table->Post();
    date->setDate(QDate(2001, 2, 3));
    table->Next();
    table->First();
    EXPECT_TRUE(date->IsEmpty());
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_TRUE(table->FieldByName("born").IsNull());

    date->setFocus();
    date->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(date.get(), Qt::Key_Up);
    EXPECT_EQ(table->State(), dsEdit);
    ASSERT_FALSE(date->IsEmpty());
    const platform::TDateTime chosen = date->Date();
    table->Post();
    EXPECT_EQ(table->FieldByName("born").AsDateTime(), chosen);

    table->Next();
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(date.get(), "15");
    EXPECT_EQ(date->date(), QDate(1952, 7, 15)) << date->text().toStdString();
    EXPECT_EQ(table->State(), dsEdit);
    table->Post();
    EXPECT_EQ(table->FieldByName("born").AsDateTime(), platform::EncodeDate(1952, 7, 15));
}

TEST_F(DataAwareControlsTest, TheNavigatorEnablesWhatCanBeDoneAndAsksBeforeDeleting) {
    TDBNavigator navigator(nullptr);
    navigator.SetDataSource(&source);
    table->First();
    const auto enabled = [&](TNavigateBtn button) { return navigator.Button(button).isEnabled(); };
    EXPECT_FALSE(enabled(TNavigateBtn::nbPrior));
    EXPECT_TRUE(enabled(TNavigateBtn::nbNext));
    EXPECT_FALSE(enabled(TNavigateBtn::nbPost));
    navigator.BtnClick(TNavigateBtn::nbEdit);
    EXPECT_TRUE(enabled(TNavigateBtn::nbPost));
    EXPECT_FALSE(enabled(TNavigateBtn::nbNext));
    navigator.BtnClick(TNavigateBtn::nbCancel);

    std::string asked;
    bool answer = false;
    const TConfirmHandler previous = SetConfirmHandler([&](const std::string& text) {
        asked = text;
        return answer;
    });
    navigator.BtnClick(TNavigateBtn::nbDelete);
    EXPECT_EQ(asked, "Delete record?");
    EXPECT_EQ(table->RecordCount(), 2);
    answer = true;
    navigator.BtnClick(TNavigateBtn::nbDelete);
    EXPECT_EQ(table->RecordCount(), 1);
    SetConfirmHandler(previous);
}

}  // namespace
}  // namespace koralind::collection
