// Search Koralind Online on the real main window: after its checks the search form comes up over
// the open collection, with the collection's edit pages closed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/pages/koralind.h"
#include "online/search/search_form.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

class OnlineSearchWiringTest : public ProgramTest {
protected:
    OnlineSearchWiringTest() {
        Seed();
        std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
        std::ofstream(SettingsFile()) << "[Online]\nOnlineServiceHost=localhost\n";
        Start();
        messages_.Messages.clear();
        dialogs_ = [this](QDialog& dialog) {
            if (qobject_cast<online::TfrmSearch*>(&dialog) != nullptr) ++searchForms_;
            return static_cast<int>(QDialog::Accepted);  // the connection prompt says OK
        };
    }
    int searchForms_ = 0;
};

TEST_F(OnlineSearchWiringTest, TheSearchFormComesUpOnlyForAnOnlineEnabledCollection) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Exec("update collections set onlineenabled=false");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    Window().ActionList1->Find("actSearchOnline")->trigger();
    EXPECT_EQ(searchForms_, 0);
    ASSERT_EQ(messages_.Messages.size(), 1u);

    Exec("update collections set onlineenabled=true");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    // As a visit to the Edit page with "close editing window" unchecked leaves them.
    Window().BuildEditPages();
    ASSERT_NE(Window().Vesk->PageControl(), nullptr);
    Window().ActionList1->Find("actSearchOnline")->trigger();
    EXPECT_EQ(searchForms_, 1);
    EXPECT_EQ(Window().Vesk->PageControl(), nullptr);
    EXPECT_EQ(Window().GSPages1->ActivePageIndex(), 0);
}

}  // namespace
}  // namespace koralind::app::testing
