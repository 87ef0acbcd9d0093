#pragma once

#include <functional>

namespace koralind::app {

// While the grid regroups (a header dragged, a group column added, columns shown, hidden or
// moved) the window's Loading flag keeps the preview and the thumbnails from reacting to the
// records the grid moves through; GridDragging tells a drag under way. Each transition does
// nothing while Busy: the window's own code is then rebuilding the grid.
class TGridGuards {
public:
    TGridGuards(const bool& busy, bool& loading) : busy_(busy), loading_(loading) {}

    bool Dragging() const { return dragging_; }

    void HeaderDragStarted() { SetBoth(true); }
    void GroupColumnAdded() { SetBoth(true); }
    void GroupColumnDragEnded() { SetBoth(false); }
    void HeaderMoved() { SetBoth(false); }
    // A drop onto a grouped column regroups, which the group-list reload that follows ends.
    void HeaderDragEnded(bool ontoGroupedColumn) { SetBoth(ontoGroupedColumn); }
    void ColumnShown() {
        if (!busy_ && !dragging_) loading_ = false;
    }
    void ColumnHidden() {
        if (!busy_) loading_ = false;
    }
    void ColumnMoved() {
        if (!busy_ && !dragging_) SetBoth(false);
    }
    // Runs reload; unless Busy, when Loading is clear or a drag is under way Loading is held
    // during it and both flags are clear afterwards, also when reload throws.
    void ReloadGroups(const std::function<void()>& reload);
    // The column chooser closed.
    void CustomizingEnded() {
        if (!busy_) loading_ = false;
    }

private:
    void SetBoth(bool value) {
        if (busy_) return;
        dragging_ = value;
        loading_ = value;
    }

    const bool& busy_;
    bool& loading_;
    bool dragging_ = false;
};

}  // namespace koralind::app
