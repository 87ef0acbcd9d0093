#pragma once

#include <QObject>

#include <memory>

class QAction;

namespace koralind::app {
namespace links {
class ILinksHost;
class TWebLinksPanel;
}  // namespace links

class TForm1;

// The web links of the open collection in the window's "Web Links" panel.
class TLinksController : public QObject {
    Q_OBJECT
public:
    explicit TLinksController(TForm1& form);
    ~TLinksController() override;

    links::TWebLinksPanel* WebLinksPanel;

    void RefreshWebLinks();
    void ClearWebLinks();

private:
    std::unique_ptr<links::ILinksHost> linksHost_;
};

}  // namespace koralind::app
