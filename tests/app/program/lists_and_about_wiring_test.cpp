// Tools, Manage Lists and Help, About Koralind on the real main window: their dialogs come up
// through the window's modal dialogs.

#include <gtest/gtest.h>

#include <QListWidget>

#include "app/about/about_box.h"
#include "app/collections/collections_controller.h"
#include "app/lists/manage_lists_dialog.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

class ListsAndAboutWiringTest : public ProgramTest {
protected:
    ListsAndAboutWiringTest() {
        Seed();
        Start();
        // Start-up may have left messages; they are dropped so that the exact comparisons see only
        // what a command says.
        messages_.Messages.clear();
        // Answers in place of a user: it notes the dialog, reads the list count while the dialog
        // still exists, and returns Rejected so that the command can finish.
        dialogs_ = [this](QDialog& dialog) {
            shown_.push_back(&dialog);
            if (auto* lists = qobject_cast<lists::TfrmManageLists*>(&dialog)) {
                listNames_ = lists->ListChooser()->count();
            }
            return static_cast<int>(QDialog::Rejected);
        };
    }
    void Trigger(const char* action) { Window().ActionList1->Find(action)->trigger(); }

    // Used for its size only: a dialog need not outlive the command that showed it, so the
    // pointers are not followed later.
    std::vector<QDialog*> shown_;
    // Stays -1 until a lists dialog is shown, which keeps "not shown" apart from "shown with no
    // lists".
    int listNames_ = -1;
};

TEST_F(ListsAndAboutWiringTest, ManageListsNeedsAnOpenCollectionThenShowsItsLists) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Trigger("actManageLists");
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{"You must first open a collection"});

    Exec("insert into picklistchoices (cid, lid, item) values (" + std::to_string(cid) +
         ", 'Printers', 'De La Rue')");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    Trigger("actManageLists");
    ASSERT_EQ(shown_.size(), 1u);
    // The bound is one, for the Printers list inserted above, and leaves room for other lists.
    EXPECT_GE(listNames_, 1);
}

TEST_F(ListsAndAboutWiringTest, AboutShowsTheAboutBox) {
    Trigger("actAbout");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{});
}

}  // namespace
}  // namespace koralind::app::testing
