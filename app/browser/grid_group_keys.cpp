/*
 * Keeps one list of numbers per grouped column, parallel to the records, so that equal texts can
 * be found by comparing ints. Build fills the lists; afterwards Set and Erase must follow each
 * change to the records, or Forget must drop everything, because BuiltFor compares only the
 * columns and the record count, not the texts.
 */
#include "app/browser/grid_group_keys.h"

namespace koralind::app {

void TGridGroupKeys::Build(const std::vector<TGridRecord>& records,
                           const std::vector<int>& columns) {
    columns_ = columns;
    numbers_.assign(columns.size(), {});
    keys_.assign(columns.size(), {});
    for (std::size_t level = 0; level < columns.size(); ++level) {
        std::vector<int>& keys = keys_[level];
        keys.reserve(records.size());
        const auto column = static_cast<std::size_t>(columns[level]);
        for (const TGridRecord& record : records)
            keys.push_back(Number(level, record.Texts.at(column)));
    }
    built_ = true;
}

bool TGridGroupKeys::BuiltFor(const std::vector<int>& columns, std::size_t records) const {
    // With no grouped columns there is no list to measure, so any record count fits.
    return built_ && columns_ == columns && (keys_.empty() || keys_.front().size() == records);
}

void TGridGroupKeys::Forget() {
    built_ = false;
    columns_.clear();
    numbers_.clear();
    keys_.clear();
}

void TGridGroupKeys::Set(std::size_t position, const TGridRecord& record) {
    if (!built_) return;
    for (std::size_t level = 0; level < columns_.size(); ++level) {
        const int key = Number(level, record.Texts.at(static_cast<std::size_t>(columns_[level])));
        std::vector<int>& keys = keys_[level];
        if (position == keys.size()) {
            keys.push_back(key);
        } else {
            keys.at(position) = key;
        }
    }
}

void TGridGroupKeys::Erase(std::size_t position) {
    if (!built_) return;
    // Later positions move down by one, as in the record list. The text keeps its number in
    // numbers_, so it gets the same one if it returns.
    for (std::vector<int>& keys : keys_)
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(position));
}

// Numbers run from 0 in order of first appearance: a, b, a become 0, 1, 0. They tell equal from
// different within one level, not which text sorts first.
int TGridGroupKeys::Number(std::size_t level, const QString& text) {
    QHash<QString, int>& numbers = numbers_[level];
    const auto known = numbers.constFind(text);
    if (known != numbers.cend()) return *known;
    const auto number = static_cast<int>(numbers.size());
    numbers.insert(text, number);
    return number;
}

}  // namespace koralind::app
