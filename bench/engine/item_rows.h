#pragma once

// The rows both storage engines are given: a catalogue item as the collection screens hold it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::bench {

struct TItemRow {
    std::int32_t Id = 0;
    std::string Name;      // capitalised word, at most kNameSize bytes
    std::string Category;  // one of kCategories
    std::int32_t AcquiredDay = 0;  // days since 1899-12-30
    double Price = 0;              // whole cents
    std::string Memo;
};

inline constexpr int kNameSize = 40;
inline constexpr int kCategorySize = 20;
inline constexpr std::int32_t kFirstDay = 36526;  // 2000-01-01
inline constexpr std::int32_t kDaySpan = 20 * 365;

// Ids 1..count in order; the same seed gives the same rows on every run.
std::vector<TItemRow> MakeItemRows(std::int32_t count);

// The cases on a large table (adding an index, peak memory) take ten times the rows of the
// others and load them with a commit every 10,000 rows.
constexpr std::int32_t LargeRowCount(std::int32_t rowCount) { return rowCount * 10; }
constexpr int kLargeLoadCommitEvery = 10'000;
// The rows in consecutive batches of commitEvery (0: one batch of them all), in order.
std::vector<std::span<const TItemRow>> Batches(std::span<const TItemRow> rows, int commitEvery);
// count ids drawn from 1..maxId.
std::vector<std::int32_t> RandomIds(std::int32_t count, std::int32_t maxId);

// An answer both sides must agree on. The sum is order-free, so that two engines returning the
// same rows in another order still match.
struct TChecksum {
    std::int64_t Count = 0;
    std::uint64_t Sum = 0;
    void Add(std::int32_t id, std::string_view text);
    bool operator==(const TChecksum&) const = default;
};

// The stored price of a raised one: 10% up, kept in whole cents.
double RaisedPrice(double price);

}  // namespace koralind::bench
