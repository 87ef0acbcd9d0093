#pragma once

// The catalogue both SQL engines work on, and the order-free checksum of the answers they give.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::bench::sql {

// items: id, title, country, year, value, maker, memo. makers: the 1,000-row lookup table
// (id, name, region); regions: 20 rows (id, name). An item's maker runs to 1,100, so a left
// join finds no maker for about one item in eleven.
struct TCatalogueItem {
    std::int32_t Id = 0;
    std::string Title;    // two words and a number: nearly every title is its own group
    std::string Country;  // one of 100
    std::int32_t Year = 0;
    double Value = 0;  // whole cents
    std::int32_t Maker = 0;
    std::string Memo;
};

inline constexpr std::int32_t kMakerCount = 1000;
inline constexpr std::int32_t kRegionCount = 20;

// 100,000 rows, or KORALIND_BENCH_ROWS when set (for a run under a profiler).
std::int32_t ItemCount();
std::vector<TCatalogueItem> MakeItems(std::int32_t count);
std::string MakerName(std::int32_t id);
std::string RegionName(std::int32_t id);

// Every value of a row goes in as text or as a number rounded to a tenth, so that the two
// engines' number types and their summation orders do not matter; rows add up order-free.
class TChecksum {
public:
    void BeginRow() { row_ = 1469598103934665603ull; }
    void Text(std::string_view text);
    void Number(double value);
    void Null();
    void EndRow();
    std::int64_t Rows() const { return rows_; }
    bool operator==(const TChecksum& other) const {
        return sum_ == other.sum_ && rows_ == other.rows_;
    }

private:
    void Mix(std::uint64_t value);
    std::uint64_t row_ = 0;
    std::uint64_t sum_ = 0;
    std::int64_t rows_ = 0;
};

}  // namespace koralind::bench::sql
