#include "engine/base/engine_heap.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/heap_trim_rule.h"
#include "platform/mutex.h"

namespace koralind::engine {

namespace {

platform::Mutex gHeapUsedLock;
std::int64_t gHeapUsed GUARDED_BY(gHeapUsedLock) = 0;
THeapTrimRule gTrimRule GUARDED_BY(gHeapUsedLock);
// Working sets being released as a whole (TWorkingSetRelease) hold back the compactions due
// meanwhile; whether one was held back, to be done at the end of the outermost release.
int gReleasesUnderway GUARDED_BY(gHeapUsedLock) = 0;
bool gCompactionHeldBack GUARDED_BY(gHeapUsedLock) = false;

// malloc_trim walks every free chunk of the heap and advises the system of each one: a table
// closing after a large load, trimmed at every compaction on its way down, paid one walk (and
// thousands of system calls) per quarter fallen, where one trim at the end gives back the same.
void TrimCHeap() {
    bool trims = false;
    {
        platform::MutexLock guard(gHeapUsedLock);
        trims = gTrimRule.TrimsAt(gHeapUsed);
    }
    if (trims) malloc_trim(0);
}

const EngineAllocator kCSystemAllocator = {
    [](std::size_t bytes) { return std::malloc(bytes); },
    [](void* block, std::size_t bytes) { return std::realloc(block, bytes); },
    [](void* block) { std::free(block); },
    [](void* block) { return malloc_usable_size(block); },
    TrimCHeap,
};

std::atomic<const EngineAllocator*> gAllocator{&kCSystemAllocator};

// A lost increment only delays a compaction, so relaxed ordering is enough.
std::atomic<int> gCompactionCounter{0};

const EngineAllocator& Heap() {
    return *gAllocator.load(std::memory_order_acquire);
}

std::size_t BlockSize(void* block) {
    return block ? Heap().blockSize(block) : 0;
}

void AddHeapUsed(std::int64_t delta) {
    platform::MutexLock guard(gHeapUsedLock);
    gHeapUsed += delta;
}

bool HoldsBackCompaction() {
    platform::MutexLock guard(gHeapUsedLock);
    if (gReleasesUnderway == 0) return false;
    gCompactionHeldBack = true;
    return true;
}

void CountTowardCompaction() {
    if (gCompactionCounter.fetch_add(1, std::memory_order_relaxed) + 1 <
        kEngineCompactionInterval) {
        return;
    }
    gCompactionCounter.store(0, std::memory_order_relaxed);
    if (!HoldsBackCompaction()) Heap().compact();
}

[[noreturn]] void RaiseOutOfMemory() {
    RaiseEngineError(errOutOfMemory);
}

void ZeroRange(void* block, std::size_t from, std::size_t to) {
    if (to > from) std::memset(static_cast<unsigned char*>(block) + from, 0, to - from);
}

// A zero-size reallocation is a release followed by a zero-size allocation: what realloc does
// with size 0 differs between C libraries, this does not.
void* ReallocToZero(void* block, std::size_t oldSize) {
    void* fresh = Heap().allocate(0);
    const std::size_t freshSize = BlockSize(fresh);
    if (fresh) ZeroRange(fresh, 0, freshSize);
    Heap().release(block);
    AddHeapUsed(static_cast<std::int64_t>(freshSize) - static_cast<std::int64_t>(oldSize));
    return fresh;
}

// The heap's reallocation (nil allocates), counted in what the engine holds; raises 11016 for a
// positive size the heap refuses. newSize is the new block's usable size.
void* ReallocCounted(void* block, std::size_t bytes, std::size_t oldSize, std::size_t& newSize) {
    CountTowardCompaction();
    void* resized = Heap().reallocate(block, bytes);
    if (!resized) {
        if (bytes > 0) RaiseOutOfMemory();
        return nullptr;
    }
    newSize = BlockSize(resized);
    AddHeapUsed(static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize));
    return resized;
}

}  // namespace

void* EngineGetMem(std::size_t bytes) {
    void* block = Heap().allocate(bytes);
    if (!block) {
        if (bytes > 0) RaiseOutOfMemory();
        return nullptr;
    }
    const std::size_t size = BlockSize(block);
    ZeroRange(block, 0, size);
    AddHeapUsed(static_cast<std::int64_t>(size));
    return block;
}

void* EngineReallocMem(void* block, std::size_t bytes) {
    const std::size_t oldSize = BlockSize(block);
    if (bytes == 0 && block) {
        CountTowardCompaction();
        return ReallocToZero(block, oldSize);
    }
    std::size_t newSize = 0;
    void* resized = ReallocCounted(block, bytes, oldSize, newSize);
    // Bytes above the old usable size are new; on a shrink the tail left in place may hold old
    // data, which must read as zero if the block grows back.
    if (resized) ZeroRange(resized, bytes < oldSize ? bytes : oldSize, newSize);
    return resized;
}

