/*
 * Narrows a record table and reports the result in the window; filtering refreshes neither the
 * count nor the page, so both are updated by separate calls afterwards.
 */
#include "app/shell/record_filter.h"

#include "app/shell/main_window.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/controls/tabs/gs_page.h"
#include "sql/table.h"

namespace koralind::app {

void ApplyRecordFilter(sql::TOSTRELTable& table, const std::string& filter) {
    table.SetFilter(filter);
    table.SetFiltered(true);
}

void ShowRecordCount(TForm1& form) {
    const sql::TOSTRELTable& table = *form.tbl;
    const std::int32_t count = table.Active() ? table.RecordCount() : 0;
    form.SetStatusText(3, std::to_string(count) + " records in current filter");
}

bool PreviewPageActive(const TForm1& form) {
    const collection::TGSPage* page = form.GSPages1->ActivePage();
    // No active page counts as not on Preview.
    return page != nullptr && page->Name() == "tsPreview";
}

void ShowPreviewWhenEmpty(TForm1& form) {
    // Goes by position, whereas PreviewPageActive goes by name, so Preview must stay the first
    // page.
    if (form.tbl->IsEmpty()) form.GSPages1->SetActivePageIndex(0);
}

}  // namespace koralind::app
