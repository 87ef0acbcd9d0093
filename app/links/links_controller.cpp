/*
 * Places the web links panel in its slot of the main window and gives it access to the window
 * through a small adapter. The panel sees only ILinksHost, and each call on it is passed on to the
 * form, so the answers follow the form's current state.
 */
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
    std::int32_t CollectionID() const override { return form_.Collection.CID; }

private:
    TForm1& form_;
};

}  // namespace

TLinksController::TLinksController(TForm1& form) : QObject(&form) {
    linksHost_ = std::make_unique<TWindowLinksHost>(form);
    // The host must exist first, since the panel keeps a reference to it.
    WebLinksPanel = new links::TWebLinksPanel(*linksHost_, form.WebLinksSlot, &form);
    form.WebLinksSlot->layout()->addWidget(WebLinksPanel);
}

// Defined here because the header only declares ILinksHost, and unique_ptr needs the complete type
// to delete it.
TLinksController::~TLinksController() = default;

void TLinksController::RefreshWebLinks() { WebLinksPanel->RefreshWebLinks(); }
void TLinksController::ClearWebLinks() { WebLinksPanel->lstLinks()->clear(); }

}  // namespace koralind::app
