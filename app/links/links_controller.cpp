#include "app/links/links_controller.h"

#include <QLayout>
#include <QTreeWidget>

#include "app/links/links_host.h"
#include "app/links/web_links_panel.h"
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

}  // namespace

TLinksController::TLinksController(TForm1& form) : QObject(&form), form_(form) {
    TActionList& actions = *form.ActionList1;
    actManageLists = NewAction(*this, actions, "actManageLists", "Manage Lists");
    actAbout = NewAction(*this, actions, "actAbout", "About Koralind");
    connect(actManageLists, &QAction::triggered, this, [this] { ManageLists(); });
    connect(actAbout, &QAction::triggered, this, [this] { About(); });
    linksHost_ = std::make_unique<TWindowLinksHost>(form);
    WebLinksPanel = new links::TWebLinksPanel(*linksHost_, form.WebLinksSlot);
    form.WebLinksSlot->layout()->addWidget(WebLinksPanel);
}

TLinksController::~TLinksController() = default;

void TLinksController::RefreshWebLinks() { WebLinksPanel->RefreshWebLinks(); }
void TLinksController::ClearWebLinks() { WebLinksPanel->lstLinks()->clear(); }
bool TLinksController::ShowTipOfTheDay() { return false; }  // the tip of the day fills this
void TLinksController::ManageLists() {}                     // the pick-list manager fills this
void TLinksController::About() {}                           // the about box fills this

}  // namespace koralind::app