void* EngineReallocUnfilledMem(void* block, std::size_t bytes) {
    std::size_t newSize = 0;
    return ReallocCounted(block, bytes, BlockSize(block), newSize);
}

void EngineFreeMem(void*& block) {
    if (!block) return;
    const std::size_t size = BlockSize(block);
    Heap().release(block);
    block = nullptr;
    AddHeapUsed(-static_cast<std::int64_t>(size));
    CountTowardCompaction();
}

namespace {

struct KeptBlock {
    void* block;
    std::size_t size;
};

// Blocks released for reuse, the latest last, with their users' sizes; counted as held all
// along. Never destroyed, so that the blocks stay reachable to the end of the process.
struct KeptBlocks {
    platform::Mutex lock;
    std::vector<KeptBlock> blocks GUARDED_BY(lock);
    std::size_t bytes GUARDED_BY(lock) = 0;
};

KeptBlocks& Kept() {
    static auto* kept = new KeptBlocks;
    return *kept;
}

bool KeepsBlocks() {
    return &Heap() == &kCSystemAllocator;
}

}  // namespace

void* EngineTakeKeptMem(std::size_t bytes, std::size_t largest, bool grows, std::size_t& size) {
    size = 0;
    if (!KeepsBlocks()) return nullptr;
    KeptBlocks& kept = Kept();
    platform::MutexLock guard(kept.lock);
    // The smallest that fits (the largest, for one that grows), the latest released of equals.
    const auto better = [grows](std::size_t candidate, std::size_t chosen) {
        return grows ? candidate > chosen : candidate < chosen;
    };
    auto best = kept.blocks.rend();
    for (auto entry = kept.blocks.rbegin(); entry != kept.blocks.rend(); ++entry) {
        if (entry->size >= bytes && entry->size <= largest &&
            (best == kept.blocks.rend() || better(entry->size, best->size)))
            best = entry;
    }
    if (best == kept.blocks.rend()) return nullptr;
    void* block = best->block;
    size = best->size;
    kept.bytes -= size;
    kept.blocks.erase(std::next(best).base());
    return block;
}

// The latest released blocks are the ones the next statement asks for again: to make room, the
// longest kept go.
void EngineKeepMem(void*& block, std::size_t size) {
    if (!block) return;
    if (!KeepsBlocks() || size > kKeptBufferBytes) {
        EngineFreeMem(block);
        return;
    }
    KeptBlocks& kept = Kept();
    std::vector<KeptBlock> evicted;
    {
        platform::MutexLock guard(kept.lock);
        kept.blocks.push_back({block, size});
        kept.bytes += size;
        auto entry = kept.blocks.begin();
        for (; kept.bytes > kKeptBufferBytes; ++entry) {
            kept.bytes -= entry->size;
            evicted.push_back(*entry);
        }
        kept.blocks.erase(kept.blocks.begin(), entry);
    }
    block = nullptr;
    for (KeptBlock& entry : evicted) EngineFreeMem(entry.block);
}

std::int64_t EngineHeapUsed() {
    platform::MutexLock guard(gHeapUsedLock);
    return gHeapUsed;
}

// What the engine holds as a release starts is its peak: the trim at its end measures the fall
// from there.
TWorkingSetRelease::TWorkingSetRelease() {
    platform::MutexLock guard(gHeapUsedLock);
    gTrimRule.Note(gHeapUsed);
    ++gReleasesUnderway;
}

// The C heap is trimmed at the end of every outermost release, by the rule; another heap is
// compacted there only when a compaction fell due during the release.
TWorkingSetRelease::~TWorkingSetRelease() {
    bool compacts = false;
    {
        platform::MutexLock guard(gHeapUsedLock);
        if (--gReleasesUnderway > 0) return;
        compacts = std::exchange(gCompactionHeldBack, false) || KeepsBlocks();
    }
    if (compacts) Heap().compact();
}

int EngineCompactionCounter() {
    return gCompactionCounter.load(std::memory_order_relaxed);
}

const EngineAllocator& CSystemAllocator() {
    return kCSystemAllocator;
}

ScopedEngineAllocator::ScopedEngineAllocator(const EngineAllocator& allocator)
    : installed_(allocator), previous_(gAllocator.exchange(&installed_)) {}

ScopedEngineAllocator::~ScopedEngineAllocator() {
    gAllocator.store(previous_);
}

}  // namespace koralind::engine
