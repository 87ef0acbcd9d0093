/*
 * Checks how events of a dataset travel through a TDataSource to the links attached to it, and how
 * a link's requests travel back. Most tests share a fixture that ties one logging link to a source
 * over a people dataset and compare the logged strings, so both the kind and the order of the
 * notices are pinned. The tests near the end build their own objects, for chains of master and
 * detail sources and for a link that follows a single field. Opening is itself reported to an
 * attached link, so several tests clear the log after Open.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "dataset_test_support.h"
#include "platform/db/controls_disabled.h"
#include "platform/db/field_data_link.h"

namespace koralind::platform::db::testing {
namespace {

// A dataset whose records depend on a master's data source.
class DetailDataSet : public FakeDataSet {
public:
    using FakeDataSet::FakeDataSet;
    // The circle check and IsLinkedTo see the dependency through this answer, so a test can wire a
    // chain by setting a pointer.
    TDataSource* DataSource() const override { return master; }
    // Not owned; null means the dataset depends on no source.
    TDataSource* master = nullptr;
};

// Dataset, source and link start connected but closed, so a test also sees the opening notice
// unless it clears the log.
class DataLinks : public ::testing::Test {
protected:
    void SetUp() override {
        source.SetDataSet(people.get());
        edit.SetDataSource(&source);
    }

    std::unique_ptr<FakeDataSet> people = MakePeople();
    TDataSource source{nullptr};
    // Has to stand before the link, which is constructed with it and writes to it; destruction in
    // reverse order then removes the link first.
    std::vector<std::string> log;
    LoggingLink edit{log, "edit"};
};

TEST_F(DataLinks, EditingAndPostingReachTheLinkInOrder) {
    people->Open();
    EXPECT_EQ(log, (std::vector<std::string>{"edit:active"}));
    log.clear();
    people->Edit();
    people->FieldByName("Name").SetAsString("Anne");
    people->Post();
    // A record entry without a name concerns the whole record, one with a name the single field
    // written. Post asks for pending control values (updateData) before it leaves the edit state,
    // so they still get into the record.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "edit:checkBrowse", "edit:editing", "edit:record", "edit:record Name",
                       "edit:updateData", "edit:checkBrowse", "edit:notEditing", "edit:changed"}));
    log.clear();
    people->Close();
    EXPECT_EQ(log, (std::vector<std::string>{"edit:inactive"}));
}

// The links hear of the moves under the guard once; a link failing at that is raised at End, and
// not over a failure that leaves the guard's scope.
TEST_F(DataLinks, ControlsDisabledTellsTheLinksOnceAndRaisesTheirFailureAtEnd) {
    people->Open();
    int changes = 0;
    bool failing = false;
    source.OnDataChange = [&](TObject*, TField*) {
        ++changes;
        if (failing) throw std::runtime_error("a control failed");
    };
    {
        TControlsDisabled quiet(*people);
        // The two moves cancel each other out, yet the links still get their one notice at End.
        people->Next();
        people->First();
        EXPECT_EQ(changes, 0);
        quiet.End();
        EXPECT_EQ(changes, 1);
    }
    // The guard leaving its scope after End adds no second notice.
    EXPECT_EQ(changes, 1);

    failing = true;
    // This guard lives on to the end of the test, so the check after End proves that End gave the
    // controls back even though a link threw, not that a destructor did it later.
    TControlsDisabled quiet(*people);
    people->Next();
    EXPECT_THROW(quiet.End(), std::runtime_error);
    EXPECT_FALSE(people->ControlsDisabled());

    // The failing handler is still in place, so it would throw while the guard is being unwound.
    // The logic_error has to come out instead: a second exception escaping a destructor during
    // unwinding ends the program.
    EXPECT_THROW(
        {
            TControlsDisabled leaving(*people);
            people->First();
            throw std::logic_error("the step that failed");
        },
        std::logic_error);
    EXPECT_FALSE(people->ControlsDisabled());
}

// A control bound to a field under the guard reads its record once, when the links hear of it
// at End, as it does when the dataset opens under the guard; bound with none quiet, at once.
TEST_F(DataLinks, AFieldLinkBoundUnderTheGuardReadsTheRecordAtEnd) {
    std::vector<std::string> reads;
    TFieldDataLink field;
    // One entry per call, so the length of the list counts the reads as well as showing their
    // values.
    field.OnDataChange = [&](TObject*) {
        reads.push_back(field.Field() != nullptr ? field.Field()->AsString() : "none");
    };
    field.SetDataSource(&source);
    people->Open();
    {
        TControlsDisabled quiet(*people);
        field.SetFieldName("Name");
        people->Next();
        people->First();
        EXPECT_TRUE(reads.empty());
        quiet.End();
    }
    EXPECT_EQ(reads, (std::vector<std::string>{people->FieldByName("Name").AsString()}));

    reads.clear();
    field.SetFieldName("");
    field.SetFieldName("Name");
    EXPECT_EQ(reads, (std::vector<std::string>{"none", people->FieldByName("Name").AsString()}));

    reads.clear();
    field.SetFieldName("");
    people->Close();
    {
        // Opening and binding both happen under the guard here, and together they add a single
        // read at End.
        TControlsDisabled quiet(*people);
        people->Open();
        field.SetFieldName("Name");
        quiet.End();
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"none", people->FieldByName("Name").AsString()}));
}

TEST_F(DataLinks, SingleRecordLinksHearBeforeGrids) {
    LoggingLink grid(log, "grid");
    grid.SetBufferCount(5);
    grid.SetDataSource(&source);
    people->Open();
    log.clear();
    people->First();
    // The order holds notice by notice: both links hear checkBrowse before either hears changed.
    EXPECT_EQ(log, (std::vector<std::string>{"edit:checkBrowse", "grid:checkBrowse", "edit:changed",
                                             "grid:changed"}));
}

TEST_F(DataLinks, TheDataSourceFollowsTheStateAndReportsChanges) {
    std::vector<std::string> events;
    source.OnStateChange = [&](TObject*) {
        // The state enters the text as its enum number: 1 while browsing, 2 while editing.
        events.push_back("state " + std::to_string(source.State()));
    };
    source.OnDataChange = [&](TObject*, TField* field) {
        events.push_back(field != nullptr ? "data " + field->FieldName() : "data");
    };
    source.OnUpdateData = [&](TObject*) { events.push_back("update"); };
    people->Open();
    people->Next();
    people->Edit();
    people->FieldByName("Price").SetAsFloat(1);
    people->Post();
    // Open gives "state 1", Next the first "data", Edit "state 2" and "data", the write "data
    // Price", and Post the last three.
    EXPECT_EQ(events, (std::vector<std::string>{"state 1", "data", "state 2", "data", "data Price",
                                                "update", "state 1", "data"}));
    EXPECT_EQ(source.State(), dsBrowse);
    // A disabled source reports dsInactive although its dataset stays open, and its links go
    // inactive with it.
    source.SetEnabled(false);
    EXPECT_EQ(source.State(), dsInactive);
    EXPECT_FALSE(edit.Active());
    source.SetEnabled(true);
    EXPECT_TRUE(edit.Active());
}

TEST_F(DataLinks, DisabledControlsHearOneChangeWhenEnabledAgain) {
    people->Open();
    log.clear();
    // The calls are counted: after two disables the first EnableControls stays silent and the
    // second reports.
    people->DisableControls();
    people->DisableControls();
    people->Next();
    people->Next();
    people->Edit();
    people->EnableControls();
    EXPECT_TRUE(log.empty());
    people->EnableControls();
    EXPECT_EQ(log, (std::vector<std::string>{"edit:editing", "edit:changed"}));
    log.clear();
    people->Cancel();
    people->DisableControls();
    // Cancel has already logged its three entries with the controls enabled; Close under disabled
    // controls is held back and comes out as one "inactive".
    people->Close();
    people->EnableControls();
    EXPECT_EQ(log, (std::vector<std::string>{"edit:checkBrowse", "edit:notEditing", "edit:changed",
                                             "edit:inactive"}));
}

TEST_F(DataLinks, LinksComeAndGoWithTheirSourcesAndDatasets) {
    people->Open();
    // Has no owner, so the test deletes it by hand; the link must then forget its pointer.
    auto* other = new TDataSource(nullptr);
    edit.SetDataSource(other);
    EXPECT_FALSE(edit.Active());
    delete other;
    EXPECT_EQ(edit.DataSource(), nullptr);
    edit.SetDataSource(&source);
    EXPECT_TRUE(edit.Active());
    edit.SetDataSourceFixed(true);
    EXPECT_EQ(DatabaseErrorOf([&] { edit.SetDataSource(nullptr); }),
              "DataSource cannot be changed");
    edit.SetDataSourceFixed(false);
    log.clear();
    // The dataset dies while open: the source drops its pointer and the link hears one "inactive".
    people.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(edit.Active());
    EXPECT_EQ(log, (std::vector<std::string>{"edit:inactive"}));
}

TEST_F(DataLinks, ReadOnlyLinksNeverEditAndEditAsksTheSource) {
    people->Open();
    EXPECT_TRUE(edit.Edit());
    EXPECT_EQ(people->State(), dsEdit);
    people->Cancel();
    source.SetAutoEdit(false);
    EXPECT_FALSE(edit.Edit());
    EXPECT_EQ(people->State(), dsBrowse);
    // Switched back on so that the refusal below comes from the read-only link alone.
    source.SetAutoEdit(true);
    edit.SetReadOnly(true);
    EXPECT_FALSE(edit.Edit());
    // The dataset itself does enter the edit state here, but a read-only link does not count as
    // editing.
    people->Edit();
    EXPECT_FALSE(edit.Editing());
}

TEST_F(DataLinks, FocusRequestsReachTheLinks) {
    people->Open();
    log.clear();
    people->FieldByName("Name").FocusControl();
    EXPECT_EQ(log, (std::vector<std::string>{"edit:focus Name"}));
}

TEST(DataLinkCircles, ASourceCannotFeedTheDatasetItDependsOn) {
    DetailDataSet detail(nullptr, {{"ID", ftInteger}});
    TDataSource detailSource(nullptr);
    // The smallest circle: the detail depends on the very source that is about to show it.
    detail.master = &detailSource;
    EXPECT_EQ(DatabaseErrorOf([&] { detailSource.SetDataSet(&detail); }),
              "Circular datalinks are not allowed");
    EXPECT_TRUE(detailSource.IsLinkedTo(&detail));

    auto master = MakePeople();
    TDataSource masterSource(nullptr);
    masterSource.SetDataSet(master.get());
    detail.master = &masterSource;
    // The chain now runs from detailSource to detail, to masterSource, to master. Followed from
    // detailSource it meets the master; followed from masterSource it ends at the master without
    // meeting the detail.
    detailSource.SetDataSet(&detail);
    // The master cannot take its detail's source as its own master.
    EXPECT_TRUE(master->IsLinkedTo(&detailSource));
    EXPECT_FALSE(detail.IsLinkedTo(&masterSource));
    EXPECT_TRUE(detailSource.IsLinkedTo(master.get()) == false);
}

TEST(FieldDataLink, FollowsItsFieldAndWritesTheControlsValue) {
    auto people = MakePeople();
    TDataSource source(nullptr);
    source.SetDataSet(people.get());
    TFieldDataLink link;
    std::string shown;
    std::string typed;
    int editingChanges = 0;
    link.OnDataChange = [&](TObject*) { shown = link.Field() ? link.Field()->AsString() : "-"; };
    link.OnEditingChange = [&](TObject*) { ++editingChanges; };
    link.OnUpdateData = [&](TObject*) { link.Field()->SetAsString(typed); };
    link.SetFieldName("Name");
    link.SetDataSource(&source);
    // The name alone gives no field while the dataset is closed; the link resolves it when the
    // dataset opens.
    EXPECT_EQ(link.Field(), nullptr);
    people->Open();
    EXPECT_EQ(link.Field(), &people->FieldByName("Name"));
    EXPECT_EQ(shown, "Anna");
    people->Next();
    EXPECT_EQ(shown, "Bernd");
    EXPECT_TRUE(link.Edit());
    EXPECT_TRUE(link.Editing());
    typed = "Bert";
    // Nothing here writes the field directly: Post sets off OnUpdateData, and that handler stores
    // the typed "Bert".
    link.Modified();
    people->Post();
    EXPECT_EQ(people->FieldByName("Name").AsString(), "Bert");
    // One change into editing at Edit and one out of it at Post.
    EXPECT_EQ(editingChanges, 2);
    people->FieldByName("Name").SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    people->Close();
    EXPECT_EQ(link.Field(), nullptr);
    // A wrong name is accepted while the dataset is closed and fails at the next Open.
    link.SetFieldName("Missing");
    EXPECT_EQ(DatabaseErrorOf([&] { people->Open(); }), "Field 'Missing' not found");
}

}  // namespace
}  // namespace koralind::platform::db::testing
