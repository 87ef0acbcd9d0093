/*
 * Runs a TDataCursor through opening, closing, cloning and failing to open, once against tables on
 * disk and once against tables in memory, as the boolean test parameter decides. SetUp creates one
 * empty table per test, and NewCursor returns a cursor that is named but still closed, so a test
 * can set exclusivity or callbacks before it calls Open itself. Cursors reach their tables through
 * the shared directory, and a TableCount of 0 there is the sign that a close or a failed open let
 * go of the table. The password suite reuses the fixture with an encrypted table and steers the
 * outcome through the passwords the session knows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "tests/engine/cursor/cursor_test_support.h"
#include "tests/engine/table/data_table_fixture.h"
#include "tests/engine/table/table_definition_builders.h"

namespace koralind::engine::cursor_testing {
namespace {

using test::CodeOf;

TableLayout PeopleLayout() {
    TableLayout layout;
    layout.Fields = {IntegerField(1, "Id"), StringField(2, "Name", 20)};
    layout.Primary = IndexLayout{"", {1}};
    // The false makes ByName non-unique, so two people may share a name.
    layout.Secondaries = {IndexLayout{"ByName", {2}, false}};
    return layout;
}

class CursorOpenTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        tables_ = std::make_unique<CursorTables>(GetParam());
        tables_->Create("PEOPLE", PeopleLayout());
    }

    // The cursor comes back closed, because the setters used here are refused on an open one. The
    // caller owns it and decides when to open.
    std::unique_ptr<TDataCursor> NewCursor(const std::string& name = "PEOPLE") {
        auto cursor = std::make_unique<TDataCursor>(tables_->Directory());
        cursor->SetTableName(name);
        cursor->SetInMemory(tables_->InMemory());
        return cursor;
    }

    test::ShortStructuralLocks shortLocks_;
    // Cursors are locals of the test bodies, so they are destroyed before this member and do not
    // outlive the directory they were built on.
    std::unique_ptr<CursorTables> tables_;
};

// The records go in as 2, then 1, so reading Id 1 first proves key order rather than insertion
// order.
TEST_P(CursorOpenTest, OpensOnThePrimaryIndexBeforeTheFirstRecord) {
    tables_->Add("PEOPLE", {2, std::string("bob")});
    tables_->Add("PEOPLE", {1, std::string("amy")});
    auto cursor = NewCursor();
    cursor->Open();
    EXPECT_TRUE(cursor->IsOpen());
    EXPECT_EQ(cursor->GetIndexNumber(), 0);
    // The cursor stands in front of the first record, not on it; that is why the first Next below
    // returns record 1 instead of skipping it. Eof stays false because there are records ahead.
    EXPECT_TRUE(cursor->Bof());
    EXPECT_FALSE(cursor->Eof());
    EXPECT_EQ(cursor->GetFieldCount(), 2);
    EXPECT_EQ(cursor->GetFieldDesc(2).FieldName, "Name");
    // The count covers secondary indexes only: ByName is counted, while the primary index is
    // reported by HasPrimaryIndex.
    EXPECT_EQ(cursor->GetIndexCount(), 1);
    EXPECT_TRUE(cursor->HasPrimaryIndex());
    EXPECT_EQ(cursor->GetPhysicalRecordCount(), 2);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    ASSERT_EQ(cursor->Next(record.data()), 0);
    EXPECT_EQ(IntegerOf(cursor->Table()->DataFile(), record.data(), 1), 1);
    cursor->Close();
    EXPECT_FALSE(cursor->IsOpen());
    EXPECT_EQ(cursor->Table(), nullptr);
    // This cursor was the last user, so closing it must also drop the table from the directory.
    EXPECT_EQ(tables_->Directory().TableCount(), 0u);
}

TEST_P(CursorOpenTest, TableNamesGetTheDataExtension) {
    const struct {
        const char* given;
        const char* held;
    } cases[] = {
        {"PEOPLE", "PEOPLE.DAT"},
        {"  PEOPLE.dat ", "PEOPLE.dat"},
        {"my.table", "my.DAT"},
    };
    for (const auto& c : cases) {
        auto cursor = NewCursor(c.given);
        EXPECT_EQ(cursor->TableName(), c.held) << c.given;
    }
    auto plain = NewCursor("PEOPLE");
    auto withExtension = NewCursor("people.DAT");
    plain->Open();
    withExtension->Open();
    // The held names differ in case, PEOPLE.DAT and people.DAT, yet both cursors must share one
    // table object; two objects for one file would each keep their own state.
    EXPECT_EQ(plain->Table(), withExtension->Table());
}

// CodeOf yields 0 when the call goes through. The refusal does not depend on a real change:
// SetInMemory is refused even with the value the cursor already has.
TEST_P(CursorOpenTest, ClosedOnlySettersRefuseWhileOpen) {
    auto cursor = NewCursor();
    cursor->Open();
    EXPECT_EQ(CodeOf([&] { cursor->SetTableName("OTHER"); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetExclusive(false); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetReadOnly(false); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetInMemory(GetParam()); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetShareExclusive(false); }), errTableInUse);
    // SetTemporary and SetKeepIndexes are refused only when switching on; passing false is
    // accepted while the table is open.
    EXPECT_EQ(CodeOf([&] { cursor->SetTemporary(false); }), 0);
    EXPECT_EQ(CodeOf([&] { cursor->SetTemporary(true); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetKeepIndexes(false); }), 0);
    EXPECT_EQ(CodeOf([&] { cursor->SetKeepIndexes(true); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetSequentialAccess(true); }), errTableInUse);
    EXPECT_EQ(CodeOf([&] { cursor->SetResultTable(true); }), 0);
    cursor->Close();
    EXPECT_EQ(CodeOf([&] { cursor->SetTableName("OTHER"); }), 0);
}

// Exclusivity belongs to the table object and not to the cursor that asked for it, so it lasts
// until the last clone is closed.
TEST_P(CursorOpenTest, ExclusiveTablesAreSharedOnlyWithClones) {
    tables_->Add("PEOPLE", {1, std::string("amy")});
    auto first = NewCursor();
    first->SetExclusive(true);
    first->Open();
    auto second = NewCursor();
    EXPECT_EQ(CodeOf([&] { second->Open(); }), errAccessDenied);
    EXPECT_FALSE(second->IsOpen());
    auto clone = first->CloneCursor();
    EXPECT_TRUE(clone->IsOpen());
    EXPECT_EQ(clone->Table(), first->Table());
    // The clone still holds the table after this, so the third cursor is turned away just as the
    // second was.
    first->Close();
    auto third = NewCursor();
    EXPECT_EQ(CodeOf([&] { third->Open(); }), errAccessDenied);
    clone->Close();
    // The same cursor object that was refused above now opens, so a failed Open does not spoil it
    // for another try.
    EXPECT_EQ(CodeOf([&] { third->Open(); }), 0);
}

TEST_P(CursorOpenTest, DescriptorAccessors) {
    auto cursor = NewCursor();
    cursor->Open();
    // Field numbers start at 1. With two fields, 0 and 3 are the nearest values outside the range
    // on either side.
    EXPECT_EQ(CodeOf([&] { cursor->GetFieldDesc(0); }), errInvalidField);
    EXPECT_EQ(CodeOf([&] { cursor->GetFieldDesc(3); }), errInvalidField);
    // Physical order has no index behind it and answers with a default descriptor instead of an
    // error.
    EXPECT_EQ(cursor->GetIndexDesc(TDataCursor::kPhysicalOrder), TIndexDescriptor{});
    EXPECT_EQ(cursor->GetIndexDesc(1).Name, "ByName");
    EXPECT_EQ(cursor->FindFieldDesc("name").FieldNumber, 2);
    // A name that is not found raises no error. The caller has to check for field number 0, which
    // no real field has.
    EXPECT_EQ(cursor->FindFieldDesc("missing").FieldNumber, 0);
    cursor->SetRestructureMode(true);
    EXPECT_EQ(cursor->GetFieldDesc(1).FieldName, "Id");
}

// These getters work without Open and leave the cursor closed, as the IsOpen check after them
// confirms.
TEST_P(CursorOpenTest, ClosedCursorReadsTheHeader) {
    tables_->Add("PEOPLE", {1, std::string("amy")});
    auto cursor = NewCursor();
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 1);
    EXPECT_EQ(cursor->GetLanguageID(), 0);
    EXPECT_FALSE(cursor->GetEncrypted());
    EXPECT_EQ(cursor->GetPassword(), "");
    EXPECT_FALSE(cursor->IsOpen());
    auto user = NewCursor();
    user->Open();
    tables_->Add("PEOPLE", {2, std::string("bob")});
    // The closed cursor answered 1 earlier. Getting 2 now shows that it fetches the value again
    // instead of keeping the first answer.
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 2);
    EXPECT_EQ(user->GetLastAutoIncValue(), 2);
}

TEST_P(CursorOpenTest, CloseKeepsOnlyTheUpgradeCallbacks) {
    auto cursor = NewCursor();
    cursor->SetUpgradeLogEvent([](const std::string&) {});
    cursor->SetUpgradeProgressEvent([](const std::string&, std::int32_t) {});
    cursor->SetRepairLogEvent([](const std::string&) {});
    cursor->SetIndexProgressEvent([](std::int32_t, std::int32_t) {});
    cursor->SetPasswordEvent([] { return false; });
    cursor->Open();
    cursor->Close();
    EXPECT_TRUE(cursor->Events().UpgradeLog);
    EXPECT_TRUE(cursor->Events().UpgradeProgress);
    // Close drops these three, so a caller that reopens the cursor has to set them again.
    EXPECT_FALSE(cursor->Events().RepairLog);
    EXPECT_FALSE(cursor->Events().IndexProgress);
    EXPECT_FALSE(cursor->Events().Password);
}

TEST_P(CursorOpenTest, AFailedOpenLeavesTheCursorClosedAndTheTableReleased) {
    auto cursor = NewCursor("MISSING");
    EXPECT_NE(CodeOf([&] { cursor->Open(); }), 0);
    EXPECT_FALSE(cursor->IsOpen());
    EXPECT_EQ(tables_->Directory().TableCount(), 0u);
}

TEST_P(CursorOpenTest, AMissingIndexFileGetsItsDeletedRecordsBack) {
    if (GetParam()) GTEST_SKIP() << "an in-memory table cannot lose its index file";
    tables_->Add("PEOPLE", {1, std::string("amy")});
    tables_->Add("PEOPLE", {2, std::string("bob")});
    tables_->Add("PEOPLE", {3, std::string("cy")});
    // Removing the middle record makes the scan below step over it: 1 and 3 must come back and the
    // count must be 2, not 3.
    tables_->Delete("PEOPLE", 2);
    // This has to succeed, or the open would find the index file and the checks below would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::remove(tables_->Folder() + "/PEOPLE.IDX"));
    auto cursor = NewCursor();
    cursor->Open();
    EXPECT_FALSE(cursor->HasPrimaryIndex());
    EXPECT_TRUE(cursor->PhysicalOrder());
    EXPECT_EQ(cursor->GetPhysicalRecordCount(), 2);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    std::vector<std::int32_t> ids;
    // Next is given no buffer here, so the record is read from the cursor's own image. A nonzero
    // result ends the loop.
    while (cursor->Next(nullptr) == 0)
        ids.push_back(IntegerOf(cursor->Table()->DataFile(), cursor->RecordImage().data(), 1));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3}));
    // The first cursor is still open, and the second must arrive at the same count.
    auto second = NewCursor();
    second->Open();
    EXPECT_EQ(second->GetRecordCount(), 2);
}

// ---- encrypted tables ------------------------------------------------------------------------

class CursorPasswordTest : public CursorOpenTest {
protected:
    // Replaces the base SetUp without calling it, so PEOPLE does not exist in this suite and
    // NewCursor must be given SAFE instead of its default name.
    void SetUp() override {
        tables_ = std::make_unique<CursorTables>(GetParam());
        TableLayout layout = PeopleLayout();
        layout.Password = "secret";
        tables_->Create("SAFE", layout);
    }
};

TEST_P(CursorPasswordTest, AKnownPasswordOpensWithoutAsking) {
    tables_->Session().AddPassword("secret");
    auto cursor = NewCursor("SAFE");
    int asked = 0;
    // The comma expression counts the call and then declines, so a needless question would show up
    // both in the count and as a failed open.
    cursor->SetPasswordEvent([&] { return ++asked, false; });
    cursor->Open();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(cursor->GetEncrypted());
}

// Returning true means try again. The first answer adds a wrong password, so the open must ask a
// second time, which gives the count of 2.
TEST_P(CursorPasswordTest, TheCallbackAddsThePasswordAndRetries) {
    auto cursor = NewCursor("SAFE");
    int asked = 0;
    cursor->SetPasswordEvent([&] {
        tables_->Session().AddPassword(++asked == 1 ? "wrong" : "secret");
        return true;
    });
    cursor->Open();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(cursor->IsOpen());
}

// Creating the table did not leave its password with the session, so both opens have to ask. A
// missing callback and a callback that declines end in the same error code.
TEST_P(CursorPasswordTest, NoCallbackOrADeclineRefusesTheTable) {
    auto cursor = NewCursor("SAFE");
    EXPECT_EQ(CodeOf([&] { cursor->Open(); }), errPasswordRequired);
    EXPECT_FALSE(cursor->IsOpen());
    cursor->SetPasswordEvent([] { return false; });
    EXPECT_EQ(CodeOf([&] { cursor->Open(); }), errPasswordRequired);
    EXPECT_EQ(tables_->Directory().TableCount(), 0u);
}

TEST_P(CursorPasswordTest, AClonePassesThePasswordOnWithoutKeepingIt) {
    tables_->Session().AddPassword("secret");
    auto cursor = NewCursor("SAFE");
    cursor->Open();
    // Without this step the clone could open with the session's own copy of the password, and the
    // last check could not tell whether cloning had left one behind.
    tables_->Session().RemovePassword("secret");
    auto clone = cursor->CloneCursor();
    EXPECT_TRUE(clone->IsOpen());
    EXPECT_FALSE(tables_->Session().HasPassword("secret"));
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, CursorOpenTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });
// A derived suite does not inherit the instantiation of its base. Without this one the password
// tests would have no parameters to run with.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, CursorPasswordTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

}  // namespace
}  // namespace koralind::engine::cursor_testing
