#include "app/browser/grid_record_sorter.h"

#include <utility>

namespace koralind::app {

TGridRecordSorter::TGridRecordSorter(TGridOrderSnapshot snapshot,
                                     std::function<void(std::optional<std::vector<int>>)> done)
    : thread_([snapshot = std::move(snapshot), done = std::move(done)] {
          std::optional<std::vector<int>> order;
          try {
              order = GridOrder(snapshot, GridCollator());
          } catch (...) {
              // The window's thread makes the order itself: whatever failed here fails there
              // for the user to see, or does not.
              order.reset();
          }
          done(std::move(order));
      },
      platform::TThreadPriority::Normal) {}

}  // namespace koralind::app
