#include "app/links/links_controller.h"

#include "app/shell/main_window.h"

namespace koralind::app {

TLinksController::TLinksController(TForm1& form) : QObject(&form), form_(form) {
    TActionList& actions = *form.ActionList1;
    actManageLists = NewAction(*this, actions, "actManageLists", "Manage Lists");
    actAbout = NewAction(*this, actions, "actAbout", "About Koralind");
    connect(actManageLists, &QAction::triggered, this, [this] { ManageLists(); });
    connect(actAbout, &QAction::triggered, this, [this] { About(); });
}

void TLinksController::RefreshWebLinks() {}  // the web links group fills this
void TLinksController::ClearWebLinks() { form_.lstLinks->clear(); }
bool TLinksController::ShowTipOfTheDay() { return false; }  // the tip of the day fills this
void TLinksController::ManageLists() {}                     // the pick-list manager fills this
void TLinksController::About() {}                           // the about box fills this

}  // namespace koralind::app
