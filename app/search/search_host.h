#pragma once

namespace koralind::app::search {

// What the search bar needs of the other command groups: the views that follow the records a
// search filters.
class ISearchHost {
public:
    virtual ~ISearchHost() = default;

    virtual void RenderPreview() = 0;
    virtual bool ThumbnailViewShown() const = 0;
    virtual void RefreshThumbnails() = 0;
};

}  // namespace koralind::app::search
