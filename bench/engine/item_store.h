#pragma once

// The work every comparison case does, once per storage engine. Each answer is a checksum of
// what was read or changed, so that a side doing less work shows as a mismatch.

#include <cstdint>
#include <span>
#include <string_view>

#include "item_rows.h"

namespace koralind::bench {

class TItemStore {
public:
    virtual ~TItemStore() = default;
    virtual std::string_view SideName() const = 0;
    // A new, empty ITEMS table (replacing the old one): primary key Id, and with
    // secondaryIndexes ByName (Name) and ByDate (AcquiredDay).
    virtual void Create(bool secondaryIndexes) = 0;
    // commitEvery 0: one transaction for all rows. Every commit reaches the disk.
    virtual void Insert(std::span<const TItemRow> rows, int commitEvery) = 0;
    // Id and name of each key found.
    virtual TChecksum LookupIds(std::span<const std::int32_t> ids) = 0;
    // Id and name of the rows of the category with a price above minPrice; no index helps.
    virtual TChecksum ScanCategoryAbovePrice(std::string_view category, double minPrice) = 0;
    // Id and name of the rows whose name starts with the prefix, through ByName.
    virtual TChecksum NamePrefix(std::string_view prefix) = 0;
    // Id and name of the rows acquired between the days (inclusive), through ByDate.
    virtual TChecksum DateRange(std::int32_t fromDay, std::int32_t toDay) = 0;
    // Raises the price of those rows by 10% (RaisedPrice) in one transaction; id and name of
    // each row changed.
    virtual TChecksum RaisePricesInDateRange(std::int32_t fromDay, std::int32_t toDay) = 0;
    // The same change with no transaction around it: each row is locked, changed and written on
    // its own, as a user's edit is posted; id and name of each row changed.
    virtual TChecksum RaisePricesOneByOne(std::int32_t fromDay, std::int32_t toDay) = 0;
    // Deletes the ids between the bounds (inclusive) in one transaction; id and name of each.
    virtual TChecksum DeleteIdRange(std::int32_t fromId, std::int32_t toId) = 0;
    // Adds the index ByCategory; answers the row count.
    virtual TChecksum AddCategoryIndex() = 0;
    // Id and price (as cents text) of every row, to check the effect of a change.
    virtual TChecksum AllPrices() = 0;
};

}  // namespace koralind::bench
