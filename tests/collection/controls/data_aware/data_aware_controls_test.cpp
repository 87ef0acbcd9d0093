// The data-aware widgets over a real table: what they show follows the record, a change by the
// user puts the dataset into edit and reaches the table when the record is posted, Escape and a
// refused edit leave the field as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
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
#include "platform/format_settings.h"
#include "tests/collection/support/database_fixture.h"
#include "tests/collection/support/message_recorder.h"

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

// Only the user's change of the date reaches the field: text set on the box by the program, a
// date and a null date shown as the records go by are left as stored.
TEST_F(DataAwareControlsTest, ADateEditWritesOnlyWhatTheUserChanged) {
    table->Last();
    table->Edit();
    table->FieldByName("born").SetAsDateTime(platform::EncodeDate(1952, 7, 1));
    table->Post();
    table->First();
    const std::string stored = Select("SELECT itemid, born FROM items");

    auto date = Bound<TdxDBDateEdit>("born");
    EXPECT_EQ(date->Text(), "1840-05-06");
    date->setText(QStringLiteral("2001-02-03"));
    EXPECT_EQ(table->State(), dsBrowse);
    table->Next();
    EXPECT_EQ(date->Date(), platform::EncodeDate(1952, 7, 1));
    table->Prior();
    EXPECT_EQ(date->Date(), platform::EncodeDate(1840, 5, 6));
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(Select("SELECT itemid, born FROM items"), stored);

    // A null date stays null while shown; Up on the empty box is the user's and gives today.
    table->Edit();
    table->FieldByName("born").Clear();
    table->Post();
    table->Next();
    table->First();
    EXPECT_TRUE(date->IsEmpty());
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_TRUE(table->FieldByName("born").IsNull());
    QTest::keyClick(date.get(), Qt::Key_Up);
    EXPECT_EQ(table->State(), dsEdit);
    table->Post();
    EXPECT_EQ(table->FieldByName("born").AsDateTime(), FromQDate(QDate::currentDate()));

    table->Next();
    date->selectAll();
    QTest::keyClicks(date.get(), "1952-07-15");
    EXPECT_EQ(table->State(), dsEdit);
    table->Post();
    EXPECT_EQ(table->FieldByName("born").AsDateTime(), platform::EncodeDate(1952, 7, 15));
}

// What the user types into a date: the short date of the format settings (here the default,
// yyyy-mm-dd) and ISO dates are written; anything else is refused when the record is written,
// naming the field and the text, which stays in the box while the record keeps its date.
TEST_F(DataAwareControlsTest, TypedDatesAreWrittenOrRefusedNamingTheField) {
    struct Case {
        const char* typed;
        bool written;
        platform::TDateTime stored;  // 0: null
    };
    const Case cases[] = {
        {"2020-03-15", true, platform::EncodeDate(2020, 3, 15)},
        {" 2020-3-5 ", true, platform::EncodeDate(2020, 3, 5)},
        {"", true, 0},
        {"15/03/2020", false, 0},
        {"03/15/2020", false, 0},
        {"15.03.2020", false, 0},
        {"3/15/20", false, 0},
        {"15 Mar 2020", false, 0},
        {"2020-02-30", false, 0},
    };
    auto date = Bound<TdxDBDateEdit>("born");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        table->First();
        date->selectAll();
        QTest::keyClick(date.get(), Qt::Key_Delete);
        QTest::keyClicks(date.get(), c.typed);
        ASSERT_EQ(table->State(), dsEdit);
        if (c.written) {
            table->Post();
            if (c.stored == 0) {
                EXPECT_TRUE(table->FieldByName("born").IsNull());
            } else {
                EXPECT_EQ(table->FieldByName("born").AsDateTime(), c.stored);
            }
        } else {
            try {
                table->Post();
                ADD_FAILURE() << "the date was taken";
            } catch (const std::exception& error) {
                EXPECT_THAT(error.what(), ::testing::HasSubstr("born: \"" + std::string(c.typed) +
                                                             "\" is not a date"));
            }
            EXPECT_EQ(date->Text(), c.typed);
            table->Cancel();
            EXPECT_EQ(table->FieldByName("born").AsDateTime(), platform::EncodeDate(1840, 5, 6));
        }
        table->Edit();
        table->FieldByName("born").SetAsDateTime(platform::EncodeDate(1840, 5, 6));
        table->Post();
    }
}

TEST_F(DataAwareControlsTest, ADateEditShowsAndReadsTheFormatSettingsShortDate) {
    platform::FormatSettings& settings = platform::CurrentFormatSettings();
    const platform::FormatSettings saved = settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.DateSeparator = "/";
    auto date = Bound<TdxDBDateEdit>("born");
    EXPECT_EQ(date->Text(), "06/05/1840");
    for (const char* typed : {"15/03/2020", "2020-03-15"}) {
        date->selectAll();
        QTest::keyClicks(date.get(), typed);
        table->Post();
        EXPECT_EQ(table->FieldByName("born").AsDateTime(), platform::EncodeDate(2020, 3, 15))
            << typed;
    }
    settings = saved;
}

