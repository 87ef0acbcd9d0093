#pragma once

#include <cstdint>

namespace koralind::collection::toolbox {

// Waits at least the given milliseconds while the application's events go on being processed,
// so that windows repaint and timers fire meanwhile. Call it on the user-interface thread only.
void Delay(std::int32_t milliseconds);

}  // namespace koralind::collection::toolbox
