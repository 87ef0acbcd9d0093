#pragma once

#include <memory>
#include <string>

#include "item_store.h"

namespace koralind::platform::db {
class TField;
}
namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELTable;
}  // namespace koralind::sql

namespace koralind::bench {

// The ITEMS table in our engine as the application uses it: a table component on a database
// component of the default session. Rows go in with Append, field values and Post, changes run
// in the database's transaction (whose commit flushes the files to disk), lookups use FindKey,
// ranges SetRange on an index, and the conditions no index answers are the dataset's filter.
class TTableItemStore final : public TItemStore {
public:
    explicit TTableItemStore(const std::string& folder);
    ~TTableItemStore() override;

    std::string_view SideName() const override { return "ours"; }
    void Create(bool secondaryIndexes) override;
    void Insert(std::span<const TItemRow> rows, int commitEvery) override;
    TChecksum LookupIds(std::span<const std::int32_t> ids) override;
    TChecksum ScanCategoryAbovePrice(std::string_view category, double minPrice) override;
    TChecksum NamePrefix(std::string_view prefix) override;
    TChecksum DateRange(std::int32_t fromDay, std::int32_t toDay) override;
    TChecksum RaisePricesInDateRange(std::int32_t fromDay, std::int32_t toDay) override;
    TChecksum RaisePricesOneByOne(std::int32_t fromDay, std::int32_t toDay) override;
    TChecksum DeleteIdRange(std::int32_t fromId, std::int32_t toId) override;
    TChecksum AddCategoryIndex() override;
    TChecksum AllPrices() override;

private:
    void OpenTable();
    void CloseTable();
    void AppendRow(const TItemRow& row);
    // Id and name of every record of the table's current view.
    TChecksum ViewIdsAndNames();
    // Id and name of the records the filter lets through, in the order of the index.
    TChecksum FilteredIdsAndNames(const std::string& indexName, const std::string& filter);
    void SetDateRange(std::int32_t fromDay, std::int32_t toDay);
    void ClearRange();
    // Edits and posts each record of the date range with its price raised.
    TChecksum RaiseEachPrice(std::int32_t fromDay, std::int32_t toDay);

    std::unique_ptr<sql::TOSTRELDatabase> database_;
    std::unique_ptr<sql::TOSTRELTable> table_;
    platform::db::TField* id_ = nullptr;
    platform::db::TField* name_ = nullptr;
    platform::db::TField* category_ = nullptr;
    platform::db::TField* acquired_ = nullptr;
    platform::db::TField* price_ = nullptr;
    platform::db::TField* memo_ = nullptr;
};

}  // namespace koralind::bench
