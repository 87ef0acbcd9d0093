#pragma once

#include <QObject>
#include <cstdint>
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

    // What the record commands and navigation ask of the view.
    bool ThumbnailViewShown() const;
    // Selects the record's item with Loading held, so the selection does not move the record, and
    // scrolls it into view; nothing when the record has no item.
    void SelectThumbnailOf(std::int32_t itemId);
    // A new record's item: a blank box of the thumbnail size, selected and scrolled into view.
    void AddBlankThumbnail(std::int32_t itemId, const std::string& caption);
    void RemoveThumbnailOf(std::int32_t itemId);
    // A duplicate's item showing the source's image, selected; nothing when the source has none.
    void AddCopiedThumbnail(std::int32_t sourceItemId, std::int32_t itemId,
                            const std::string& caption);

private:
    TForm1& form_;
};

}  // namespace koralind::app
