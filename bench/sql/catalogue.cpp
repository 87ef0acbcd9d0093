/*
 * Makes the rows that the engines load and folds their answers into a checksum. The items are
 * drawn from one generator with a fixed seed, so within one build the same count gives the same
 * rows; an added or moved draw shifts the values after it. The checksum hashes a row's values in
 * order from BeginRow on, and EndRow adds that hash to a wrapping sum. Column order therefore
 * matters and row order does not.
 */
#include "catalogue.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace koralind::bench::sql {
namespace {

std::string Word(std::mt19937& random, int minLength, int maxLength) {
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string word;
    for (int n = length(random); n > 0; --n) word += static_cast<char>(letter(random));
    return word;
}

}  // namespace

std::int32_t ItemCount() {
    if (const char* rows = std::getenv("KORALIND_BENCH_ROWS")) {
        // Text that is no number parses as 0 and falls through to the default, as negative counts
        // do.
        const long count = std::strtol(rows, nullptr, 10);
        if (count > 0) return static_cast<std::int32_t>(count);
    }
    return 100'000;
}

std::vector<TCatalogueItem> MakeItems(std::int32_t count) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> country(0, 99);
    std::uniform_int_distribution<int> year(1840, 2025);
    std::uniform_int_distribution<int> cents(1, 500'000);
    std::uniform_int_distribution<int> maker(1, kMakerCount + kMakerCount / 10);
    std::uniform_int_distribution<int> memoWords(3, 20);
    std::vector<TCatalogueItem> items(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TCatalogueItem& item = items[static_cast<std::size_t>(i)];
        item.Id = i + 1;
        item.Title =
            Word(random, 3, 10) + " " + Word(random, 3, 12) + " " + std::to_string(random() % 1000);
        item.Country = "C" + std::to_string(country(random));
        item.Year = year(random);
        item.Value = cents(random) / 100.0;
        item.Maker = maker(random);
        for (int n = memoWords(random); n > 0; --n) item.Memo += Word(random, 2, 9) + " ";
    }
    return items;
}

std::string MakerName(std::int32_t id) {
    return "Maker " + std::to_string(id);
}

std::string RegionName(std::int32_t id) {
    return "Region " + std::to_string(id);
}

void TChecksum::Mix(std::uint64_t value) {
    row_ = (row_ ^ value) * 1099511628211ull;
}

void TChecksum::Text(std::string_view text) {
    for (char c : text) Mix(static_cast<unsigned char>(c));
    // An end mark above any byte value keeps "ab", "c" apart from "a", "bc"; numbers and nulls
    // have marks of their own.
    Mix(0x100);
}

void TChecksum::Number(double value) {
    Mix(static_cast<std::uint64_t>(std::llround(value * 10)));
    Mix(0x200);
}

void TChecksum::Null() {
    Mix(0x300);
}

void TChecksum::EndRow() {
    sum_ += row_;
    ++rows_;
}

}  // namespace koralind::bench::sql
