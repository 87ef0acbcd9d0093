#pragma once

#include <utility>

#include "platform/db/dataset.h"

namespace koralind::platform::db {

// A dataset's data-aware links stay quiet while this lives; they hear of the dataset once, as
// one change, at End. A link may fail at that (a control whose query fails): End raises it. A
// way out without End (a failure) lets the links hear too, but raises nothing over the failure
// that is leaving.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsDisabled() {
        try {
            End();
        } catch (...) {
            // The failure that left the scope is the one the caller hears of.
        }
    }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

    void End() {
        if (std::exchange(disabled_, false)) dataSet_.EnableControls();
    }

private:
    TDataSet& dataSet_;
    bool disabled_ = true;
};

}  // namespace koralind::platform::db
