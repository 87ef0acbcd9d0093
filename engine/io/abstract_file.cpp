/*
 * Keeps the state that the openers of one file share: their ids and positions, the size and the
 * held byte ranges, guarded by one recursive section. Read, Write, Seek and Truncate here only do
 * the arithmetic on position and size and touch no buffer. Lock and Unlock work on the ranges,
 * kept by start, and report each change to the observer.
 */
#include "engine/io/abstract_file.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace koralind::engine {

using Guard = platform::MutexLock<platform::RecursiveMutex>;

int TAbstractFile::OpenCount() const {
    Guard guard(section_);
    return static_cast<int>(openers_.size());
}

std::int64_t TAbstractFile::Size() const {
    Guard guard(section_);
    return size_;
}

// AddOpener and FindOpenerEntry call this with the section already held, which works because the
// mutex is recursive.
int TAbstractFile::FindOpener(int openerId) {
    Guard guard(section_);
    for (size_t i = 0; i < openers_.size(); ++i) {
        if (openers_[i].id == openerId) return static_cast<int>(i);
    }
    return -1;
}

// The pointer goes into openers_ and holds only until an opener is added or removed, so callers
// keep the section while using it.
TAbstractFile::Opener* TAbstractFile::FindOpenerEntry(int openerId) {
    const int index = FindOpener(openerId);
    return index < 0 ? nullptr : &openers_[static_cast<size_t>(index)];
}

// The smallest positive id no current opener has: ids stay small and are never 0, which a
// handler's handle means "closed".
int TAbstractFile::AddOpener() {
    // With ids 1 and 3 in use the next is 2. A closed id is given out again, so it must not be
    // used after Close.
    int id = 1;
    while (FindOpener(id) >= 0) ++id;
    openers_.push_back(Opener{id, 0});
    return id;
}

int TAbstractFile::Open() {
    Guard guard(section_);
    return AddOpener();
}

int TAbstractFile::CreateFile() {
    Guard guard(section_);
    // Other openers keep their positions; their reads give 0 until the file grows past them.
    size_ = 0;
    return AddOpener();
}

void TAbstractFile::Close(int openerId) {
    Guard guard(section_);
    const int index = FindOpener(openerId);
    if (index >= 0) openers_.erase(openers_.begin() + index);
}

int TAbstractFile::Rename(const std::string& newName) {
    Guard guard(section_);
    name_ = newName;
    return 0;
}

int TAbstractFile::Delete() {
    return 0;
}

std::int64_t TAbstractFile::Read(int openerId, void*, std::int64_t count) {
    Guard guard(section_);
    Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr || opener->position >= size_ || count <= 0) return 0;
    // At position 90 of 100 bytes, a read of 30 moves 10.
    const std::int64_t moved = std::min(count, size_ - opener->position);
    opener->position += moved;
    return moved;
}

std::int64_t TAbstractFile::Write(int openerId, const void*, std::int64_t count) {
    Guard guard(section_);
    Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr || count <= 0) return 0;
    opener->position += count;
    // A write after a seek past the end counts the gap too: size 100, position 150 and 10 bytes
    // give 160.
    size_ = std::max(size_, opener->position);
    return count;
}

std::int64_t TAbstractFile::Truncate(int openerId) {
    Guard guard(section_);
    Opener* opener = FindOpenerEntry(openerId);
    if (opener != nullptr) size_ = opener->position;
    return 0;
}

std::int64_t TAbstractFile::Seek(int openerId, std::int64_t offset, int origin) {
    Guard guard(section_);
    Opener* opener = FindOpenerEntry(openerId);
    if (opener == nullptr) return 0;
    std::int64_t base = 0;
    // An origin other than 1 or 2 counts from the start.
    if (origin == 1) base = opener->position;
    if (origin == 2) base = size_;
    const std::int64_t position = base + offset;
    if (position < 0) return -1;
    opener->position = position;
    return position;
}

// The held range starting at or before start overlaps when it reaches start; any other
// overlapping range starts within start..end, and the first one after start is the one to check.
bool TAbstractFile::OverlapsHeldLock(std::int64_t start, std::int64_t length) const {
    const std::int64_t end = start + length - 1;
    // With 10..14 held, a request at 14 finds it through the range before and is refused, while
    // one at 15 passes. A range starting exactly at start is also reached that way, as upper_bound
    // skips it.
    auto after = locks_.upper_bound(start);
    if (after != locks_.end() && after->first <= end) return true;
    if (after == locks_.begin()) return false;
    return std::prev(after)->second.end >= start;
}

bool TAbstractFile::Lock(std::int64_t start, std::int64_t length) {
    Guard guard(section_);
    if (start < 0 || length <= 0 || OverlapsHeldLock(start, length)) return false;
    locks_.emplace(start, LockRange{start + length - 1, length});
    // Called with the section held, so reports keep the order of the changes.
    if (lockObserver_) lockObserver_(start, length, true);
    return true;
}

bool TAbstractFile::Unlock(std::int64_t start, std::int64_t length) {
    Guard guard(section_);
    const auto held = locks_.find(start);
    if (held == locks_.end() || held->second.length != length) return false;
    locks_.erase(held);
    if (lockObserver_) lockObserver_(start, length, false);
    return true;
}

// An empty observer ends the reports; ranges already held are not reported to a new one.
void TAbstractFile::SetLockObserver(LockObserver observer) {
    Guard guard(section_);
    lockObserver_ = std::move(observer);
}

}  // namespace koralind::engine
