#include "app/program/freed_memory.h"

#include <malloc.h>

namespace koralind::app {
namespace {

// The allocator's own ceiling for the threshold it raises by itself.
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
// Free memory at the top of a heap beyond this goes back to the system.
constexpr int kFreeMemoryKept = 64 * 1024 * 1024;

}  // namespace

void KeepFreedMemoryForReuse() {
    // Blocks up to the threshold come from the heaps, where a freed one is reused; larger ones
    // are mapped on their own and returned when freed. Setting either stops the allocator
    // adjusting both by itself.
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    ::mallopt(M_TRIM_THRESHOLD, kFreeMemoryKept);
}

}  // namespace koralind::app
