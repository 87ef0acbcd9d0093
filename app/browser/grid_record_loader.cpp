#include "app/browser/grid_record_loader.h"

namespace koralind::app {

TGridRecordLoader::TGridRecordLoader(TGridRecordReading reading, TGridOrderKeys keys,
                                     std::function<void(std::shared_ptr<TLoadedGridRecords>)> done)
    : thread_([this, reading = std::move(reading), keys = std::move(keys), done = std::move(done)] {
          std::shared_ptr<TLoadedGridRecords> loaded;
          try {
              auto records = std::make_shared<TLoadedGridRecords>();
              records->Records = reading(cancelled_);
              if (!cancelled_) {
                  records->Order = GridOrder(records->Records, keys, GridCollator());
                  records->Keys = keys;
                  loaded = std::move(records);
              }
          } catch (...) {
              // The window's thread reads them itself: whatever failed here fails there for the
              // user to see, or does not.
              loaded.reset();
          }
          done(std::move(loaded));
      }) {}

TGridRecordLoader::~TGridRecordLoader() {
    Cancel();
    thread_.join();
}

}  // namespace koralind::app
