#pragma once

#include <memory>
#include <string>

#include "item_store.h"

struct sqlite3;

namespace koralind::bench {

// The ITEMS table in an SQLite database file, written through prepared statements with
// synchronous=FULL: each commit is on disk before it returns, as ours is.
class TSqliteItemStore final : public TItemStore {
public:
    explicit TSqliteItemStore(const std::string& folder);
    ~TSqliteItemStore() override;

    std::string_view SideName() const override { return "sqlite"; }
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
    void Execute(const char* sql);
    sqlite3* db_ = nullptr;
};

}  // namespace koralind::bench
