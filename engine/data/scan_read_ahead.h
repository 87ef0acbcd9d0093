#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/posix_file.h"

namespace koralind::engine {

// The reads of a long scan made ahead on helper threads, through a descriptor of their own: the
// scan takes its runs in order while the next ones are read, several at once. Copying a large
// table from the page cache costs more than looking at its records, and the copies of several
// threads add up where one thread's do not.
//
// A run is read before the scan reaches it; the scan checks for changes by other processes
// after it takes a run, as it does after a read of its own, so the check covers the read.
class TScanReadAhead {
public:
    struct TRun {
        std::int64_t Offset;
        std::int64_t Count;
    };

    // Scans of fewer runs read them themselves: threads would cost more than they give.
    static constexpr std::size_t kLeastRuns = 8;

    // The helpers to use here: one of the cores the process may use is the scan's own; none on
    // a single core.
    static int Helpers();

    // Starts the helpers on the runs, each read into a ring of twice as many buffers as there
    // are readers (the helpers and the scan). helpers must be at least 1.
    TScanReadAhead(platform::PosixFile reader, std::vector<TRun> runs, int helpers);
    // Stops the helpers once their reads in progress end.
    ~TScanReadAhead();
    TScanReadAhead(const TScanReadAhead&) = delete;
    TScanReadAhead& operator=(const TScanReadAhead&) = delete;

    // The bytes of the next run, in order, once read (the scan reads runs too while it waits):
    // fewer than its count at the end of the file, and the negated errno in read when the read
    // failed. Valid until the next call, which gives the buffer back to the readers.
    std::span<std::uint8_t> Next(std::int64_t& read);

private:
    struct TSlot {
        std::vector<std::uint8_t> Bytes;
        std::int64_t Read = 0;
        bool Ready = false;
    };

    // Whether the next run nobody has taken has a free slot (called under the lock).
    bool CanClaimRun() const;
    // Reads a run taken under the lock into its slot, the lock let go meanwhile.
    void ReadRun(std::unique_lock<std::mutex>& guard, std::size_t run);
    void Help();

    platform::PosixFile reader_;
    const std::vector<TRun> runs_;
    std::vector<TSlot> slots_;
    std::mutex lock_;
    std::condition_variable readDone_;
    std::condition_variable slotFreed_;
    std::size_t nextToRead_ = 0;
    // The run the scan takes next.
    std::size_t nextToTake_ = 0;
    // The runs below this one the scan is done with: their slots take later runs.
    std::size_t released_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace koralind::engine
