/*
 * Checks the engine's allocation layer, from single blocks through growing buffers to the keep of
 * released I/O buffers. The first group installs a counting allocator that can be told to refuse,
 * and uses it to check zero filling, byte accounting, deferred compaction and the out-of-memory
 * error. The second group runs on the allocator already in place and tells by comparing block
 * addresses whether a request was served from the keep. The heap count, the compaction counter and
 * the keep outlive a single test, so tests measure differences or empty the keep first.
 */
#include "engine/base/engine_heap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/engine_error.h"

namespace koralind::engine {
namespace {

// True for a size of 0, which the growth test relies on when a buffer gained no bytes.
bool AllZero(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// The C heap with a switch that makes it refuse every request, and a count of compactions.
struct FakeHeap {
    static inline bool refuse = false;
    static inline int compactions = 0;

    // The entries are, in order: allocate, reallocate, free, usable size and compact. The lambdas
    // capture nothing, so the switch and the count have to be static.
    static EngineAllocator Allocator() {
        return {
            [](std::size_t bytes) { return refuse ? nullptr : std::malloc(bytes); },
            [](void* block, std::size_t bytes) {
                // A refused reallocation returns null without touching the block, as the C
                // function does when it fails, so the caller still owns the old block.
                return refuse ? nullptr : std::realloc(block, bytes);
            },
            [](void* block) { std::free(block); },
            [](void* block) { return malloc_usable_size(block); },
            [] { ++compactions; },
        };
    }
};

class EngineHeapTest : public ::testing::Test {
protected:
    // The statics keep their values from one test to the next, so each test has to start by
    // resetting them.
    void SetUp() override {
        FakeHeap::refuse = false;
        FakeHeap::compactions = 0;
    }
    ScopedEngineAllocator heap_{FakeHeap::Allocator()};
};

TEST_F(EngineHeapTest, GetMemIsZeroFilledAndCountedByBlockSize) {
    const std::int64_t before = EngineHeapUsed();
    auto* block = static_cast<unsigned char*>(EngineGetMem(100));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, 100));
    // The heap count goes by the usable size the allocator reports, which may be more than the 100
    // bytes asked for.
    EXPECT_EQ(EngineHeapUsed() - before, static_cast<std::int64_t>(malloc_usable_size(block)));
    EngineFreeMem(block);
    // EngineFreeMem takes the pointer by reference and sets it to null.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(EngineHeapUsed(), before);
}

TEST_F(EngineHeapTest, ReallocKeepsContentAndZeroFillsAddedBytes) {
    auto* block = static_cast<unsigned char*>(EngineGetMem(16));
    std::memset(block, 0xAB, 16);
    block = EngineReallocMem(block, 4096);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], 0xAB) << i;
    // Everything from offset 16 must read as zero, including spare bytes the allocator may already
    // have had behind the 16 requested.
    EXPECT_TRUE(AllZero(block + 16, 4096 - 16));
    EngineFreeMem(block);
}

TEST_F(EngineHeapTest, BytesCutOffByAShrinkReadAsZeroWhenTheBlockGrowsBack) {
    auto* block = static_cast<unsigned char*>(EngineGetMem(200));
    std::memset(block, 0x5A, 200);
    // Shrinking may leave the block in place with 0x5A still in bytes 40 to 199. Growing back must
    // not bring those old bytes into view.
    block = EngineReallocMem(block, 40);
    block = EngineReallocMem(block, 200);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(block[i], 0x5A) << i;
    EXPECT_TRUE(AllZero(block + 40, 160));
    EngineFreeMem(block);
}

TEST_F(EngineHeapTest, HeapUsedFollowsReallocations) {
    const std::int64_t before = EngineHeapUsed();
    // Reallocating a null pointer works as a first allocation.
    void* block = EngineReallocMem(nullptr, 64);
    block = EngineReallocMem(block, 5000);
    // Only the present block counts: the 64 bytes of the first size must not remain in the sum.
    EXPECT_EQ(EngineHeapUsed() - before, static_cast<std::int64_t>(malloc_usable_size(block)));
    EngineFreeMem(block);
    EXPECT_EQ(EngineHeapUsed(), before);
}

