#pragma once

namespace koralind::app {

// What the thumbnail view needs of the other command groups.
class IThumbnailsHost {
public:
    virtual ~IThumbnailsHost() = default;

    // The record being edited, saved (Save Record).
    virtual void SaveRecord() = 0;
    virtual void RenderPreview() = 0;
};

}  // namespace koralind::app
