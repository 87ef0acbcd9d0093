/*
 * Builds the benchmark's input from fixed seeds and holds the arithmetic its answers are checked
 * with. The word, name and memo helpers all draw from the one generator that MakeItemRows passes
 * them, so the order of the draws is part of the data: an added or moved draw changes what follows
 * it.
 */
#include "item_rows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace koralind::bench {
namespace {

constexpr std::string_view kCategories[] = {"Books", "Coins",  "Stamps", "Records",
                                            "Films", "Comics", "Games",  "Minerals"};

std::string RandomWord(std::mt19937& random, int minLength, int maxLength) {
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string word(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : word) c = static_cast<char>(letter(random));
    return word;
}

std::string RandomName(std::mt19937& random) {
    // The minimum of 4 letters guarantees that name[0] exists; the longest name is 12 + 1 + 10 =
    // 23 bytes, within kNameSize.
    std::string name = RandomWord(random, 4, 12);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + " " + RandomWord(random, 3, 10);
}

std::string RandomMemo(std::mt19937& random) {
    std::uniform_int_distribution<int> words(10, 40);
    std::string memo;
    for (int n = words(random); n > 0; --n) memo += RandomWord(random, 2, 9) + " ";
    return memo;
}

}  // namespace

std::vector<TItemRow> MakeItemRows(std::int32_t count) {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> category(0, std::size(kCategories) - 1);
    std::uniform_int_distribution<std::int32_t> day(0, kDaySpan - 1);
    std::uniform_int_distribution<int> cents(100, 50'000);
    std::vector<TItemRow> rows(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TItemRow& row = rows[static_cast<std::size_t>(i)];
        row.Id = i + 1;
        row.Name = RandomName(random);
        row.Category = kCategories[category(random)];
        row.AcquiredDay = kFirstDay + day(random);
        row.Price = cents(random) / 100.0;
        row.Memo = RandomMemo(random);
    }
    return rows;
}

std::vector<std::span<const TItemRow>> Batches(std::span<const TItemRow> rows, int commitEvery) {
    // Without a positive commitEvery, the step is the whole input. 25 rows with commitEvery 10
    // give batches of 10, 10 and 5; empty rows give no batch, so the zero step is never used. The
    // spans point into the caller's rows, which must outlive them.
    const std::size_t size = commitEvery > 0 ? static_cast<std::size_t>(commitEvery) : rows.size();
    std::vector<std::span<const TItemRow>> batches;
    for (std::size_t start = 0; start < rows.size(); start += size)
        batches.push_back(rows.subspan(start, std::min(size, rows.size() - start)));
    return batches;
}

std::vector<std::int32_t> RandomIds(std::int32_t count, std::int32_t maxId) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::int32_t> id(1, maxId);
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    // Drawn independently, so an id can occur more than once; maxId must be at least 1.
    for (std::int32_t& value : ids) value = id(random);
    return ids;
}

void TChecksum::Add(std::int32_t id, std::string_view text) {
    ++Count;
    // Unsigned arithmetic wraps on overflow, which is harmless here. std::hash promises equal
    // results only within one run of the program, so a Sum must not be stored and compared later.
    Sum += static_cast<std::uint64_t>(id) * 1'000'003u + std::hash<std::string_view>{}(text);
}

double RaisedPrice(double price) {
    // Times 110 is the raised price in cents: 19.99 gives 2198.9, rounded to 2199, so 21.99.
    return std::round(price * 110.0) / 100.0;
}

}  // namespace koralind::bench
