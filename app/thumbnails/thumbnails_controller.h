#pragma once

#include <QObject>
#include <string>

class QAction;

namespace koralind::app {

class TForm1;

// The thumbnail view of the open collection, its cache and the slideshow.
class TThumbnailsController : public QObject {
    Q_OBJECT
public:
    explicit TThumbnailsController(TForm1& form);

    QAction* actRefreshThumbnails;

    // The thumbnail size from its setting's text ("64 * 64"): sizes pnlsize.
    void ApplyStampSize(const std::string& text);
    void ClearThumbnails();
    void RefreshThumbnails();
    void Slideshow();

private:
    TForm1& form_;
};

}  // namespace koralind::app
