#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <cstdint>
#include <vector>

namespace koralind::app {

// The images of the thumbnail view (the view's ThumbImages) within a memory budget: an image
// that would take the list beyond it is refused, which the builder reports as previews that could
// not be created. Image 0 is the "Blank" box.
class TThumbnailImageList {
public:
    explicit TThumbnailImageList(std::vector<QPixmap>& images) : images_(images) {}

    // Empties the list for boxes of the given size and puts the blank box in as image 0.
    void Reset(QSize box, std::uint64_t budgetBytes, std::size_t expectedImages);
    void Clear();
    // The new image's index, or -1 when the budget is spent.
    int Add(const QImage& image);
    void Replace(int index, const QImage& image);
    // How many more images the budget takes.
    std::uint64_t Room() const;
    // The image's icon; an empty box for -1, so that every caption sits at the same height.
    QIcon Icon(int index) const;
    QSize Box() const { return box_; }

private:
    std::vector<QPixmap>& images_;
    QSize box_;
    QPixmap noImage_;
    std::uint64_t budget_ = 0;
    std::uint64_t used_ = 0;
};

}  // namespace koralind::app
