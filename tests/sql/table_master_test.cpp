// A detail table linked to a master through a data source: it shows the records whose leading
// index fields hold the master's values, in order of position.

#include <gtest/gtest.h>

#include <utility>

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "table_fixture.h"

namespace koralind::sql::table_test {
namespace {

using namespace platform::db;
using dataset_test::ErrorText;
using Row = std::pair<int, int>;

// Walks the table from First to Eof and collects a (PersonID, OrderNo) pair per record, so the
// result shows both which records are visible and their order. It leaves the cursor at the end, so
// check the current record before calling it.
std::vector<Row> MasterRows(TOSTRELTable& table) {
    std::vector<Row> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        rows.emplace_back(table.FieldByName("PersonID").AsInteger(),
                          table.FieldByName("OrderNo").AsInteger());
    }
    return rows;
}

class TableMasterTest : public TableTest {
protected:
    // Neither table is opened here, so a test can choose the order of opening. "ID" is a field of
    // the master; on the detail's side it is matched to PersonID.
    TableMasterTest() : source_(nullptr) {
        CreatePeople();
        CreateOrders();
        master_ = MakeComponent("People");
        source_.SetDataSet(master_.get());
        detail_ = MakeComponent("Orders");
        detail_->SetMasterSource(&source_);
        detail_->SetMasterFields("ID");
    }
    // The detail goes first because it points at source_, and source_ lets go of master_ before
    // the members are destroyed.
    ~TableMasterTest() override {
        detail_.reset();
        source_.SetDataSet(nullptr);
    }

    std::unique_ptr<TOSTRELTable> master_;
    TDataSource source_;
    std::unique_ptr<TOSTRELTable> detail_;
};

TEST_F(TableMasterTest, TheDetailFollowsTheMasterRecord) {
    master_->Open();
    detail_->Open();
    // One entry per master record. People 3 and 5 have no orders, so the detail must come up empty
    // for them instead of showing everything.
    const std::vector<std::vector<Row>> expected = {
        {{1, 1}, {1, 2}}, {{2, 1}}, {}, {{4, 1}, {4, 2}, {4, 3}}, {}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(master_->FieldByName("ID").AsInteger(), static_cast<int>(i + 1));
        EXPECT_EQ(MasterRows(*detail_), expected[i]);
        master_->Next();
    }
    EXPECT_TRUE(master_->Locate("ID", platform::Variant(2), {}));
    EXPECT_EQ(MasterRows(*detail_), (std::vector<Row>{{2, 1}}));
}

TEST_F(TableMasterTest, ADetailOpenedLaterStartsInTheMasterRange) {
    master_->Open();
    master_->Next();
    detail_->Open();
    EXPECT_EQ(MasterRows(*detail_), (std::vector<Row>{{2, 1}}));
}

TEST_F(TableMasterTest, ANewDetailRecordGetsTheMasterValuesBeforeOnNewRecord) {
    master_->Open();
    detail_->Open();
    // Last is person 5 and Prior goes back to 4, the value the new detail record must start with.
    master_->Last();
    master_->Prior();
    int seen = 0;
    detail_->OnNewRecord = [&](TDataSet* dataSet) {
        seen = dataSet->FieldByName("PersonID").AsInteger();
        dataSet->FieldByName("OrderNo").SetAsInteger(9);
    };
    detail_->Append();
    EXPECT_EQ(seen, 4);
    detail_->FieldByName("Item").SetAsString("stamp");
    detail_->Post();
    EXPECT_EQ(MasterRows(*detail_), (std::vector<Row>{{4, 1}, {4, 2}, {4, 3}, {4, 9}}));
}

TEST_F(TableMasterTest, AnEditedDetailIsPostedBeforeTheMasterMoves) {
    master_->Open();
    detail_->Open();
    detail_->Edit();
    detail_->FieldByName("Item").SetAsString("lantern");
    // The edit is left unposted on purpose: moving the master changes the detail's range, which
    // has to post it first.
    master_->Next();
    EXPECT_EQ(detail_->State(), dsBrowse);
    master_->Prior();
    EXPECT_EQ(detail_->FieldByName("Item").AsString(), "lantern");
}

TEST_F(TableMasterTest, TheRangeGoesWithTheLink) {
    master_->Open();
    detail_->Open();
    master_->Next();
    // Without master fields the range is lifted and all six orders show: 2 + 1 + 3.
    detail_->SetMasterFields("");
    EXPECT_EQ(MasterRows(*detail_).size(), 6u);
    detail_->SetMasterFields("ID");
    EXPECT_EQ(MasterRows(*detail_), (std::vector<Row>{{2, 1}}));
    // Closing the master lifts the range too; reopening starts at person 1 and sets it again.
    master_->Close();
    EXPECT_EQ(MasterRows(*detail_).size(), 6u);
    master_->Open();
    EXPECT_EQ(MasterRows(*detail_), (std::vector<Row>{{1, 1}, {1, 2}}));
    detail_->SetMasterSource(nullptr);
    EXPECT_EQ(MasterRows(*detail_).size(), 6u);
}

TEST_F(TableMasterTest, ALinkBackToTheDetailIsRefused) {
    // detail_ already depends on master_ through source_, so this link would close a loop.
    TDataSource detailSource(nullptr);
    detailSource.SetDataSet(detail_.get());
    EXPECT_EQ(ErrorText([&] { master_->SetMasterSource(&detailSource); }),
              "Circular datalinks are not allowed");
    EXPECT_EQ(master_->MasterSource(), nullptr);
    EXPECT_EQ(detail_->DataSource(), &source_);
    detailSource.SetDataSet(nullptr);
}

TEST_F(TableMasterTest, MasterFieldsTheMasterLacksAreRefused) {
    master_->Open();
    detail_->Open();
    EXPECT_EQ(ErrorText([&] { detail_->SetMasterFields("Nope"); }), "Field 'Nope' not found");
    // Six records show that the refused name left no range behind.
    EXPECT_EQ(MasterRows(*detail_).size(), 6u);
}

}  // namespace
}  // namespace koralind::sql::table_test
