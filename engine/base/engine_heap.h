#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace koralind::engine {

// The engine heap: every engine buffer comes from here, zero-filled (but for the buffers of
// file reads and writes, GrowIoBuffer), so that the bytes the engine holds can be measured
// (EngineHeapUsed) and the heap compacted now and then.
//
// Invariant kept by the routines below: the bytes of a block between the size asked for and
// the block's usable size are zero. That lets a reallocation zero only from the old usable
// size on and still hand out every added byte as zero.

// Allocates a zero-filled block. A positive size the heap refuses raises engine error 11016
// with empty names; a zero-size request returns whatever the heap gives and never raises.
void* EngineGetMem(std::size_t bytes);

// Resizes the block (nil allocates), zero-filling the added bytes; raises 11016 like
// EngineGetMem. Counts one step toward compaction.
void* EngineReallocMem(void* block, std::size_t bytes);

template <class T>
requires(!std::is_void_v<T>) T* EngineReallocMem(T* block, std::size_t bytes) {
    return static_cast<T*>(EngineReallocMem(static_cast<void*>(block), bytes));
}

// EngineReallocMem without the zero fill, for the buffers of GrowIoBuffer below: the added
// bytes are as the heap gives them. Such a block is never grown by EngineReallocMem, whose zero
// fill of the added bytes alone relies on the invariant above. Counts one step toward
// compaction, a first allocation too.
void* EngineReallocUnfilledMem(void* block, std::size_t bytes);

// Frees the block and sets the caller's pointer to nil; nil does nothing and is not counted.
// A release counts one step toward compaction.
void EngineFreeMem(void*& block);

template <class T>
requires(!std::is_void_v<T>) void EngineFreeMem(T*& block) {
    void* raw = const_cast<std::remove_cv_t<T>*>(block);
    EngineFreeMem(raw);
    block = nullptr;
}

// Bytes the engine holds on the heap, counted by the heap's own block sizes.
std::int64_t EngineHeapUsed();

// Held while a working set is released as a whole (a table closing, its files and then the
// table itself): the compactions due meanwhile are held back, and the end of the outermost
// release compacts once. For the C heap that is one trim, if the engine's holdings have fallen
// far enough (THeapTrimRule). Releases nest.
class TWorkingSetRelease {
public:
    TWorkingSetRelease();
    ~TWorkingSetRelease();
    TWorkingSetRelease(const TWorkingSetRelease&) = delete;
    TWorkingSetRelease& operator=(const TWorkingSetRelease&) = delete;
};

// The heap is compacted on every kEngineCompactionInterval-th reallocation or release, the two
// counted together; EngineCompactionCounter is the count since the last compaction.
inline constexpr int kEngineCompactionInterval = 1020;
int EngineCompactionCounter();

// The growth rule of every variable buffer of the engine. A positive size is rounded up to a
// multiple of the granularity; when that exceeds `allocated` the buffer is reallocated to it
// (buffers never shrink). A size of 0 or less frees the buffer and sets both to nil and 0.
template <class T, std::integral N>
void GrowBuffer(std::int64_t size, std::int64_t granularity, T*& buffer, N& allocated) {
    if (size <= 0) {
        if (allocated > 0) {
            EngineFreeMem(buffer);
            allocated = 0;
        }
        return;
    }
    const std::int64_t rounded = (size + granularity - 1) / granularity * granularity;
    if (rounded <= static_cast<std::int64_t>(allocated)) return;
    void* raw = const_cast<std::remove_cv_t<T>*>(buffer);
    raw = allocated == 0 ? EngineGetMem(static_cast<std::size_t>(rounded))
                         : EngineReallocMem(raw, static_cast<std::size_t>(rounded));
    buffer = static_cast<T*>(raw);
    allocated = static_cast<N>(rounded);
}

// The buffers of file reads and writes (runs of records, blocks and pages, a journal's bytes)
// are the largest a statement asks for, and each is asked for again by the next statement's
// tables. Freed, they would be given back to the system by the next trim of the C heap, and
// every page of them faulted in anew: where faults are dear, as in a virtual machine, that
// costs a write statement more than a third of its time. So a released one is kept, up to
// kKeptBufferBytes in all (the latest released), and handed to the next request it fits. Kept
// only while the engine runs on the C heap: a test's own allocator gets every request.
inline constexpr std::size_t kKeptBufferBytes = std::size_t{8} << 20;

