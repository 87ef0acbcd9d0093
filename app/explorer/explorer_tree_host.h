#pragma once

namespace koralind::app::explorer {

// What the collection explorer's tree needs of the other command groups: the views that follow
// the records its selection filters.
class IExplorerTreeHost {
public:
    virtual ~IExplorerTreeHost() = default;

    virtual void RenderPreview() = 0;
    virtual bool ThumbnailViewShown() const = 0;
    virtual void RefreshThumbnails() = 0;
    // Whether the grid is still reading the collection's records on a thread of its own.
    virtual bool GridLoading() const = 0;
};

}  // namespace koralind::app::explorer
