#include "engine/data/scan_read_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/usable_cores.h"

namespace koralind::engine {

int TScanReadAhead::Helpers() {
    return std::min(3, platform::UsableCores() - 1);
}

TScanReadAhead::TScanReadAhead(platform::PosixFile reader, std::vector<TRun> runs, int helpers)
    : reader_(std::move(reader)),
      runs_(std::move(runs)),
      slots_(2 * static_cast<std::size_t>(std::max(helpers, 1) + 1)) {
    std::int64_t largest = 0;
    for (const TRun& run : runs_) largest = std::max(largest, run.Count);
    for (TSlot& slot : slots_) slot.Bytes.resize(static_cast<std::size_t>(largest));
    // A helper the system refuses leaves its runs to the others, or to the scan itself.
    try {
        for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
    }
}

TScanReadAhead::~TScanReadAhead() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    slotFreed_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

bool TScanReadAhead::CanClaimRun() const {
    // Run r goes into the slot of run r - slots, once the scan has given that one back.
    return nextToRead_ < runs_.size() && nextToRead_ < released_ + slots_.size();
}

void TScanReadAhead::ReadRun(std::unique_lock<std::mutex>& guard, std::size_t run) {
    TSlot& slot = slots_[run % slots_.size()];
    guard.unlock();
    const std::int64_t read =
        reader_.ReadAt(runs_[run].Offset, slot.Bytes.data(), runs_[run].Count);
    guard.lock();
    slot.Read = read;
    slot.Ready = true;
}

void TScanReadAhead::Help() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        slotFreed_.wait(guard,
                        [&] { return stopping_ || CanClaimRun() || nextToRead_ >= runs_.size(); });
        if (stopping_ || nextToRead_ >= runs_.size()) return;
        ReadRun(guard, nextToRead_++);
        readDone_.notify_all();
    }
}

std::span<std::uint8_t> TScanReadAhead::Next(std::int64_t& read) {
    std::unique_lock<std::mutex> guard(lock_);
    if (nextToTake_ > released_) {
        slots_[(nextToTake_ - 1) % slots_.size()].Ready = false;
        released_ = nextToTake_;
        slotFreed_.notify_all();
    }
    const std::size_t run = nextToTake_++;
    TSlot& slot = slots_[run % slots_.size()];
    // Rather than wait for its run, the scan reads the next one nobody has taken: its own run
    // when the helpers are behind (or none started), else a later one. One copier more: with a
    // single helper, the helper's copies alone took as long as the scan reading by itself.
    while (!slot.Ready) {
        if (CanClaimRun()) {
            ReadRun(guard, nextToRead_++);
        } else {
            readDone_.wait(guard);
        }
    }
    read = slot.Read;
    return {slot.Bytes.data(), static_cast<std::size_t>(std::max<std::int64_t>(read, 0))};
}

}  // namespace koralind::engine
