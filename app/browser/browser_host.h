#pragma once

#include <cstdint>

namespace koralind::app {

// What the record browser needs of the other command groups: the thumbnails follow its moves.
class IBrowserHost {
public:
    virtual ~IBrowserHost() = default;

    // Selects the record's thumbnail, if it has one, without moving the record.
    virtual void SelectThumbnailOf(std::int32_t itemId) = 0;
    // Builds the thumbnail view when a collection is open and the view is shown.
    virtual void RefreshThumbnails() = 0;
};

}  // namespace koralind::app
