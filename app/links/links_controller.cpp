#include "app/links/links_controller.h"

#include <QLayout>
#include <QTreeWidget>

#include "app/about/about_box.h"
#include "app/about/about_controller.h"
#include "app/common/modal_dialogs.h"
#include "app/links/links_host.h"
#include "app/links/web_links_panel.h"
#include "app/lists/lists_controller.h"
#include "app/lists/lists_host.h"
#include "app/lists/manage_lists_dialog.h"
#include "app/shell/main_window.h"
#include "sql/database.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

class TWindowLinksHost : public links::ILinksHost {
public:
    explicit TWindowLinksHost(TForm1& form) : form_(form) {}
    sql::TOSTRELTable& WebLinks() override { return *form_.tblWebLinks; }
    sql::TOSTRELDatabase& Database() override { return *form_.Koralind; }
    bool RequireOpenCollection() override { return form_.RequireOpenCollection(); }
    std::int32_t CollectionID() const override { return form_.CurrentCID; }

private:
    TForm1& form_;
};

class TWindowListsHost : public lists::IListsHost {
public:
    explicit TWindowListsHost(TForm1& form) : form_(form) {}
    sql::TOSTRELDatabase& Database() override { return *form_.Koralind; }
    bool RequireOpenCollection() override { return form_.RequireOpenCollection(); }
    std::int32_t CollectionID() const override { return form_.CurrentCID; }

private:
    TForm1& form_;
};

}  // namespace

TLinksController::TLinksController(TForm1& form) : QObject(&form), form_(form) {
    TActionList& actions = *form.ActionList1;
    actManageLists = NewAction(*this, actions, "actManageLists", "Manage Lists");
    actAbout = NewAction(*this, actions, "actAbout", "About Koralind");
    connect(actManageLists, &QAction::triggered, this, [this] { ManageLists(); });
    connect(actAbout, &QAction::triggered, this, [this] { About(); });
    linksHost_ = std::make_unique<TWindowLinksHost>(form);
    WebLinksPanel = new links::TWebLinksPanel(*linksHost_, form.WebLinksSlot, &form);
    form.WebLinksSlot->layout()->addWidget(WebLinksPanel);

    listsHost_ = std::make_unique<TWindowListsHost>(form);
    Lists = new lists::TListsController(*listsHost_, &form);
    Lists->RunDialog = [](lists::TfrmManageLists& dialog) { ExecModal(dialog); };
    AboutBox = new about::TAboutController(&form);
    AboutBox->RunDialog = [](about::TAboutBox& box) { ExecModal(box); };
}

TLinksController::~TLinksController() = default;

void TLinksController::RefreshWebLinks() { WebLinksPanel->RefreshWebLinks(); }
void TLinksController::ClearWebLinks() { WebLinksPanel->lstLinks()->clear(); }
bool TLinksController::ShowTipOfTheDay() {
    form_.tips->ShowTips = true;
    form_.tips->Execute();
    return true;
}
void TLinksController::ManageLists() { Lists->ManageLists(); }
void TLinksController::About() { AboutBox->ShowAbout(); }

}  // namespace koralind::app
