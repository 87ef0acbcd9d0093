#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koralind::app {

// The collection open in the main window, as one value: its row of the collections table as the
// opening read it, and the explorer group its records are filtered to. CID is -1 while none is
// open; the other fields keep the last collection's values until the next one opens. The
// Collections group writes it as it opens and closes a collection, the explorer as its grouping
// and its selection change; the other groups read it.
struct TOpenCollection {
    std::int32_t CID = -1;
    std::string TID;       // the template's id
    std::string BaseTID;   // the id of the template that one was made from
    std::string Name;      // as the collections list shows it
    std::string ItemTable; // the table of its records, that tbl and ftbl are open on
    std::string CaptionField;
    std::string PictureField;
    // The field the record grid sorts by until the user sorts by another column.
    std::string SortField;
    // The explorer's levels, outermost first.
    std::vector<std::string> GroupedFields;
    // The records' filter: "cid=<CID>", and the explorer group's condition.
    std::string BaseFilter;
    // The explorer group's values, which a new record takes.
    std::string GroupValues;
    bool OnlineEnabled = false;
};

}  // namespace koralind::app
