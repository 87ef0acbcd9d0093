#pragma once

#include <string>

namespace koralind::app {

// One column of the record grid as the collection keeps it: bound to an item-table field, with
// its caption, width (kept while the column is hidden or grouped), group index (-1: not grouped)
// and whether the user shows it.
struct TGridColumn {
    std::string FieldName;
    std::string Caption;
    int Width = 0;
    int GroupIndex = -1;
    bool Visible = true;

    bool Grouped() const { return GroupIndex >= 0; }
    bool operator==(const TGridColumn&) const = default;
};

}  // namespace koralind::app
