#pragma once

#include <QCollator>
#include <QVariant>
#include <cstddef>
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

// The sort keys of the columns an order is made by (the grouped ones outermost first, then the
// sort column), copied from the records: all that making their order needs, so that it can be
// made off the window's thread while the records change.
struct TGridOrderSnapshot {
    TGridOrderKeys Keys;
    std::size_t Records = 0;
    std::vector<std::vector<QVariant>> KeyColumns;
};
TGridOrderSnapshot GridOrderSnapshot(const std::vector<TGridRecord>& records,
                                     const TGridOrderKeys& keys);

// The records' positions in the grid's order. Touches nothing but its arguments, so that it may
// run off the window's thread with a collator of that thread.
std::vector<int> GridOrder(const std::vector<TGridRecord>& records, const TGridOrderKeys& keys,
                           const QCollator& collator);
std::vector<int> GridOrder(const TGridOrderSnapshot& snapshot, const QCollator& collator);

// An order GridOrder gave, with the record at position moved to where its keys, changed since,
// now put it: the others keep their places, so that one record edited costs no sort of all.
void MoveInGridOrder(std::vector<int>& order, int position, const std::vector<TGridRecord>& records,
                     const TGridOrderKeys& keys, const QCollator& collator);

}  // namespace koralind::app
