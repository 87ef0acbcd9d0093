#pragma once

#include <cstdint>
#include <string>

namespace koralind::app {

// What the record commands need of the other command groups: the preview and the thumbnails
// follow the records they add, copy and delete.
class IRecordsHost {
public:
    virtual ~IRecordsHost() = default;

    virtual void RenderPreview() = 0;
    virtual void ClearPreview() = 0;
    virtual void ClearThumbnails() = 0;
    virtual bool ThumbnailViewShown() const = 0;
    // A new record's item: a blank box, selected and scrolled into view.
    virtual void AddBlankThumbnail(std::int32_t itemId, const std::string& caption) = 0;
    // A duplicate's item showing the source's image, selected.
    virtual void AddCopiedThumbnail(std::int32_t sourceItemId, std::int32_t itemId,
                                    const std::string& caption) = 0;
    virtual void RemoveThumbnailOf(std::int32_t itemId) = 0;
    // The position (0-based, in tbl) of the record step records after the current one as the
    // grid shows them (before it for a negative step); -1 past either end or with the grid hidden.
    virtual int GridNeighbourOfCurrentRecord(int step) const = 0;
};

}  // namespace koralind::app
