// File, Load Sample Data on the real main window: the open collection's sample file is imported
// into it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "online/submission/publish_target.h"
#include "online/sample/sample_data.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {
namespace {

// Drives the menu action twice on a real main window: once with no sample file on disk, when a
// message is the only outcome, and once after a second collection of the same template has
// exported its records to the path the import reads. The constructor seeds and starts the program,
// then drops the start-up messages, so the first check sees just what the action reported.
class SampleDataWiringTest : public ProgramTest {
protected:
    SampleDataWiringTest() {
        Seed();
        Start();
        messages_.Messages.clear();
    }
    void Open(std::int32_t cid) {
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    }
};

TEST_F(SampleDataWiringTest, LoadSampleDataImportsTheTemplatesSampleFile) {
    const std::int32_t cid = AddCollection("koralind-stamps", "My Stamps");
    Open(cid);
    Window().ActionList1->Find("actLoadSampleData")->trigger();
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{online::kNoSampleDataMessage});

    // A sample file made from another collection of the template.
    const std::int32_t source = AddCollection("koralind-stamps", "Source");
    for (const char* title : {"Penny Black", "Basel Dove"}) {
        Exec("insert into Stamps (CID, Title) values (" + std::to_string(source) + ", '" + title +
             "')");
    }
    // The rows go in by SQL before the collection opens; the export then reads them through the
    // window's own table, so the source must be the open collection.
    Open(source);
    const std::string sampleFile = online::SampleImportPath(AppPath(), "koralind-stamps");
    std::filesystem::create_directories(std::filesystem::path(sampleFile).parent_path());
    Window().tbl->First();
    online::ExportSampleData({Window().Koralind, "Stamps", source, "koralind-stamps"},
                             *Window().tbl, sampleFile);

    Open(cid);
    // The source's two rows lie in the same Stamps table under another CID. Starting from 0 here
    // means that the count of 2 below comes from the import.
    ASSERT_EQ(Window().tbl->RecordCount(), 0);
    Window().ActionList1->Find("actLoadSampleData")->trigger();
    EXPECT_EQ(Window().tbl->RecordCount(), 2);
    EXPECT_EQ(
        Select("select Title from Stamps where CID=" + std::to_string(cid) + " order by Title"),
        "Basel Dove\nPenny Black\n");
}

}  // namespace
}  // namespace koralind::app::testing