TEST_F(EngineHeapTest, FreeOfNilIsNotCounted) {
    const int counter = EngineCompactionCounter();
    void* block = nullptr;
    EngineFreeMem(block);
    EXPECT_EQ(EngineCompactionCounter(), counter);
}

TEST_F(EngineHeapTest, EveryThousandAndTwentiethReallocOrReleaseCompacts) {
    // Allocations do not count; reallocations and releases count together.
    const int callsBeforeCompaction = kEngineCompactionInterval - EngineCompactionCounter();
    void* block = EngineGetMem(8);
    // Stops one short of the interval. Each pass makes exactly one counted call: a reallocation
    // when i is even, or the release of a spare block when it is odd.
    for (int i = 1; i < callsBeforeCompaction; ++i) {
        if (i % 2 == 0) {
            block = EngineReallocMem(block, 8 + static_cast<std::size_t>(i % 5));
        } else {
            void* spare = EngineGetMem(4);
            EngineFreeMem(spare);
        }
    }
    EXPECT_EQ(FakeHeap::compactions, 0);
    // This release is the call that completes the interval; it compacts and sets the counter back
    // to 0.
    EngineFreeMem(block);
    EXPECT_EQ(FakeHeap::compactions, 1);
    EXPECT_EQ(EngineCompactionCounter(), 0);

    block = EngineGetMem(8);
    // One reallocation fewer than the interval, so that the release below is again the one that
    // compacts.
    for (int i = 0; i < kEngineCompactionInterval - 1; ++i) block = EngineReallocMem(block, 8);
    EXPECT_EQ(FakeHeap::compactions, 1);
    EngineFreeMem(block);
    EXPECT_EQ(FakeHeap::compactions, 2);
}

// A table's close releases its files and then the table itself, each a release of its own
// nested in the close's: the compactions due on the way are done once, after the last free.
TEST_F(EngineHeapTest, CompactionsDueDuringAReleaseAreDoneOnceAtItsOutermostEnd) {
    // Only the releases count, so count passes add exactly count to the counter.
    const auto freeMany = [](int count) {
        for (int i = 0; i < count; ++i) {
            void* block = EngineGetMem(8);
            EngineFreeMem(block);
        }
    };
    {
        const TWorkingSetRelease outer;
        {
            const TWorkingSetRelease inner;
            // Three intervals pass inside the inner scope, yet its end does not compact because
            // the outer one is still open.
            freeMany(3 * kEngineCompactionInterval);
        }
        EXPECT_EQ(FakeHeap::compactions, 0);
        freeMany(kEngineCompactionInterval);
        EXPECT_EQ(FakeHeap::compactions, 0);
    }
    // Four intervals' worth of releases end in a single compaction when the outer scope closes.
    EXPECT_EQ(FakeHeap::compactions, 1);

    // One with no compaction due leaves the heap alone, and afterwards they come as counted.
    { const TWorkingSetRelease quiet; }
    EXPECT_EQ(FakeHeap::compactions, 1);
    freeMany(kEngineCompactionInterval);
    EXPECT_EQ(FakeHeap::compactions, 2);
}

