/*
 * Sorts rows into groups by the value of one column and answers equality lookups from those
 * groups. The calls go Clear, Add for each row, Seal, then Find as often as needed. Each value
 * that is not NULL becomes a 64-bit key: numbers, dates and times by their stored number, texts by
 * a running number from textKeys_. Rows with NULL bypass the keys and wait in nullRows_. Find
 * returns views into the probe's own vectors, so they hold only until the probe is filled again.
 */
#include "sql/engine/equality_probe.h"

#include <algorithm>

#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"
#include "sql/engine/text_equality_key.h"

namespace koralind::sql {

using namespace engine;

namespace {

bool IsIntegerFamily(std::uint8_t type) {
    return type == fldSmallInt || type == fldInteger || type == fldWord;
}

// A value meets a column of columnType through the plain equality of keys: integers of any
// width with each other (they compare as numbers), a date, a time or a text only with its own
// type.
bool ComparesAsKey(std::uint8_t valueType, std::uint8_t columnType) {
    // An integer column accepts a value of any of the three integer types, since 7 gives key 7 in
    // each; a text value against it is not answered.
    if (IsIntegerFamily(columnType)) return IsIntegerFamily(valueType);
    return valueType == columnType;
}

// Each type is read at its own width and sign: the bits of a Word 65535 read as a SmallInt would
// give -1. Dates and times fall to the 32-bit default.
std::int64_t NumberOf(const TExpToken& value) {
    switch (value.Type) {
        case fldSmallInt:
            return value.Read<std::int16_t>();
        case fldWord:
            return value.Read<std::uint16_t>();
        default:
            return value.Read<std::int32_t>();
    }
}

}  // namespace

bool TEqualityProbe::CoversColumnType(std::uint8_t columnType) {
    return IsIntegerFamily(columnType) || columnType == fldDate || columnType == fldTime ||
           columnType == fldString;
}

std::optional<std::int64_t> TEqualityProbe::AddedKeyOf(const TExpToken& value) {
    if (value.IsNull) return std::nullopt;
    if (value.Type != fldString) return NumberOf(value);
    const auto next = static_cast<std::int64_t>(textKeys_.size());
    // try_emplace ignores next when the key exists, so equal texts share one number: the first
    // text gets 0, a different one 1, and the first again 0.
    return textKeys_.try_emplace(TextEqualityKey(language_, sort_, value.String()), next)
        .first->second;
}

std::optional<std::int64_t> TEqualityProbe::FoundKeyOf(const TExpToken& value) const {
    if (value.Type != fldString) return NumberOf(value);
    const auto found = textKeys_.find(TextEqualityKey(language_, sort_, value.String()));
    // A text that no row has gets no number here, so a lookup never changes the table of keys.
    if (found == textKeys_.end()) return std::nullopt;
    return found->second;
}

// Text keys depend on language and sort, so both are replaced together with everything built under
// the old ones.
void TEqualityProbe::Clear(std::uint16_t language, std::uint16_t sort) {
    language_ = language;
    sort_ = sort;
    textKeys_.clear();
    added_.clear();
    nullRows_.clear();
    rows_.clear();
    groups_.clear();
}

void TEqualityProbe::Add(const TExpToken& value, std::int32_t row) {
    const std::optional<std::int64_t> key = AddedKeyOf(value);
    if (key) {
        added_.emplace_back(*key, row);
    } else {
        nullRows_.push_back(row);
    }
}

void TEqualityProbe::Seal() {
    // Rows are added in increasing order: sorting the pairs whole keeps that order per key.
    std::sort(added_.begin(), added_.end());
    rows_.resize(added_.size());
    groups_.reserve(added_.size());
    // Each pass takes one run of equal keys. The sorted pairs (5,1), (5,4), (7,2) give rows_ 1, 4,
    // 2, with key 5 at positions 0 up to 2 and key 7 at 2 up to 3, the end not included.
    for (std::size_t begin = 0; begin < added_.size();) {
        std::size_t end = begin;
        while (end < added_.size() && added_[end].first == added_[begin].first) {
            rows_[end] = added_[end].second;
            ++end;
        }
        groups_.emplace(added_[begin].first, std::make_pair(static_cast<std::uint32_t>(begin),
                                                            static_cast<std::uint32_t>(end)));
        begin = end;
    }
    // The pairs are needed only for building; lookups use rows_ and groups_.
    added_.clear();
    added_.shrink_to_fit();
}

std::optional<std::span<const std::int32_t>> TEqualityProbe::Find(const TExpToken& value,
                                                                  std::uint8_t columnType) const {
    // Tested before the type, so a NULL of any type meets the NULL rows, and the list is empty
    // when there are none.
    if (value.IsNull) return std::span<const std::int32_t>(nullRows_);
    if (!ComparesAsKey(value.Type, columnType)) return std::nullopt;
    if (value.Type == fldString && value.String().ends_with('*')) return std::nullopt;
    const std::optional<std::int64_t> key = FoundKeyOf(value);
    const auto group = key ? groups_.find(*key) : groups_.end();
    // An empty list is a definite answer, no row matches; nullopt above means the caller has to
    // compare the rows itself.
    if (group == groups_.end()) return std::span<const std::int32_t>();
    return std::span<const std::int32_t>(rows_.data() + group->second.first,
                                         group->second.second - group->second.first);
}

}  // namespace koralind::sql
