// The window's announcements that the command groups listen to instead of calling each other:
// a collection opened (once everything is wired to it), closed, and a move to another record.

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browser/browser_controller.h"
#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

class OpenCollectionSignalsTest : public ProgramTest {
protected:
    OpenCollectionSignalsTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        for (const char* title : {"Penny Black", "Blue Mauritius", "Inverted Jenny"}) {
            Exec("insert into Stamps (CID, Title) values (" + std::to_string(cid_) + ", '" + title +
                 "')");
        }
        TForm1& form = Window();
        QObject::connect(&form, &TForm1::CollectionOpened, &form, [this, &form] {
            events_.push_back("opened " + std::to_string(form.Collection.CID) +
                              (form.tbl->Active() ? " tbl open" : " tbl closed") +
                              (form.Loading || form.Busy ? " busy" : ""));
        });
        QObject::connect(&form, &TForm1::CollectionClosed, &form, [this, &form] {
            events_.push_back("closed " + std::to_string(form.Collection.CID));
        });
        QObject::connect(&form, &TForm1::CurrentRecordChanged, &form, [this] { ++moves_; });
        messages_.Messages.clear();
    }
    void Open() { Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_)); }

    std::int32_t cid_ = -1;
    std::vector<std::string> events_;
    int moves_ = 0;
};

TEST_F(OpenCollectionSignalsTest, OpeningIsAnnouncedOnceWiredAndTheListenersFollowIt) {
    Open();
    const std::string cid = std::to_string(cid_);
    EXPECT_EQ(events_, std::vector<std::string>{"opened " + cid + " tbl open"});
    // The explorer regrouped the records on the announcement.
    ASSERT_EQ(Window().tvGroup->topLevelItemCount(), 1);

    Groups().Collections->CloseCollection();
    EXPECT_EQ(events_, (std::vector<std::string>{"opened " + cid + " tbl open", "closed -1"}));
    EXPECT_EQ(Window().tvGroup->topLevelItemCount(), 0);
}

TEST_F(OpenCollectionSignalsTest, AFailedOpeningAnnouncesOnlyTheClosing) {
    Exec("delete from Collections where CID = " + std::to_string(cid_));
    EXPECT_THROW(Open(), std::runtime_error);
    EXPECT_EQ(events_, std::vector<std::string>{"closed -1"});
}

TEST_F(OpenCollectionSignalsTest, MovingToAnotherRecordIsAnnounced) {
    Open();
    moves_ = 0;
    // Penny Black, the first record added, is the last by title in the grid.
    Groups().Browser->PriorRecord();
    EXPECT_GE(moves_, 1);
    const int afterPrior = moves_;
    Groups().Browser->NextRecord();
    EXPECT_GT(moves_, afterPrior);
}

}  // namespace
}  // namespace koralind::app::testing