TEST_F(EngineHeapTest, RefusedRequestsRaiseOutOfMemoryWithEmptyNames) {
    void* kept = EngineGetMem(32);
    std::memset(kept, 0x11, 32);
    FakeHeap::refuse = true;
    // Takes any callable, so allocation and reallocation go through the same checks.
    const auto expectOutOfMemory = [](auto request) {
        try {
            request();
            ADD_FAILURE() << "no error raised";
        } catch (const EOSTRELEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), errOutOfMemory);
            EXPECT_STREQ(error.what(),
                         "OSTREL Engine Error # 11016 There is insufficient operating system "
                         "memory available for the current operation");
            // Kinds 0, 1 and 2 are field, table and index.
            for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(GetErrorContextName(kind), "");
        }
    };
    // Puts names into the context first; finding them empty afterwards shows that the
    // out-of-memory raise replaced them.
    SetErrorContext(1, "table", "field", "index", "");
    expectOutOfMemory([] { EngineGetMem(100); });
    // The throw comes before any result is returned, so kept still points to its old block and can
    // be read and freed below.
    expectOutOfMemory([&kept] { EngineReallocMem(kept, 100000); });
    FakeHeap::refuse = false;
    // A refused reallocation leaves the block as it was.
    EXPECT_EQ(static_cast<unsigned char*>(kept)[31], 0x11);
    EngineFreeMem(kept);
}

TEST_F(EngineHeapTest, ZeroSizeRequestsNeverRaise) {
    FakeHeap::refuse = true;
    EXPECT_EQ(EngineGetMem(0), nullptr);
    EXPECT_EQ(EngineReallocMem(nullptr, 0), nullptr);
    FakeHeap::refuse = false;
    void* block = EngineGetMem(50);
    // With requests refused, shrinking to 0 can succeed only as a release, which the fake heap
    // does not refuse.
    FakeHeap::refuse = true;
    const std::int64_t held = EngineHeapUsed();
    EXPECT_EQ(EngineReallocMem(block, 0), nullptr);
    // A null result alone would not tell a release from a refused reallocation; the lower heap
    // count does.
    EXPECT_LT(EngineHeapUsed(), held);
}

// One growth step: a buffer first grown to startSize is then asked for size, and expectedAllocated
// is what it must hold afterwards.
struct GrowCase {
    const char* name;
    std::int64_t startSize;  // 0: empty buffer
    std::int64_t size;
    std::int64_t granularity;
    std::int64_t expectedAllocated;
};

