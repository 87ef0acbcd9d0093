#pragma once

// The program with a stamps collection open, for the record commands.

#include <QCheckBox>
#include <string>

#include "app/collections/collections_controller.h"
#include "app/records/records_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {

class RecordsTest : public ProgramTest {
protected:
    RecordsTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
        messages_.Messages.clear();
    }

    TRecordsController& Records() { return *Groups().Records; }
    sql::TOSTRELTable& Tbl() { return *Window().tbl; }
    std::string Cid() const { return std::to_string(cid_); }
    std::string ItemTable() { return Window().Collection.ItemTable; }

    // A stamp of the open collection, stored behind the window's back; tbl is refreshed and
    // stands on it. Answers its item id.
    std::int32_t AddStamp(const std::string& title, const std::string& country = "France") {
        Exec("insert into " + ItemTable() + " (CID, Title, Country) values (" + Cid() + ", '" +
             title + "', '" + country + "')");
        const std::int32_t itemId = std::stoi(Select("select max(ITEMID) from " + ItemTable()));
        Tbl().Refresh();
        Tbl().Locate("ITEMID", platform::Variant(itemId), {});
        return itemId;
    }
    std::int32_t CurrentItemId() { return Tbl().FieldByName("ITEMID").AsInteger(); }
    void SetOption(QCheckBox* box, bool checked) { box->setChecked(checked); }

    std::int32_t cid_ = -1;
};

}  // namespace koralind::app::testing
