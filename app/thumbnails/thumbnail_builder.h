#pragma once

#include <cstdint>
#include <string>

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
// posted. Pictures are decoded on worker threads a run of records at a time; the table is read and
// written on this thread only. Escape (through TEscapeFilter) cancels between records.
//
// Loading is held for the build and ThumbsValid set at its end, cancel and exception included;
// the list's updates are resumed and the status panels 1 and 2 darkened on every way out.
class TThumbnailBuilder {
public:
    TThumbnailBuilder(TForm1& form, TThumbnailViewState& view, TThumbnailImageList& images,
                      std::uint64_t budgetBytes);
    TThumbnailBuildResult Run();

private:
    class TRun;

    TForm1& form_;
    TThumbnailViewState& view_;
    TThumbnailImageList& images_;
    std::uint64_t budgetBytes_;
};

}  // namespace koralind::app
