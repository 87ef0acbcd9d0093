#include "app/thumbnails/thumbnails_controller.h"

#include <QToolButton>

#include "app/common/window_layout.h"
#include "app/shell/main_window.h"

namespace koralind::app {

TThumbnailsController::TThumbnailsController(TForm1& form) : QObject(&form), form_(form) {
    actRefreshThumbnails = NewAction(*this, *form.ActionList1, "actRefreshThumbnails", "Refresh",
                                     Qt::Key_F10);
    connect(actRefreshThumbnails, &QAction::triggered, this, [this] { RefreshThumbnails(); });
    connect(form.btnSlideshow, &QToolButton::clicked, this, [this] { Slideshow(); });
}

void TThumbnailsController::ApplyStampSize(const std::string& text) {
    const int index = form_.cbostampsize->findText(QString::fromStdString(text));
    if (index >= 0) {
        form_.cbostampsize->setCurrentIndex(index);
    } else {
        form_.cbostampsize->setEditText(QString::fromStdString(text));
    }
    form_.pnlsize->resize(ThumbnailSize(text));
}

void TThumbnailsController::ClearThumbnails() {
    form_.lvstamps->clear();
    form_.ThumbImages.clear();
    form_.ShownThumb = nullptr;
    form_.ChangingThumb = nullptr;
}

void TThumbnailsController::RefreshThumbnails() {}  // the thumbnail view fills this
void TThumbnailsController::Slideshow() {}          // the slideshow fills this

// The thumbnail view fills these.
bool TThumbnailsController::ThumbnailViewShown() const { return false; }
void TThumbnailsController::SelectThumbnailOf(std::int32_t) {}
void TThumbnailsController::AddBlankThumbnail(std::int32_t, const std::string&) {}
void TThumbnailsController::RemoveThumbnailOf(std::int32_t) {}
void TThumbnailsController::AddCopiedThumbnail(std::int32_t, std::int32_t, const std::string&) {}

}  // namespace koralind::app
