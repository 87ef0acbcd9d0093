#pragma once

#include <QObject>

class QAction;

namespace koralind::app {

class TForm1;

// The web links of the open collection, the pick-list manager, the about box and the tip of the
// day.
class TLinksController : public QObject {
    Q_OBJECT
public:
    explicit TLinksController(TForm1& form);

    QAction* actManageLists;
    QAction* actAbout;

    void RefreshWebLinks();
    void ClearWebLinks();
    // Shows the tip of the day; answers whether it was shown.
    bool ShowTipOfTheDay();
    void ManageLists();
    void About();

private:
    TForm1& form_;
};

}  // namespace koralind::app
