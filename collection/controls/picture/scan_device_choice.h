#pragma once

#include "collection/controls/picture/sane_scanner.h"

namespace koralind::collection {

// The device choice of the picture control's scan: by default a list of SANE's devices to pick
// from (none asked when there is only one); a test installs its own.
TScanDeviceChooser SetScanDeviceChooser(TScanDeviceChooser chooser);
const TScanDeviceChooser& ScanDeviceChooser();

}  // namespace koralind::collection
