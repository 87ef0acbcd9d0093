// Prior and Next Record, and new and duplicated records, in the order the grid shows: grouped by
// the collection's grouped column and sorted by its sort field, whatever order the records were
// added in; the highlight follows the record into a collapsed group.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTableView>

#include "app/browser/browser_controller.h"
#include "app/browser/record_grid.h"
#include "app/collections/collections_controller.h"
#include "app/records/records_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

struct TSampleOrder {
    const char* TemplateId;
    const char* GroupField;
    const char* CaptionField;
    // Group and caption of each record, in the order they are added.
    std::vector<std::pair<std::string, std::string>> Added;
    // The captions as the grid shows them.
    std::vector<std::string> GridOrder;
};

const std::vector<TSampleOrder>& SampleOrders() {
    static const std::vector<TSampleOrder> samples = {
        {"koralind-stamps", "Country", "Title",
         {{"United Kingdom", "Penny Black"}, {"United States", "Inverted Jenny"},
          {"Switzerland", "Zurich 10"}, {"United Kingdom", "Two Penny Blue"},
          {"Switzerland", "Basel Dove"}, {"United States", "Hawaiian Missionary"},
          {"Brazil", "Bulls Eye"}, {"Switzerland", "Zurich 4"}},
         {"Bulls Eye", "Basel Dove", "Zurich 4", "Zurich 10", "Penny Black", "Two Penny Blue",
          "Hawaiian Missionary", "Inverted Jenny"}},
        {"koralind-trading-cards", "Sport", "Player",
         {{"Hockey", "Wayne Gretzky"}, {"Baseball", "Mickey Mantle"}, {"Basketball", "Michael Jordan"},
          {"Baseball", "Babe Ruth"}, {"Basketball", "LeBron James"}, {"Baseball", "Honus Wagner"}},
         {"Babe Ruth", "Honus Wagner", "Mickey Mantle", "LeBron James", "Michael Jordan",
          "Wayne Gretzky"}},
    };
    return samples;
}

class RecordOrderTest : public ProgramTest {
protected:
    RecordOrderTest() {
        Seed();
        Start();
        messages_.Messages.clear();
    }
    // A collection of the sample's template holding its records, open.
    void OpenSample(const TSampleOrder& sample) {
        sample_ = &sample;
        const std::int32_t cid = AddCollection(sample.TemplateId, "Sample");
        const std::string table = Select("select tablename from collections where cid=" + std::to_string(cid));
        for (const auto& [group, caption] : sample.Added) {
            Exec("insert into " + table.substr(0, table.size() - 1) + " (CID, " + sample.GroupField + ", " +
                 sample.CaptionField + ") values (" + std::to_string(cid) + ", '" + group + "', '" + caption + "')");
        }
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    }
    TBrowserController& Browser() { return *Groups().Browser; }
    TRecordGridModel& Model() { return Browser().Grid->Model(); }
    sql::TOSTRELTable& Tbl() { return *Window().tbl; }
    std::string Current() { return Tbl().FieldByName(sample_->CaptionField).AsString(); }
    void GoTo(const std::string& caption) {
        ASSERT_TRUE(Tbl().Locate(sample_->CaptionField, platform::Variant(caption), {}));
    }
    // The caption in the grid's highlighted row, empty when no record row is highlighted.
    std::string Highlighted() {
        const int row = Window().grdreport->selectionModel()->currentIndex().row();
        if (row < 0 || Model().IsGroupRow(row)) return {};
        return Model().index(row, Model().ColumnOfField(sample_->CaptionField)).data().toString().toStdString();
    }
    int GroupRowOf(const std::string& value) {
        for (int row = 0; row < Model().rowCount(); ++row) {
            if (Model().IsGroupRow(row) &&
                Model().index(row, 0).data(TRecordGridModel::GroupCaptionRole).toString().contains(
                    QString::fromStdString(": " + value + " ("))) {
                return row;
            }
        }
        return -1;
    }

    const TSampleOrder* sample_ = nullptr;
};

TEST_F(RecordOrderTest, NextAndPriorStepThroughTheGridsOrderOfEachSample) {
    for (const TSampleOrder& sample : SampleOrders()) {
        SCOPED_TRACE(sample.TemplateId);
        OpenSample(sample);
        // Every group shows its records on opening.
        EXPECT_EQ(Model().rowCount(), static_cast<int>(sample.Added.size()) +
                                          (sample.TemplateId == std::string("koralind-stamps") ? 4 : 3));
        GoTo(sample.GridOrder.front());
        for (std::size_t next = 1; next < sample.GridOrder.size(); ++next) {
            Window().ActionList1->Find("actNextRecord")->trigger();
            EXPECT_EQ(Current(), sample.GridOrder[next]);
            EXPECT_EQ(Highlighted(), sample.GridOrder[next]);
        }
        Browser().NextRecord();
        EXPECT_EQ(Current(), sample.GridOrder.back());
        for (std::size_t prior = sample.GridOrder.size() - 1; prior-- > 0;) {
            Window().ActionList1->Find("actPriorRecord")->trigger();
            EXPECT_EQ(Current(), sample.GridOrder[prior]);
            EXPECT_EQ(Highlighted(), sample.GridOrder[prior]);
        }
        Browser().PriorRecord();
        EXPECT_EQ(Current(), sample.GridOrder.front());
        Groups().Collections->CloseCollection();
    }
}

