#pragma once

namespace koralind::app {

// Keeps the memory a large step frees (a collection's records when it closes, the order of a
// search's hits) in the process for the next one, up to a bound, rather than handing it back to
// the system at once. Every page taken fresh from the system costs a fault on first touch,
// several microseconds each on a virtual machine: reopening a collection of 100,000 items spent
// more time on them than on sorting. Called once, before the window starts its threads.
void KeepFreedMemoryForReuse();

}  // namespace koralind::app
