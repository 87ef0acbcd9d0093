/*
 * Keeps symbols and declared constants in two vectors sorted by name and finds entries by binary
 * search. Insertion and lookup share one case-insensitive order, so both work only while that
 * order holds. Symbol items sit on the heap and constants in the vector itself, which decides how
 * long a returned pointer lasts.
 */
#include "script/delphi/ident_list.h"

#include <algorithm>

namespace koralind::script::delphi {

// Gives the first position whose name is not below the key, possibly one past the end, so callers
// test the range before the name.
std::size_t TIdentList::LowerBound(std::string_view name) const {
    const auto found = std::lower_bound(
        items_.begin(), items_.end(), name,
        [](const auto& item, std::string_view key) { return CompareNames(item->name, key) < 0; });
    return static_cast<std::size_t>(found - items_.begin());
}

std::pair<TIdentListItem*, bool> TIdentList::Add(std::string name) {
    const std::size_t at = LowerBound(name);
    if (at < items_.size() && SameName(items_[at]->name, name)) return {items_[at].get(), false};
    auto item = std::make_unique<TIdentListItem>();
    item->name = std::move(name);
    TIdentListItem* added = item.get();
    // With A and C present, b goes in at 1 and C moves to 2; only the owning pointers shift, so
    // item addresses stay valid.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return {added, true};
}

TIdentListItem* TIdentList::Find(std::string_view name) const {
    const std::int32_t index = IndexOf(name);
    return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)].get();
}

std::int32_t TIdentList::IndexOf(std::string_view name) const {
    const std::size_t at = LowerBound(name);
    if (at < items_.size() && SameName(items_[at]->name, name))
        return static_cast<std::int32_t>(at);
    return -1;
}

TDeclConstList::TDeclConstList() {
    // The extended-precision literal 3.1415926535897932385, as near as a double holds it.
    Add("pi", platform::Variant(3.1415926535897932385));
}

void TDeclConstList::Add(const std::string& name, const platform::Variant& value) {
    const auto at = std::lower_bound(
        items_.begin(), items_.end(), name,
        [](const auto& item, const std::string& key) { return CompareNames(item.first, key) < 0; });
    // A duplicate is dropped without telling the caller: adding PI keeps the value of pi.
    if (at != items_.end() && SameName(at->first, name)) return;
    items_.insert(at, {name, value});
}

std::int32_t TDeclConstList::IndexOf(std::string_view name) const {
    const auto at = std::lower_bound(
        items_.begin(), items_.end(), name,
        [](const auto& item, std::string_view key) { return CompareNames(item.first, key) < 0; });
    if (at != items_.end() && SameName(at->first, name))
        return static_cast<std::int32_t>(at - items_.begin());
    return -1;
}

// The result points into the vector, so it holds only until an Add inserts another constant.
const platform::Variant* TDeclConstList::Find(std::string_view name) const {
    const std::int32_t index = IndexOf(name);
    return index < 0 ? nullptr : &items_[static_cast<std::size_t>(index)].second;
}

}  // namespace koralind::script::delphi