TEST_F(RecordOrderTest, TheHighlightFollowsIntoACollapsedGroup) {
    OpenSample(SampleOrders()[0]);
    GoTo("Zurich 10");
    Model().ToggleGroup(GroupRowOf("United Kingdom"));
    ASSERT_EQ(Model().RowOfPosition(Model().NeighbourPosition(Tbl().RecNo() - 1, 1)), -1);
    Browser().NextRecord();
    EXPECT_EQ(Current(), "Penny Black");
    EXPECT_EQ(Highlighted(), "Penny Black");
    // A group collapsed around the current record stays collapsed until the record moves.
    Model().ToggleGroup(GroupRowOf("United Kingdom"));
    EXPECT_EQ(Model().RowOfPosition(Tbl().RecNo() - 1), -1);
    Browser().NextRecord();
    EXPECT_EQ(Highlighted(), "Two Penny Blue");
}

TEST_F(RecordOrderTest, NewAndDuplicatedRecordsTakeTheirPlaceInTheGridsOrder) {
    OpenSample(SampleOrders()[0]);
    GoTo("Penny Black");
    Groups().Records->NewRecord();
    Tbl().FieldByName("Title").SetAsString("Ascension Head");
    Tbl().FieldByName("Country").SetAsString("United Kingdom");
    Groups().Records->SaveRecord();
    EXPECT_EQ(Highlighted(), "Ascension Head");
    Browser().PriorRecord();
    EXPECT_EQ(Current(), "Zurich 10");
    Browser().NextRecord();
    Browser().NextRecord();
    EXPECT_EQ(Current(), "Penny Black");

    Groups().Records->DuplicateRecord();
    EXPECT_EQ(Current(), "Copy of Penny Black");
    EXPECT_EQ(Highlighted(), "Copy of Penny Black");
    Browser().PriorRecord();
    EXPECT_EQ(Current(), "Ascension Head");
    Browser().NextRecord();
    Browser().NextRecord();
    EXPECT_EQ(Current(), "Penny Black");
}

TEST_F(RecordOrderTest, DeletingARecordMakesTheOneAfterItInTheGridCurrent) {
    const TSampleOrder& sample = SampleOrders()[0];
    OpenSample(sample);
    Window().frmOptions->cbxConfirmDelete->setChecked(false);
    const std::vector<std::string>& order = sample.GridOrder;
    ASSERT_GE(order.size(), 4u);
    GoTo(order[1]);
    Groups().Records->DeleteRecord();
    EXPECT_EQ(Current(), order[2]);
    EXPECT_EQ(Highlighted(), order[2]);
    // The last record on screen has none after it: the one before it follows.
    GoTo(order.back());
    Groups().Records->DeleteRecord();
    EXPECT_EQ(Current(), order[order.size() - 2]);
}

// Saving an edit moves the record to its place in the grid's order, into another group when its
// group changed; a new record or a copy takes its place the same way, and a deleted one leaves
// its place. The grid stays grouped meanwhile: nothing is read again off the window's thread, and
// the rows are those a read of every record gives.
TEST_F(RecordOrderTest, ASavedRecordTakesItsPlaceWithoutTheRecordsReadAgain) {
    OpenSample(SampleOrders()[0]);
    const auto rows = [this] {
        std::vector<std::string> shown;
        for (int row = 0; row < Model().rowCount(); ++row) {
            const QModelIndex cell =
                Model().index(row, Model().IsGroupRow(row) ? 0 : Model().ColumnOfField("Title"));
            const int role =
                Model().IsGroupRow(row) ? int{TRecordGridModel::GroupCaptionRole} : int{Qt::DisplayRole};
            shown.push_back(cell.data(role).toString().toStdString());
        }
        return shown;
    };
    // A read of every record from now on would go off the window's thread and show in Loading().
    Model().SetBackgroundLoadThreshold(1);
    const auto expectTakenAlone = [&](const std::string& highlighted) {
        EXPECT_FALSE(Model().Loading());
        EXPECT_EQ(Highlighted(), highlighted);
        const std::vector<std::string> shown = rows();
        Model().SetBackgroundLoadThreshold(TRecordGridModel::kBackgroundLoadRecords);
        Model().Reload();
        EXPECT_EQ(shown, rows());
        Model().SetBackgroundLoadThreshold(1);
    };
    const struct {
        const char* Title;
        const char* Field;
        const char* Value;
    } edits[] = {
        {"Zurich 10", "Title", "Aarau 5"},
        {"Penny Black", "Country", "Brazil"},
        {"Bulls Eye", "Title", "Zebu"},
        {"Inverted Jenny", "Country", "Atlantis"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.Title);
        GoTo(edit.Title);
        Tbl().Edit();
        Tbl().FieldByName(edit.Field).SetAsString(edit.Value);
        Groups().Records->SaveRecord();
        expectTakenAlone(std::string(edit.Field) == "Title" ? edit.Value : edit.Title);
    }

    Groups().Records->NewRecord();
    Tbl().FieldByName("Title").SetAsString("Ascension Head");
    Tbl().FieldByName("Country").SetAsString("United Kingdom");
    Groups().Records->SaveRecord();
    expectTakenAlone("Ascension Head");
    GoTo("Basel Dove");
    Groups().Records->DuplicateRecord();
    expectTakenAlone("Copy of Basel Dove");

    // A record deleted in the middle, and the last one added (the last in tbl's order too).
    Window().frmOptions->cbxConfirmDelete->setChecked(false);
    for (const char* deleted : {"Two Penny Blue", "Copy of Basel Dove"}) {
        SCOPED_TRACE(deleted);
        GoTo(deleted);
        Groups().Records->DeleteRecord();
        expectTakenAlone(Current());
    }
}

}  // namespace
}  // namespace koralind::app::testing
