#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "app/browser/grid_group_keys.h"
#include "app/browser/grid_record_order.h"
#include "app/browser/grid_record_source.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "platform/work_thread.h"

namespace koralind::app {

// Every record of a load, the grid's order of them and the numbers of their groups' texts, made
// off the window's thread.
struct TLoadedGridRecords {
    std::vector<TGridRecord> Records;
    std::vector<int> Order;
    TGridOrderKeys Keys;  // the order was made by these
    TGridGroupKeys GroupKeys;  // of Keys.GroupColumns
};

// Reads every record through a source's reading elsewhere on a thread of its own and puts them
// in the grid's order there, by the keys last given. `done` is called once on that thread: with
// the records, or with null when the reading failed or was cancelled.
class TGridRecordLoader {
public:
    TGridRecordLoader(TGridRecordReading reading, TGridOrderKeys keys,
                      std::function<void(std::shared_ptr<TLoadedGridRecords>)> done);
    // Cancels; the thread is waited for as the loader ends.
    ~TGridRecordLoader();
    TGridRecordLoader(const TGridRecordLoader&) = delete;
    TGridRecordLoader& operator=(const TGridRecordLoader&) = delete;

    // Reads no further record; returns at once.
    void Cancel() { cancelled_ = true; }
    // The order changed while the records are read (the user sorted or grouped meanwhile):
    // they are ordered by these once read, unless their order is being made already.
    void SetKeys(TGridOrderKeys keys);

private:
    TGridOrderKeys Keys();

    std::atomic<bool> cancelled_{false};
    platform::Mutex lock_;
    TGridOrderKeys keys_ GUARDED_BY(lock_);
    // Last: it is waited for before the members its work uses end.
    platform::TWorkThread thread_;
};

}  // namespace koralind::app
