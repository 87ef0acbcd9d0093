#pragma once

// The stamps of the application benchmark on SQLite, the reference each case is compared with:
// the item table's columns, with the indexes a collector's database would have (the item id as
// the key, the collection id).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace koralind::app::bench {

// An order-free checksum of the rows a side saw, so that both sides can be checked to have seen
// the same ones.
class TRowSum {
public:
    void Add(std::string_view cell);
    void EndRow();
    std::int64_t Rows() const { return rows_; }
    bool operator==(const TRowSum&) const = default;

private:
    std::uint64_t row_ = 1469598103934665603ull;
    std::uint64_t sum_ = 0;
    std::int64_t rows_ = 0;
};

using TSqlValue = std::variant<std::int64_t, std::string>;

class TSqliteStamps {
public:
    // A database file in folder holding StampCount() rows of collection cid.
    TSqliteStamps(const std::string& folder, std::int32_t cid);
    ~TSqliteStamps();
    TSqliteStamps(const TSqliteStamps&) = delete;
    TSqliteStamps& operator=(const TSqliteStamps&) = delete;

    // Runs a statement with its parameters and reads every row; the first summedColumns
    // columns of each row, as text, go into sum.
    void Select(const std::string& sql, const std::vector<TSqlValue>& parameters, TRowSum& sum,
                int summedColumns = 1);

private:
    void Execute(const std::string& sql);
    sqlite3* db_ = nullptr;
};

}  // namespace koralind::app::bench
