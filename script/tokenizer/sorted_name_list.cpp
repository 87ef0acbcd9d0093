/*
 * Keeps names sorted and unique under CompareAsciiText, with lookup, insertion and removal all
 * resting on the same binary search, so names_ must stay in that order.
 */
#include "script/tokenizer/sorted_name_list.h"

#include <algorithm>

#include "script/tokenizer/reserved_words.h"

namespace koralind::script::tokenizer {
namespace {

auto LowerBound(const std::vector<std::string>& names, std::string_view name) {
    return std::lower_bound(
        names.begin(), names.end(), name,
        [](const std::string& a, std::string_view b) { return CompareAsciiText(a, b) < 0; });
}

}  // namespace

TSortedNameList::TSortedNameList(std::initializer_list<std::string> names) {
    // Going through Add lets the names come unsorted and repeated: "Win32", "debug", "WIN32"
    // becomes "debug", "Win32".
    for (const std::string& name : names) Add(name);
}

int TSortedNameList::IndexOf(std::string_view name) const {
    const auto at = LowerBound(names_, name);
    // LowerBound gives the first name not below the one sought, which may be a different name,
    // hence the test for equality. Positions hold only until the next Add or Remove.
    if (at == names_.end() || !SameAsciiText(*at, name)) return -1;
    return static_cast<int>(at - names_.begin());
}

void TSortedNameList::Add(std::string_view name) {
    const auto at = LowerBound(names_, name);
    if (at != names_.end() && SameAsciiText(*at, name)) return;
    names_.insert(at, std::string(name));
}

void TSortedNameList::Remove(std::string_view name) {
    const int index = IndexOf(name);
    if (index >= 0) names_.erase(names_.begin() + index);
}

}  // namespace koralind::script::tokenizer
