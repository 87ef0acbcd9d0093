#pragma once

namespace koralind::bench {

// Closes the stamps tables of the filter cases (made on first use); the program calls it
// before the engine shuts down.
void ReleaseStampSides();

}  // namespace koralind::bench