// The calendar opens at the box's date, at today for an empty box (not at its earliest date), and
// a day picked in it is typed into the box and written.
TEST_F(DataAwareControlsTest, TheCalendarOpensAtTheDateOrTodayAndAPickIsWritten) {
    auto date = Bound<TdxDBDateEdit>("born");
    date->DropDown();
    EXPECT_EQ(date->Calendar().yearShown(), 1840);
    EXPECT_EQ(date->Calendar().monthShown(), 5);
    date->Calendar().window()->hide();

    table->Next();
    ASSERT_TRUE(date->IsEmpty());
    date->DropDown();
    EXPECT_EQ(date->Calendar().yearShown(), QDate::currentDate().year());
    EXPECT_EQ(date->Calendar().monthShown(), QDate::currentDate().month());
    Q_EMIT date->Calendar().clicked(QDate(2021, 1, 2));
    EXPECT_FALSE(date->Calendar().isVisible());
    EXPECT_EQ(date->Text(), "2021-01-02");
    table->Post();
    EXPECT_EQ(table->FieldByName("born").AsDateTime(), platform::EncodeDate(2021, 1, 2));
}

// Text a number field cannot take is refused naming the field and kept in the box; a text field
// refuses text longer than its column rather than keeping its first bytes.
TEST_F(DataAwareControlsTest, NumbersAndLongTextsAreRefusedNamingTheField) {
    auto copies = Bound<TQXDBEdit>("copies");
    copies->selectAll();
    QTest::keyClicks(copies.get(), "abc");
    try {
        table->Post();
        ADD_FAILURE() << "the number was taken";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("copies: 'abc' is not a valid integer"));
    }
    EXPECT_EQ(copies->Text(), "abc");
    table->Cancel();
    EXPECT_EQ(table->FieldByName("copies").AsInteger(), 3);

    auto name = Bound<TQXDBEdit>("name");
    name->selectAll();
    QTest::keyClicks(name.get(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(name->Text(), std::string(30, 'x'));  // the box holds what the column holds
    table->Post();
    EXPECT_EQ(table->FieldByName("name").AsString(), std::string(30, 'x'));

    // Thirty letters of two bytes each fit the box but not the column's 30 bytes.
    name->selectAll();
    for (int typed = 0; typed < 30; ++typed) {
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xE9)));
        QApplication::sendEvent(name.get(), &letter);
    }
    EXPECT_THROW(table->Post(), std::exception);
    EXPECT_EQ(name->QLineEdit::text().size(), 30);
    table->Cancel();
    EXPECT_EQ(table->FieldByName("name").AsString(), std::string(30, 'x'));
}

// A null number shows an empty box, not a 0 the record does not hold; showing it writes
// nothing, a step writes a value and an emptied box writes null again.
TEST_F(DataAwareControlsTest, ASpinEditShowsANullNumberAsAnEmptyBox) {
    table->Last();
    table->Edit();
    table->FieldByName("copies").Clear();
    table->Post();
    auto spin = Bound<TdxDBSpinEdit>("copies");
    EXPECT_EQ(spin->Text(), "");
    table->First();
    EXPECT_EQ(spin->Text(), "3");
    table->Last();
    EXPECT_EQ(spin->Text(), "");
    EXPECT_EQ(table->State(), dsBrowse);

    spin->stepUp();
    table->Post();
    EXPECT_EQ(table->FieldByName("copies").AsInteger(), 1);
    spin->selectAll();
    QTest::keyClick(spin.get(), Qt::Key_Delete);
    table->Post();
    EXPECT_TRUE(table->FieldByName("copies").IsNull());
}

// A text longer than the memo edits is shown in part, read-only, with a note, and scripts still
// read it whole; a paste that would make a text that long is refused with a message.
TEST_F(DataAwareControlsTest, AVeryLongMemoIsShownInPartAndAHugePasteIsRefused) {
    const std::string huge(kMaxMemoEdited + 10, 'n');
    table->Last();
    table->Edit();
    table->FieldByName("notes").SetAsString(huge);
    table->Post();
    auto memo = Bound<TdxDBMemo>("notes");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_LT(memo->toPlainText().size(), kMemoShownPart + 200);
    EXPECT_TRUE(memo->toPlainText().endsWith(
        QStringLiteral("this text is 100,010 characters long; the first 100,000 are shown, and it "
                       "is too long to be edited here.]")));
    EXPECT_EQ(memo->Text(), huge);
    QTest::keyClicks(memo.get(), "x");
    EXPECT_EQ(table->State(), dsBrowse);

    table->First();
    EXPECT_FALSE(memo->isReadOnly());
    testing::MessageRecorder messages;
    QApplication::clipboard()->setText(QString(kMaxMemoEdited, QLatin1Char('p')));
    QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->Text(), "first line");
    EXPECT_EQ(table->State(), dsBrowse);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_THAT(messages.Messages[0], ::testing::StartsWith("notes: the text would be 100,011"));
}

// A field the template colours (text edits are given the window colour) still looks disabled when
// a script disables it: the colour was set for the disabled state too.
TEST_F(DataAwareControlsTest, ADisabledColouredFieldLooksDisabled) {
    TQXDBEdit edit(nullptr);
    edit.resize(120, 24);
    edit.SetColor(0x00FFFF);  // yellow
    const QColor enabled = edit.grab().toImage().pixelColor(60, 12);
    EXPECT_EQ(enabled, QColor(Qt::yellow));
    edit.SetEnabled(false);
    EXPECT_NE(edit.grab().toImage().pixelColor(60, 12), enabled);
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
