#pragma once

#include <QListWidget>
#include <cstdint>

namespace koralind::app {

// What an item of the thumbnail view keeps besides its caption: its record's item id and its
// image's index in the view's ThumbImages (-1 for a record without a thumbnail).
inline constexpr int kItemIdRole = Qt::UserRole;
inline constexpr int kImageIndexRole = Qt::UserRole + 1;

inline std::int32_t ItemIdOf(const QListWidgetItem& item) {
    return item.data(kItemIdRole).toInt();
}

inline int ImageIndexOf(const QListWidgetItem& item) {
    const QVariant index = item.data(kImageIndexRole);
    return index.isValid() ? index.toInt() : -1;
}

// The view's item of a record, or nullptr.
inline QListWidgetItem* FindItemOf(const QListWidget& view, std::int32_t itemId) {
    for (int row = 0; row < view.count(); ++row) {
        QListWidgetItem* item = view.item(row);
        if (ItemIdOf(*item) == itemId) return item;
    }
    return nullptr;
}

}  // namespace koralind::app
