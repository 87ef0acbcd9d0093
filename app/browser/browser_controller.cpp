#include "app/browser/browser_controller.h"

#include <QHeaderView>

#include "app/browser/record_grid_model.h"
#include "app/common/modal_dialogs.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/explorer_tree.h"
#include "app/explorer/grouping_controller.h"
#include "app/explorer/grouping_dialog.h"
#include "app/search/search_bar.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

class TWindowExplorerHost : public explorer::IExplorerHost {
public:
    explicit TWindowExplorerHost(TForm1& form) : form_(form) {}
    bool RequireOpenCollection() override { return form_.RequireOpenCollection(); }
    platform::db::TDataSet& ItemTable() override { return *form_.ftbl; }
    std::vector<std::string> GroupedFields() const override { return form_.GroupedFields; }
    // The collection's row keeps them as comma text, read back when it opens.
    void SetGroupedFields(const std::vector<std::string>& fields) override {
        std::string commaText;
        for (const std::string& field : fields) commaText += (commaText.empty() ? "" : ",") + field;
        sql::TOSTRELTable& row = *form_.collections;
        if (!row.Locate("CID", platform::Variant(form_.CurrentCID), {})) return;
        row.Edit();
        row.FieldByName("groupedfields").SetAsString(commaText);
        row.Post();
        row.FlushBuffers();
        form_.GroupedFields = fields;
        form_.Browser->RebuildExplorerTree();
    }

private:
    TForm1& form_;
};

}  // namespace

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
    explorerHost_ = std::make_unique<TWindowExplorerHost>(form);
    Grouping = new explorer::TGroupingController(*explorerHost_, &form);
    Grouping->RunDialog = [](explorer::TfrmCollection& dialog) {
        return ExecModal(dialog) == QDialog::Accepted;
    };
    Explorer = new explorer::TExplorerTree(form);
    SearchBar = new search::TSearchBar(form, *actSearchBar);
}

TBrowserController::~TBrowserController() = default;

void TBrowserController::SaveGridColumns() {}    // the record grid fills this
// The record grid adds the collection's column order, widths and captions from fields here.
void TBrowserController::LoadGridColumns() {
    gridModel_->Load(*form_.tbl);
    form_.grdreport->resizeColumnsToContents();
}

void TBrowserController::RemoveGridColumns() { gridModel_->Clear(); }
void TBrowserController::ClearExplorerTree() { Explorer->Clear(); }
void TBrowserController::RebuildExplorerTree() { Explorer->Rebuild(); }
void TBrowserController::ClearSearch() { SearchBar->ClearSearch(); }
void TBrowserController::FillSearchNames() { SearchBar->FillSearchNames(); }
void TBrowserController::ApplyGridMode(bool) {}  // the record grid fills this
void TBrowserController::ShowGroupPanel(bool visible) {
    actGroupPanel->setChecked(visible);  // the record grid shows its group panel here
}
void TBrowserController::PriorRecord() {}        // the record grid fills this
void TBrowserController::NextRecord() {}         // the record grid fills this
void TBrowserController::CustomizeExplorer() { Grouping->CustomizeExplorer(); }
void TBrowserController::ToggleSearchBar() { SearchBar->ToggleBar(); }

}  // namespace koralind::app
