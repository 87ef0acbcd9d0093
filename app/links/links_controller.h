#pragma once

#include <QObject>

#include <memory>

class QAction;

namespace koralind::app {
namespace links {
class ILinksHost;
class TWebLinksPanel;
}  // namespace links
namespace lists {
class IListsHost;
class TListsController;
}  // namespace lists
namespace about {
class TAboutController;
}

class TForm1;

// The web links of the open collection, the pick-list manager, the about box and the tip of the
// day.
class TLinksController : public QObject {
    Q_OBJECT
public:
    explicit TLinksController(TForm1& form);
    ~TLinksController() override;

    QAction* actManageLists;
    QAction* actAbout;
    // The open collection's links in the window's "Web Links" panel.
    links::TWebLinksPanel* WebLinksPanel;
    lists::TListsController* Lists;
    about::TAboutController* AboutBox;

    void RefreshWebLinks();
    void ClearWebLinks();
    // Shows the tip of the day; answers whether it was shown.
    bool ShowTipOfTheDay();
    void ManageLists();
    void About();

private:
    TForm1& form_;
    std::unique_ptr<links::ILinksHost> linksHost_;
    std::unique_ptr<lists::IListsHost> listsHost_;
};

}  // namespace koralind::app
