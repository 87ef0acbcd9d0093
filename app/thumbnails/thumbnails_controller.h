#pragma once

#include <QObject>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/thumbnails/slide_timer.h"
#include "app/thumbnails/thumbnail_builder.h"
#include "app/thumbnails/thumbnail_image_list.h"
#include "app/thumbnails/thumbnail_view_state.h"
#include "app/thumbnails/thumbnails_host.h"

class QAction;
class QListWidgetItem;

namespace koralind::platform::db {
class TField;
}

namespace koralind::app {

class TForm1;

// The thumbnail view of the open collection, its cache and the slideshow.
class TThumbnailsController : public QObject {
    Q_OBJECT
public:
    TThumbnailsController(TForm1& form, IThumbnailsHost& host);

    QAction* actRefreshThumbnails;
    TThumbnailViewState View;

    // The thumbnail size from its setting's text ("64 * 64") at start-up: sizes pnlsize; a text
    // that is no item of the list is kept with no item selected.
    void ApplyStampSize(const std::string& text);
    // The size list's change: saves the record, takes the selected size (a typed text becomes the
    // item it names, or stays with the selected item, or item 0 when none is), builds the view and
    // keeps the text in the settings. At start-up (Busy) it only sizes pnlsize.
    void StampSizeChanged();
    // Stops a build that runs, for the collection is closing.
    void ClearThumbnails();
    // Builds the view when a collection is open and the view is shown, unless a build runs
    // already (its wait serves the window's events).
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

    // What the last build did.
    const TThumbnailBuildResult& LastBuild() const { return lastBuild_; }
    // The memory the view's images may take: the setting edThumbMemoryMB, 1 GiB by default.
    std::uint64_t ImageBudgetBytes() const;
    // Makes the slideshow's clock; a test puts in one it steps itself.
    std::function<std::unique_ptr<TSlideTimer>()> MakeSlideTimer = NewSlideTimer;

private:
    // The selection of an item shows its record.
    void ThumbnailSelected();
    // The record data source's change of a field: the caption renames the record's item, a new
    // picture renews its cached thumbnail and its image.
    void RecordDataChanged(platform::db::TField* field);
    void PictureChanged(platform::db::TField& picture);
    // The text becomes one of the list's items.
    void NormaliseStampSize();
    QListWidgetItem* ItemOfCurrentRecord() const;
    // The item shown selected and in view, with Loading held.
    void ShowItem(QListWidgetItem& item);
    void SetItemImage(QListWidgetItem& item, int image);

    TForm1& form_;
    IThumbnailsHost& host_;
    TThumbnailImageList images_;
    TThumbnailBuildResult lastBuild_;
    TThumbnailBuilder* building_ = nullptr;
    std::string appliedStampSize_;
};

}  // namespace koralind::app
