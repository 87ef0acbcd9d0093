#pragma once

// Table components over the dataset fixture's tables.

#include <memory>
#include <string>

#include "dataset_fixture.h"
#include "sql/table.h"

namespace koralind::sql::table_test {

class TableTest : public dataset_test::DataSetTest {
protected:
    // A table component on the database "Test", not yet open.
    std::unique_ptr<TOSTRELTable> MakeComponent(const std::string& tableName) {
        auto table = std::make_unique<TOSTRELTable>(nullptr);
        table->SetDatabaseName("Test");
        table->SetTableName(tableName);
        return table;
    }

    // Orders: PersonID integer, OrderNo integer (primary over both), Item string 20 (secondary
    // "ByItem", case-insensitive, not unique). Person 1 has orders 1 and 2, person 2 order 1,
    // person 4 orders 1 to 3.
    void CreateOrders() {
        using namespace engine;
        CreateTable("Orders", {{dataset_test::Field("PersonID", fldInteger),
                                dataset_test::Field("OrderNo", fldInteger),
                                dataset_test::Field("Item", fldString, 20)},
                               dataset_test::IndexLayout{"", {1, 2}},
                               {dataset_test::IndexLayout{"ByItem", {3}, false, false, true}}});
        const struct {
            int person, order;
            const char* item;
        } rows[] = {{1, 1, "lamp"}, {1, 2, "desk"},  {2, 1, "chair"},
                    {4, 1, "pen"},  {4, 2, "Paper"}, {4, 3, "ink"}};
        for (const auto& row : rows) {
            AddRecord("Orders",
                      {std::int64_t{row.person}, std::int64_t{row.order}, std::string(row.item)});
        }
    }
};

}  // namespace koralind::sql::table_test
