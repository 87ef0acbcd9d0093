/*
 * Keeps the view's pixmaps in a vector owned elsewhere and charges each one added as a full box
 * against the budget. Reset must come first, as it sets the box and budget that Add and Room
 * reckon with.
 */
#include "app/thumbnails/thumbnail_image_list.h"

#include "app/thumbnails/thumbnail_pictures.h"

namespace koralind::app {
namespace {

std::uint64_t BytesOf(QSize size) {
    // Four bytes a pixel, widened before multiplying: a 64 by 64 box counts as 16384.
    return std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4u;
}

}  // namespace

void TThumbnailImageList::Reset(QSize box, std::uint64_t budgetBytes, std::size_t expectedImages) {
    Clear();
    box_ = box;
    budget_ = budgetBytes;
    noImage_ = QPixmap(box);
    noImage_.fill(Qt::transparent);
    images_.reserve(std::min<std::uint64_t>(expectedImages, budget_ / BytesOf(box)) + 1);
    // The blank box is charged too: a budget of 65536 with 64 by 64 boxes leaves room for 3 more.
    Add(BlankThumbnail(box));
}

void TThumbnailImageList::Clear() {
    images_.clear();
    images_.shrink_to_fit();
    used_ = 0;
}

int TThumbnailImageList::Add(const QImage& image) {
    const std::uint64_t bytes = BytesOf(box_);
    if (used_ + bytes > budget_) return -1;
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) return -1;
    used_ += bytes;
    images_.push_back(pixmap);
    return static_cast<int>(images_.size() - 1);
}

// The charge stays as it was, since it depends on the box and not on the image.
void TThumbnailImageList::Replace(int index, const QImage& image) {
    if (index < 0 || std::size_t(index) >= images_.size()) return;
    images_[std::size_t(index)] = QPixmap::fromImage(image);
}

std::uint64_t TThumbnailImageList::Room() const {
    return used_ >= budget_ ? 0 : (budget_ - used_) / BytesOf(box_);
}

QIcon TThumbnailImageList::Icon(int index) const {
    if (index < 0 || std::size_t(index) >= images_.size()) return QIcon(noImage_);
    return QIcon(images_[std::size_t(index)]);
}

}  // namespace koralind::app
