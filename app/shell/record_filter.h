#pragma once

#include <string>

namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::app {

class TForm1;

// The record tables' filters as the collection explorer and the search bar set them, and what
// the window shows of the result.

// Filters the table on text (turning filtering on).
void ApplyRecordFilter(sql::TOSTRELTable& table, const std::string& filter);
// Status panel 3: tbl's count (0 while it is closed) followed by " records in current filter".
void ShowRecordCount(TForm1& form);
bool PreviewPageActive(const TForm1& form);
// The Preview page comes to the front when no record passes tbl's filter: there is nothing to edit.
void ShowPreviewWhenEmpty(TForm1& form);

}  // namespace koralind::app
