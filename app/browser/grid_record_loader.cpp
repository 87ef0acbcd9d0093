/*
 * Reads, orders and numbers the records on a worker thread and hands them to done as one shared
 * object. The lock guards only the keys, which SetKeys may replace from another thread until the
 * worker copies them after reading.
 */
#include "app/browser/grid_record_loader.h"

namespace koralind::app {

TGridRecordLoader::TGridRecordLoader(TGridRecordReading reading, TGridOrderKeys keys,
                                     std::function<void(std::shared_ptr<TLoadedGridRecords>)> done)
    : keys_(std::move(keys)), thread_([this, reading = std::move(reading), done = std::move(done)] {
          std::shared_ptr<TLoadedGridRecords> loaded;
          try {
              auto records = std::make_shared<TLoadedGridRecords>();
              records->Records = reading(cancelled_);
              // What a cancelled reading returned is dropped here. Cancelling after this test no
              // longer stops the work, and done still gets the records.
              if (!cancelled_) {
                  // Copied once, so that the order and the group numbers come from the same keys
                  // even if SetKeys is called in between.
                  records->Keys = Keys();
                  records->Order = GridOrder(records->Records, records->Keys, GridCollator());
                  records->GroupKeys.Build(records->Records, records->Keys.GroupColumns);
                  loaded = std::move(records);
              }
          } catch (...) {
              // The window's thread reads them itself: whatever failed here fails there for the
              // user to see, or does not.
              loaded.reset();
          }
          done(std::move(loaded));
      },
      platform::TThreadPriority::Normal) {}

void TGridRecordLoader::SetKeys(TGridOrderKeys keys) {
    platform::MutexLock hold(lock_);
    keys_ = std::move(keys);
}

TGridOrderKeys TGridRecordLoader::Keys() {
    platform::MutexLock hold(lock_);
    return keys_;
}

TGridRecordLoader::~TGridRecordLoader() {
    Cancel();
}

}  // namespace koralind::app
