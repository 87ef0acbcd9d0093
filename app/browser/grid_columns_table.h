#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/browser/grid_column.h"

namespace koralind::platform::db {
class TDataSet;
}
namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app {

// The grid layout of a collection in the system table fields: one row per item-table column
// (cid, fieldname, fieldcaption, columnwidth, groupindex, columnindex); a row with a negative
// columnindex is no grid column and width 0 means hidden.

// The statement whose rows ReadGridColumns takes.
std::string GridColumnsSelect(std::int32_t cid);
// The grid columns of the rows, in the rows' order: every row with columnindex 0 or more; a
// column shows when its width is above 0 or it is grouped. A second pass sets each grouped
// row's group index again on every column bound to its field, once all columns exist.
std::vector<TGridColumn> ReadGridColumns(platform::db::TDataSet& rows);

// A column with its place in the grid, as SaveGridColumns writes it.
struct TPlacedGridColumn {
    TGridColumn Column;
    int Position = 0;
};
// Writes each column into the row of table fields (cid, columnindex > -1) bound to its field:
// width (0 when hidden), group index, position and caption. Columns without a row and rows
// without a column are left alone.
void WriteGridColumns(sql::TOSTRELDatabase& database, std::int32_t cid,
                      const std::vector<TPlacedGridColumn>& columns);

}  // namespace koralind::app
