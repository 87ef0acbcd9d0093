#pragma once

// Rows grouped by the value of one column, for the "column = value" lookups that a join repeats
// for every row of its owner and an IN sub-select for every row of the outer query: one pass
// over the rows builds it, and each lookup then finds the matching rows at once instead of
// filtering the table again.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace koralind::engine {
class TExpToken;
}

namespace koralind::sql {

class TEqualityProbe {
public:
    // Columns whose "=" the probe answers exactly: the integer types (an auto-increment column
    // reads as its record id), dates and times by their stored numbers, and texts by their keys
    // under the collation of the cursor whose filter the probe stands in for.
    static bool CoversColumnType(std::uint8_t columnType);

    // Before the rows are added; texts compare as a filter on a cursor of that language and sort.
    void Clear(std::uint16_t language = 0, std::uint16_t sort = 0);
    // The row with that number has the value (read from a column of the probe's type); rows are
    // added in the order the lookups must give them.
    void Add(const engine::TExpToken& value, std::int32_t row);
    // After the last row: groups the rows by value.
    void Seal();

    // The rows whose value "=" holds for value, in the order they were added; nullopt when the
    // comparison with value is not the plain equality the probe answers (a value of another
    // type, or a text ending in "*", which a filter takes for a prefix), so that the caller
    // compares the rows itself. A NULL value meets the rows whose value is NULL: the expression
    // language holds two NULLs equal.
    std::optional<std::span<const std::int32_t>> Find(const engine::TExpToken& value,
                                                      std::uint8_t columnType) const;

private:
    // The number a value of the probe's column type stands for; nullopt for a NULL. A text
    // stands for the number of its key, given to each new key as the rows are added.
    std::optional<std::int64_t> AddedKeyOf(const engine::TExpToken& value);
    // nullopt as well for a text no row has.
    std::optional<std::int64_t> FoundKeyOf(const engine::TExpToken& value) const;

    std::uint16_t language_ = 0;
    std::uint16_t sort_ = 0;
    std::unordered_map<std::string, std::int64_t> textKeys_;
    std::vector<std::pair<std::int64_t, std::int32_t>> added_;
    std::vector<std::int32_t> nullRows_;
    std::vector<std::int32_t> rows_;  // grouped by key, each group in the order added
    std::unordered_map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> groups_;
};

}  // namespace koralind::sql
