// Customize Collection Explorer on the real main window: the chosen grouping is kept with the
// collection and comes back when it is opened again.

#include <gtest/gtest.h>

#include "app/collections/collections_controller.h"
#include "app/explorer/grouping_dialog.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Seeding comes before starting, so a test begins with the program already running and adds its
// collections afterwards.
class GroupingWiringTest : public ProgramTest {
protected:
    GroupingWiringTest() {
        Seed();
        Start();
    }
    // The result of ItemOf is dereferenced without a check, so cid must belong to a collection
    // that was already added.
    void Open(std::int32_t cid) {
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    }
};

TEST_F(GroupingWiringTest, OkKeepsTheGroupingWithTheCollection) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Open(cid);
    ASSERT_EQ(Window().Collection.GroupedFields, std::vector<std::string>{"Country"});
    std::string added;
    // Runs while the action's trigger() call is still in progress. If a different dialog came up,
    // it would be rejected and added would stay empty, which the assertion after the trigger
    // catches.
    dialogs_ = [&added](QDialog& dialog) {
        auto* grouping = qobject_cast<explorer::TfrmCollection*>(&dialog);
        if (grouping == nullptr) return static_cast<int>(QDialog::Rejected);
        added = grouping->Available()->Names().at(0);
        // The taken field lands ahead of the existing one, hence the expected order of added first
        // and then "Country".
        grouping->Grouped()->TakeField(*grouping->Available(), 0, 0);
        return static_cast<int>(QDialog::Accepted);
    };
    Window().ActionList1->Find("actCustomizeExplorer")->trigger();
    ASSERT_FALSE(added.empty());
    const std::vector<std::string> expected{added, "Country"};
    EXPECT_EQ(Window().Collection.GroupedFields, expected);

    // Closing and opening again makes the second comparison look at the restored grouping, not at
    // what the dialog left in the window.
    Groups().Collections->CloseCollection();
    Open(cid);
    EXPECT_EQ(Window().Collection.GroupedFields, expected);
}

}  // namespace
}  // namespace koralind::app::testing
