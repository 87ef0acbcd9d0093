#pragma once

#include <QPixmap>
#include <vector>

class QListWidgetItem;

namespace koralind::app {

// What the thumbnail view keeps between its builds and selections.
struct TThumbnailViewState {
    // The images of the view's items, by an item's image number (thumbnail_items.h).
    std::vector<QPixmap> ThumbImages;
    // The item whose record the view last showed, and the item the list last made current.
    QListWidgetItem* ShownThumb = nullptr;
    QListWidgetItem* ChangingThumb = nullptr;
    // Set by Escape while a build runs, which stops it at the next record.
    bool EscPressed = false;
};

}  // namespace koralind::app
