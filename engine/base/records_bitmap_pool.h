#pragma once

#include "engine/base/records_bitmap.h"

namespace koralind::engine {

// A bit set from the process-wide pool: the most recently returned one with all bits cleared,
// or a new empty one. Filters and the cursor's index optimisation use these. Callable from any
// thread.
TRecordsBitmap* NewRecordsBitmap();
// Returns the bit set to the pool and sets the caller's reference to nil; nil does nothing.
void ReleaseRecordsBitmap(TRecordsBitmap*& bitmap);

}  // namespace koralind::engine
