#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "item_store.h"

namespace koralind::engine {
class TDataCursor;
class TDataDirectory;
}  // namespace koralind::engine

namespace koralind::bench {

// The ITEMS table in our engine, worked through one bare cursor: the engine alone, beside the
// table component, so that the difference shows what the component adds. Every change runs in
// a directory transaction, whose commit flushes the files to disk.
class TOstrelItemStore final : public TItemStore {
public:
    explicit TOstrelItemStore(const std::string& folder);
    ~TOstrelItemStore() override;

    std::string_view SideName() const override { return "cursor"; }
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
    using TRecord = std::vector<std::uint8_t>;
    void OpenCursor(bool exclusive);
    TRecord NewRecord() const;
    void SetText(TRecord& record, std::uint16_t field, std::string_view text, int size);
    void SetInt(TRecord& record, std::uint16_t field, std::int32_t value);
    std::string Text(const TRecord& record, std::uint16_t field) const;
    std::int32_t Int(const TRecord& record, std::uint16_t field) const;
    double Price(const TRecord& record) const;
    void WriteRow(const TItemRow& row);
    TChecksum WalkIdsAndNames(TRecord& record);
    // Id and name of the rows the filter lets through, in the order of the index.
    TChecksum FilteredIdsAndNames(const std::string& indexName, const std::string& condition);
    void SetDateRange(std::int32_t fromDay, std::int32_t toDay);
    // Writes each record of the date range with its price raised; with lockFirst each record is
    // locked before it is changed, as an edit outside a transaction must be.
    TChecksum RaiseEachPrice(std::int32_t fromDay, std::int32_t toDay, bool lockFirst);

    engine::TDataDirectory* directory_ = nullptr;
    std::unique_ptr<engine::TDataCursor> cursor_;
};

}  // namespace koralind::bench