// The smallest kept block of at least `bytes` and at most `largest` bytes, or with `grows` the
// largest, taken out of the keep, with the size it was kept as; nil when none fits. Its bytes are
// whatever its last user left.
void* EngineTakeKeptMem(std::size_t bytes, std::size_t largest, bool grows, std::size_t& size);
// Keeps the block for EngineTakeKeptMem as one of `size` bytes, the size its user grew it to,
// freeing the longest kept ones to make room; sets the caller's pointer to nil. Its usable size
// may be larger, rounded up by the allocator (by up to a page for a large one): kept as that,
// a buffer grown to its bound exactly would be too large for the next one with that bound, and
// every page of a new one faulted in again.
void EngineKeepMem(void*& block, std::size_t size);

// GrowBuffer for a buffer of file reads and writes, whose bytes are always written before they
// are read: a larger buffer comes from the keep when one fits (the old buffer's bytes are
// copied over and the old buffer kept), from the heap otherwise; its added bytes are not
// zeroed either way, so that the pages it grows by are touched only once they are used. A kept
// block over twice the size is left for a larger request. A buffer that may grow to `growsTo`
// bytes takes the largest kept block up to that: most often the one it released at its last
// use, so that it does not grow again through fresh memory, every page of it faulted in.
template <class T, std::integral N>
void GrowIoBuffer(std::int64_t size, std::int64_t granularity, T*& buffer, N& allocated,
                  std::int64_t growsTo = 0) {
    if (size <= 0) return;
    const std::int64_t rounded = (size + granularity - 1) / granularity * granularity;
    if (rounded <= static_cast<std::int64_t>(allocated)) return;
    std::size_t keptSize = 0;
    const bool grows = growsTo > rounded;
    void* kept =
        EngineTakeKeptMem(static_cast<std::size_t>(rounded),
                          static_cast<std::size_t>(grows ? growsTo : 2 * rounded), grows, keptSize);
    void* old = const_cast<std::remove_cv_t<T>*>(buffer);
    if (kept == nullptr) {
        buffer = static_cast<T*>(EngineReallocUnfilledMem(old, static_cast<std::size_t>(rounded)));
        allocated = static_cast<N>(rounded);
        return;
    }
    if (allocated > 0) std::memcpy(kept, old, static_cast<std::size_t>(allocated));
    EngineKeepMem(old, static_cast<std::size_t>(allocated));
    buffer = static_cast<T*>(kept);
    allocated = static_cast<N>(
        std::min<std::size_t>(keptSize, static_cast<std::size_t>(std::numeric_limits<N>::max())));
}

// Lets go of a buffer of GrowIoBuffer: kept for the next one.
template <class T, std::integral N>
void ReleaseIoBuffer(T*& buffer, N& allocated) {
    void* raw = const_cast<std::remove_cv_t<T>*>(buffer);
    EngineKeepMem(raw, static_cast<std::size_t>(allocated));
    buffer = nullptr;
    allocated = 0;
}

// The primitive heap under the engine heap. Tests replace it (ScopedEngineAllocator) to make
// the heap refuse requests or to watch compactions; the engine itself uses the C heap.
struct EngineAllocator {
    void* (*allocate)(std::size_t bytes);
    void* (*reallocate)(void* block, std::size_t bytes);
    void (*release)(void* block);
    std::size_t (*blockSize)(void* block);
    void (*compact)();
};

const EngineAllocator& CSystemAllocator();

// Installs an allocator for its lifetime and restores the previous one. Blocks may outlive the
// scope, so a replacement must hand out blocks the C heap can resize and free. Not
// thread-safe: install it only while no other thread uses the engine heap.
class ScopedEngineAllocator {
public:
    explicit ScopedEngineAllocator(const EngineAllocator& allocator);
    ~ScopedEngineAllocator();
    ScopedEngineAllocator(const ScopedEngineAllocator&) = delete;
    ScopedEngineAllocator& operator=(const ScopedEngineAllocator&) = delete;

private:
    EngineAllocator installed_;
    const EngineAllocator* previous_;
};

}  // namespace koralind::engine
