#include "app/browser/browser_controller.h"

#include <QHeaderView>

#include "app/browser/record_grid_model.h"
#include "app/shell/main_window.h"
#include "sql/table.h"

namespace koralind::app {

TBrowserController::TBrowserController(TForm1& form)
    : QObject(&form), gridModel_(new TRecordGridModel(this)), form_(form) {
    form.grdreport->setModel(gridModel_);
    TActionList& actions = *form.ActionList1;
    actPriorRecord = NewAction(*this, actions, "actPriorRecord", "Prior Record", Qt::Key_F5);
    actNextRecord = NewAction(*this, actions, "actNextRecord", "Next Record", Qt::Key_F6);
    actCustomizeExplorer =
        NewAction(*this, actions, "actCustomizeExplorer", "Customize Collection Explorer");
    actSearchBar = NewAction(*this, actions, "actSearchBar", "Display Search Bar");
    actSearchBar->setCheckable(true);
    actGroupPanel = NewAction(*this, actions, "actGroupPanel", "Toggle Grid Group Panel Visible");
    actGroupPanel->setCheckable(true);
    connect(actPriorRecord, &QAction::triggered, this, [this] { PriorRecord(); });
    connect(actNextRecord, &QAction::triggered, this, [this] { NextRecord(); });
    connect(actCustomizeExplorer, &QAction::triggered, this, [this] { CustomizeExplorer(); });
    connect(actSearchBar, &QAction::triggered, this, [this] { ToggleSearchBar(); });
    connect(actGroupPanel, &QAction::toggled, this, [this](bool visible) { ShowGroupPanel(visible); });
}

void TBrowserController::SaveGridColumns() {}    // the record grid fills this
// The record grid adds the collection's column order, widths and captions from fields here.
void TBrowserController::LoadGridColumns() {
    gridModel_->Load(*form_.tbl);
    form_.grdreport->resizeColumnsToContents();
}

void TBrowserController::RemoveGridColumns() { gridModel_->Clear(); }
void TBrowserController::ClearExplorerTree() { form_.tvGroup->clear(); }
void TBrowserController::RebuildExplorerTree() {}  // the collection explorer fills this
void TBrowserController::ClearSearch() {
    form_.cbSrchField->clear();
    form_.edsearch->clearEditText();
}
void TBrowserController::FillSearchNames() {}  // the search bar fills this
void TBrowserController::ApplyGridMode(bool) {}  // the record grid fills this
void TBrowserController::ShowGroupPanel(bool visible) {
    actGroupPanel->setChecked(visible);  // the record grid shows its group panel here
}
void TBrowserController::PriorRecord() {}        // the record grid fills this
void TBrowserController::NextRecord() {}         // the record grid fills this
void TBrowserController::CustomizeExplorer() {}  // the collection explorer fills this
void TBrowserController::ToggleSearchBar() { form_.SearchBar->setVisible(actSearchBar->isChecked()); }

}  // namespace koralind::app
