#pragma once

#include <cstdint>

namespace koralind::app {

class TForm1;
class TThumbnailImageList;
struct TThumbnailViewState;

// What a build did, for the status bar and whoever watches it.
struct TThumbnailBuildResult {
    int Records = 0;      // the records of the filter
    int Items = 0;        // the items the view got
    int FromCache = 0;    // thumbnails taken from the record's cache
    int Rendered = 0;     // thumbnails rendered from the picture and cached
    int Undecodable = 0;  // pictures that could not be decoded, shown as none
    bool Cancelled = false;
    bool ImagesRefused = false;  // the image list's budget was spent
};

// Builds the thumbnail view from ftbl on tbl's filter: a record's cached thumbnail when it was made
// at the current size text, else one rendered from its picture, stored in the cache columns and
// posted. The records are read, decoded and their thumbnails stored off the window's thread
// (TThumbnailReader); this thread makes each record's item as it comes, serving the window's
// events between records, while TEscapeFilter keeps the user's input from starting another
// command. Escape cancels between records.
//
// Loading is held for the build and ThumbsValid set at its end, cancel and exception included;
// the list's updates are resumed and the status panels 1 and 2 darkened on every way out.
class TThumbnailBuilder {
public:
    TThumbnailBuilder(TForm1& form, TThumbnailViewState& view, TThumbnailImageList& images,
                      std::uint64_t budgetBytes);
    TThumbnailBuilder(const TThumbnailBuilder&) = delete;
    TThumbnailBuilder& operator=(const TThumbnailBuilder&) = delete;

    TThumbnailBuildResult Run();
    // Called while Run serves the window's events, when the collection closes: the build stops
    // at once and touches neither the view nor the tables again.
    void Abandon();

private:
    class TRun;

    TForm1& form_;
    TThumbnailViewState& view_;
    TThumbnailImageList& images_;
    std::uint64_t budgetBytes_;
    TRun* run_ = nullptr;  // while Run runs
};

}  // namespace koralind::app
