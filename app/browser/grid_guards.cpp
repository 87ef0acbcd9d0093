/*
 * Runs a group reload under the Loading flag; when Busy, or when Loading is already held without a
 * drag, it just reloads and leaves both flags as they are.
 */
#include "app/browser/grid_guards.h"

namespace koralind::app {

void TGridGuards::ReloadGroups(const std::function<void()>& reload) {
    if (busy_ || (loading_ && !dragging_)) {
        reload();
        return;
    }
    loading_ = true;
    try {
        reload();
    } catch (...) {
        dragging_ = loading_ = false;
        throw;
    }
    dragging_ = loading_ = false;
}

}  // namespace koralind::app
