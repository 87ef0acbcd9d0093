#pragma once

// A database with the system tables and the item table "StampItems" of collection 5 (template
// "stamps"): the fixed item columns, then title, Country, Used (Boolean), Notes (memo) and
// Picture (BLOB), with helpers to add records, list rows and deletions and to read them back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/install/item_table_sql.h"
#include "collection/install/system_tables.h"
#include "online/submission/publish_target.h"
#include "tests/collection/support/database_fixture.h"

namespace koralind::online::testing {

class CollectionTest : public collection::testing::DatabaseTest {
protected:
    static constexpr std::int32_t kCid = 5;

    CollectionTest() {
        collection::CreateSystemTables(*database_);
        Exec(collection::CreateItemTableSql(
            "StampItems",
            "title CHARACTER(120),Country CHARACTER(60),Used BOOLEAN,Notes BLOB(0,1),"
            "Picture BLOB(0,2)"));
    }

    TPublishTarget Target() const { return {database_, "StampItems", kCid, "stamps"}; }

    struct TRecord {
        std::string Title{};
        std::string Country{};
        std::optional<bool> Used{};
        std::string Notes{};
        std::string Picture{};
        bool Marked = true;  // kvModifiedSincePublish
        std::int32_t Cid = kCid;
    };
    // The new record's ITEMID.
    std::int32_t AddRecord(const TRecord& record) {
        auto table = OpenTable("StampItems");
        table->Append();
        table->FieldByName("CID").SetAsInteger(record.Cid);
        table->FieldByName("kvModifiedSincePublish").SetAsBoolean(record.Marked);
        table->FieldByName("title").SetAsString(record.Title);
        if (!record.Country.empty()) table->FieldByName("Country").SetAsString(record.Country);
        if (record.Used) table->FieldByName("Used").SetAsBoolean(*record.Used);
        if (!record.Notes.empty()) table->FieldByName("Notes").SetAsString(record.Notes);
        if (!record.Picture.empty()) table->FieldByName("Picture").SetAsString(record.Picture);
        table->Post();
        return table->FieldByName("ITEMID").AsInteger();
    }
    // Titles of the records still marked, in table order.
    std::string MarkedTitles() {
        return Select("select title from StampItems where kvModifiedSincePublish=true");
    }
    void AddDeleted(std::int32_t cid, std::int32_t itemId) {
        Exec("insert into deleted (cid, itemid) values (" + std::to_string(cid) + ", " +
             std::to_string(itemId) + ")");
    }
};

}  // namespace koralind::online::testing
