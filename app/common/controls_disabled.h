#pragma once

#include "platform/db/dataset.h"

namespace koralind::app {

// A dataset's data-aware links stay quiet while this lives; they hear of the dataset once, as
// one change, when it ends.
class TControlsDisabled {
public:
    explicit TControlsDisabled(platform::db::TDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    platform::db::TDataSet& dataSet_;
};

}  // namespace koralind::app
