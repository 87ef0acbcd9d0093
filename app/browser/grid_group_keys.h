#pragma once

#include <QHash>
#include <QString>
#include <cstddef>
#include <vector>

#include "app/browser/grid_record_source.h"

namespace koralind::app {

// The texts of the grouped columns of every record as numbers, one list per grouped column,
// equal where the texts are equal. Placing the grid's rows compares each record with the one
// before it in the grid's order; compared as numbers held side by side, 100,000 records take a
// fraction of the time their texts take, which lie all over memory behind two pointers each.
class TGridGroupKeys {
public:
    // Numbers the texts of every record in the columns given, outermost first.
    void Build(const std::vector<TGridRecord>& records, const std::vector<int>& columns);
    // Whether the numbers are those of records of that count grouped by those columns.
    bool BuiltFor(const std::vector<int>& columns, std::size_t records) const;
    // The records are replaced: the numbers are built again when next needed.
    void Forget();
    // The record at position changed, or was added when position is the count; nothing while
    // the numbers are not built.
    void Set(std::size_t position, const TGridRecord& record);
    // The record at position was taken out.
    void Erase(std::size_t position);

    int Key(std::size_t level, std::size_t position) const { return keys_[level][position]; }

private:
    int Number(std::size_t level, const QString& text);

    bool built_ = false;
    std::vector<int> columns_;
    std::vector<QHash<QString, int>> numbers_;
    std::vector<std::vector<int>> keys_;
};

}  // namespace koralind::app
