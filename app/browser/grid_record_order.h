#pragma once

#include <QCollator>
#include <vector>

#include "app/browser/grid_record_source.h"

namespace koralind::app {

// What the grid orders its records by: the grouped columns outermost first, then the sort
// column (-1: none) ascending or descending; records alike in all of them keep their positions'
// order.
struct TGridOrderKeys {
    std::vector<int> GroupColumns;
    int SortColumn = -1;
    bool Descending = false;

    bool operator==(const TGridOrderKeys&) const = default;
};

// The collator the grid compares texts with: the user's locale, letter case ignored.
QCollator GridCollator();

// The records' positions in the grid's order. Touches nothing but its arguments, so that it may
// run off the window's thread with a collator of that thread.
std::vector<int> GridOrder(const std::vector<TGridRecord>& records, const TGridOrderKeys& keys,
                           const QCollator& collator);

// An order GridOrder gave, with the record at position moved to where its keys, changed since,
// now put it: the others keep their places, so that one record edited costs no sort of all.
void MoveInGridOrder(std::vector<int>& order, int position, const std::vector<TGridRecord>& records,
                     const TGridOrderKeys& keys, const QCollator& collator);

}  // namespace koralind::app