TEST_F(EngineHeapTest, GrowBufferRoundsUpAndNeverShrinks) {
    // Sizes round up to whole multiples of the granularity: 32768 with 32767 needs two steps, so
    // 65534, and 1025 with 1024 gives 2048.
    const GrowCase cases[] = {
        {"rounds up to the granularity", 0, 100, 32767, 32767},
        {"exact multiple stays", 0, 32767, 32767, 32767},
        {"two steps", 0, 32768, 32767, 65534},
        {"smaller size keeps the buffer", 1024, 10, 1024, 1024},
        {"larger size grows", 1024, 1025, 1024, 2048},
        {"size 0 frees", 1024, 0, 1024, 0},
        {"negative size frees", 510, -1, 510, 0},
        {"size 0 on an empty buffer", 0, 0, 127, 0},
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* buffer = nullptr;
        std::int32_t allocated = 0;
        GrowBuffer(c.startSize, c.granularity, buffer, allocated);
        // Fills the whole allocated size, not just the part asked for, so the later checks cover
        // every byte the buffer owned before the second call.
        if (buffer) std::memset(buffer, 0x77, static_cast<std::size_t>(allocated));
        const std::int32_t startAllocated = allocated;
        GrowBuffer(c.size, c.granularity, buffer, allocated);
        EXPECT_EQ(allocated, c.expectedAllocated);
        EXPECT_EQ(buffer == nullptr, c.expectedAllocated == 0);
        if (buffer) {
            for (std::int32_t i = 0; i < startAllocated; ++i) ASSERT_EQ(buffer[i], 0x77);
            // When the buffer kept its size this range is empty and the check passes.
            EXPECT_TRUE(AllZero(buffer + startAllocated,
                                static_cast<std::size_t>(allocated - startAllocated)));
        }
        // Frees what the case left; where the case already freed the buffer, this is a further
        // call on an empty one.
        GrowBuffer(0, c.granularity, buffer, allocated);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST_F(EngineHeapTest, GrowBufferToASmallerSizeKeepsTheSameBlock) {
    char* buffer = nullptr;
    int allocated = 0;
    GrowBuffer(100, 32767, buffer, allocated);
    char* first = buffer;
    GrowBuffer(50, 32767, buffer, allocated);
    // The same address shows that the smaller request did not even move the block.
    EXPECT_EQ(buffer, first);
    EXPECT_EQ(allocated, 32767);
    GrowBuffer(0, 32767, buffer, allocated);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(allocated, 0);
}

// The keep of released I/O buffers is shared by the whole process: each case starts with it
// empty, since a block an earlier case (or test) left may fit a request better than the ones
// the case released itself.
class KeptIoBufferTest : public ::testing::Test {
protected:
    KeptIoBufferTest() {
        // Limits of 1 and SIZE_MAX let any kept block qualify. A taken block belongs to the
        // caller, so each is freed for good, until null says the keep is empty.
        std::size_t size = 0;
        while (void* block = EngineTakeKeptMem(1, SIZE_MAX, false, size)) EngineFreeMem(block);
    }
};

// Grows an I/O buffer to bytes and releases it; answers the block it had.
std::uint8_t* ReleasedIoBuffer(std::int64_t bytes) {
    std::uint8_t* buffer = nullptr;
    std::int64_t size = 0;
    // A granularity of 1 keeps the request at exactly the given number of bytes.
    GrowIoBuffer(bytes, 1, buffer, size);
    std::uint8_t* const block = buffer;
    ReleaseIoBuffer(buffer, size);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    return block;
}

TEST_F(KeptIoBufferTest, AReleasedBufferServesTheNextRequestItFitsWithItsBytesCarriedOnGrowth) {
    std::uint8_t* const released = ReleasedIoBuffer(300001);

    // A buffer that grows into the kept block takes its own bytes along.
    std::uint8_t* buffer = nullptr;
    std::int64_t size = 0;
    // Twice 140001 is 280002, less than the kept 300001, so this request leaves the kept block
    // alone and gets another one.
    GrowIoBuffer(140001, 1, buffer, size);
    std::memset(buffer, 0x5a, 140001);
    // 290001 fits into 300001 and is more than half of it, so now the buffer moves to the kept
    // block.
    GrowIoBuffer(290001, 1, buffer, size);
    EXPECT_EQ(buffer, released);
    // The size reported is that of the whole block taken, not the 290001 requested.
    EXPECT_GE(size, 300001);
    for (int i = 0; i < 140001; ++i) ASSERT_EQ(buffer[i], 0x5a) << i;
    ReleaseIoBuffer(buffer, size);
}

// An I/O buffer grown to bytes, one that may grow to growsTo, released at the end of its scope.
struct GrownIoBuffer {
    explicit GrownIoBuffer(std::int64_t bytes, std::int64_t growsTo = 0) {
        GrowIoBuffer(bytes, 1, block, size, growsTo);
    }
    ~GrownIoBuffer() { ReleaseIoBuffer(block, size); }
    GrownIoBuffer(const GrownIoBuffer&) = delete;
    GrownIoBuffer& operator=(const GrownIoBuffer&) = delete;

    std::uint8_t* block = nullptr;
    std::int32_t size = 0;
};

TEST_F(KeptIoBufferTest, ABlockMoreThanTwiceTheRequestIsLeftForALargerOneOrOneThatGrowsToIt) {
    std::uint8_t* const released = ReleasedIoBuffer(700003);

    // Twice 170003 is 340006, well below 700003, so the kept block is passed over.
    const GrownIoBuffer small(170003);
    EXPECT_NE(small.block, released);
    {
        // The inner scope gives the block back before the next request; without it the last check
        // could not get the same block.
        const GrownIoBuffer fitting(600003);
        EXPECT_EQ(fitting.block, released);
    }
    // The same 170003 bytes now take the block, because 700003 is within the stated growth to
    // 800000.
    const GrownIoBuffer growing(170003, 800000);
    EXPECT_EQ(growing.block, released);
}

TEST_F(KeptIoBufferTest, ABufferThatMayGrowTakesTheLargestKeptBlockUpToItsBound) {
    // The smaller buffer has to be released first. In the other order, the request for 500009
    // could be served by the kept 900007, which is less than twice its size, and both pointers
    // would name one block.
    std::uint8_t* const smaller = ReleasedIoBuffer(500009);
    std::uint8_t* const larger = ReleasedIoBuffer(900007);

    // Both kept blocks lie within 950000, and the larger is preferred, as it puts off the next
    // move the longest.
    const GrownIoBuffer growing(200003, 950000);
    EXPECT_EQ(growing.block, larger);
    // The larger block is still in use here, and 500009 is less than twice 450007, so the smaller
    // one fits.
    const GrownIoBuffer fitting(450007);
    EXPECT_EQ(fitting.block, smaller);
}

// A block's usable size exceeds what was asked by the allocator's rounding: a buffer grown to
// its bound exactly is still the one the next buffer with that bound takes back.
TEST_F(KeptIoBufferTest, ABufferGrownToItsBoundIsTakenBackByTheNextWithThatBound) {
    constexpr std::int64_t kBound = 1300021;
    std::uint8_t* released = nullptr;
    {
        const GrownIoBuffer full(kBound, kBound);
        // Read inside the scope, since the release at its end clears the pointer.
        released = full.block;
    }
    // Twice 65536 is only 131072, so the kept block of at least 1300021 bytes can be taken only on
    // account of the bound.
    const GrownIoBuffer next(65536, kBound);
    EXPECT_EQ(next.block, released);
}

TEST_F(KeptIoBufferTest, TheKeepHoldsAtMostItsBoundAndTheLatestReleasedStay) {
    constexpr int kBuffers = 12;
    constexpr std::int64_t kBufferBytes = 1000007;
    const std::int64_t before = EngineHeapUsed();
    std::uint8_t* buffers[kBuffers] = {};
    std::int64_t sizes[kBuffers] = {};
    // All buffers are grown before the first is released; otherwise each could reuse the block
    // just released, and there would not be twelve separate ones.
    for (int n = 0; n < kBuffers; ++n) GrowIoBuffer(kBufferBytes, 1, buffers[n], sizes[n]);
    std::uint8_t* const latest = buffers[kBuffers - 1];
    for (int n = 0; n < kBuffers; ++n) ReleaseIoBuffer(buffers[n], sizes[n]);
    // Blocks kept before this case may have made room for these, never the other way round.
    EXPECT_LE(EngineHeapUsed() - before, static_cast<std::int64_t>(kKeptBufferBytes));

    std::uint8_t* again = nullptr;
    std::int64_t againSize = 0;
    // The kept blocks were all requested at this size, so any would fit; the one released last is
    // expected back.
    GrowIoBuffer(kBufferBytes, 1, again, againSize);
    EXPECT_EQ(again, latest);
    ReleaseIoBuffer(again, againSize);
}

TEST_F(KeptIoBufferTest, AnAllocatorOfItsOwnGetsEveryRequest) {
    ReleasedIoBuffer(400009);
    {
        // The keep holds a block of just the requested size from the previous allocator. The
        // request must still go to the new allocator, whose refusal then shows up as the
        // exception.
        ScopedEngineAllocator refusing(FakeHeap::Allocator());
        FakeHeap::refuse = true;
        std::uint8_t* buffer = nullptr;
        std::int64_t size = 0;
        EXPECT_THROW(GrowIoBuffer(400009, 1, buffer, size), EOSTRELEngineError);
        // This fixture does not reset the switch itself, so the test turns it off again.
        FakeHeap::refuse = false;
    }
}

}  // namespace
}  // namespace koralind::engine
