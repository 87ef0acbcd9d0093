#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/browser/grid_record_order.h"
#include "platform/work_thread.h"

namespace koralind::app {

// Makes the grid's order of a snapshot of the records' keys on a thread of its own, as a sort of
// many records takes longer than the window may stay unserved. `done` is called once on that
// thread: with the positions in order, or with nothing when making the order failed.
class TGridRecordSorter {
public:
    TGridRecordSorter(TGridOrderSnapshot snapshot,
                      std::function<void(std::optional<std::vector<int>>)> done);
    TGridRecordSorter(const TGridRecordSorter&) = delete;
    TGridRecordSorter& operator=(const TGridRecordSorter&) = delete;

private:
    platform::TWorkThread thread_;
};

}  // namespace koralind::app
