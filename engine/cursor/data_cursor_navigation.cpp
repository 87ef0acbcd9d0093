// Positions and moves: first, last, next, prior, sequence numbers, record counts, bookmarks and
// the reading of the current record.

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/index_page.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

// A bookmark ends with the order it was taken in, so that one taken under another index is
// refused instead of being read as a key of this one.
constexpr int kBookmarkTagSize = 1;
constexpr int kPhysicalBookmarkSize = 4;

}  // namespace

bool TDataCursor::Visible(std::int32_t recordNumber) const {
    return visible_.Shows(recordNumber);
}

bool TDataCursor::AnyRecordVisible() const {
    return GetRecordCount() > 0;
}

void TDataCursor::SetEmpty() {
    bof_ = eof_ = true;
    afterVanished_ = false;
    sequence_ = 0;
    physicalRecord_ = 0;
    hasEntry_ = false;
    current_ = TEntryRef{};
}

void TDataCursor::TakeEntry(const TPage& leaf, const TEntryRef& at) {
    pageCopy_->Assign(leaf);
    current_ = at;
    sequence_ = static_cast<std::int32_t>(at.Rank);
    physicalRecord_ = leaf.PointerAt(at.Position);
    hasEntry_ = true;
    afterVanished_ = false;
}

const std::uint8_t* TDataCursor::CurrentKey() const {
    return pageCopy_->KeyAt(current_.Position);
}

std::int32_t TDataCursor::CurrentRecordNumber() const {
    if (!open_ || (bof_ && eof_)) return 0;
    return physicalRecord_;
}

// The current entry again, through the page cache: the page copy tells where it was; when the
// page no longer holds it there, a search by its key finds it. vanished: the entry is gone and
// at names the entry after its key (None: there is none).
TWalk TDataCursor::ReacquireCurrent(HeldPage& leaf, TEntryRef& at, bool& vanished) {
    vanished = false;
    TIndexWalker& walker = Walker();
    TWalk walk = walker.FetchLeaf(current_.Page, leaf);
    if (walk == TWalk::Changed) return walk;
    if (walk == TWalk::Found && current_.Position <= leaf->Count() &&
        std::memcmp(leaf->KeyAt(current_.Position), CurrentKey(),
                    static_cast<std::size_t>(keyLength_)) == 0 &&
        leaf->PointerAt(current_.Position) == physicalRecord_) {
        at = current_;
        return TWalk::Found;
    }
    walk = walker.FirstNotBelow(CurrentKey(), keyLength_, leaf, at);
    if (walk != TWalk::Found) {
        vanished = walk == TWalk::None;
        return walk;
    }
    vanished = walker.Compare(leaf->KeyAt(at.Position), CurrentKey(), keyLength_) != 0;
    return TWalk::Found;
}

bool TDataCursor::PastVisibleKeys(bool forward, const std::uint8_t* key) {
    TIndexWalker& walker = Walker();
    if (forward ? range_.AboveEnd(walker, key, keyLength_)
                : range_.BelowStart(walker, key, keyLength_))
        return true;
    return std::any_of(filterBounds_.begin(), filterBounds_.end(), [&](const auto& bound) {
        return forward ? walker.Compare(key, bound.End.data(), bound.Compared) > 0
                       : walker.Compare(key, bound.Start.data(), bound.Compared) < 0;
    });
}

// Of the range's bound and the filters' bounds on that side, the one a walk in that direction
// meets last: no visible record lies before it.
const std::uint8_t* TDataCursor::VisibleKeysFrom(bool forward, int& compared) {
    const std::uint8_t* from = nullptr;
    compared = 0;
    const auto consider = [&](const std::uint8_t* key, int length) {
        const int order =
            from == nullptr ? 0 : Walker().Compare(key, from, std::min(length, compared));
        if (from == nullptr || (forward ? order > 0 : order < 0)) {
            from = key;
            compared = length;
        }
    };
    if (const std::uint8_t* bound = forward ? range_.Start() : range_.End();
        range_.Active() && bound != nullptr)
        consider(bound, keyLength_);
    for (const TFilterKeyRange& bound : filterBounds_)
        consider(forward ? bound.Start.data() : bound.End.data(), bound.Compared);
    return from;
}

// From at itself on, the first entry whose record is visible, before the walk passes every key
// a visible record can have.
TWalk TDataCursor::SkipToVisible(bool forward, HeldPage& leaf, TEntryRef& at, bool& found) {
    found = false;
    for (;;) {
        const std::uint8_t* key = leaf->KeyAt(at.Position);
        if (PastVisibleKeys(forward, key)) return TWalk::Found;
        if (Visible(leaf->PointerAt(at.Position))) {
            found = true;
            return TWalk::Found;
        }
        const TWalk walk = Walker().Step(forward, leaf, at);
        if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    }
}

TWalk TDataCursor::TryPositionFirstVisible(bool& found) {
    found = false;
    if (PhysicalOrder()) {
        std::int32_t record = 0;
        std::int32_t position = 0;
        found = visible_.Records().FindNext(record, 1, position);
        if (found) {
            physicalRecord_ = record;
            sequence_ = 1;
        }
        return TWalk::Found;
    }
    HeldPage leaf(table_->IndexFile());
    TEntryRef at;
    int compared = 0;
    const std::uint8_t* from = VisibleKeysFrom(true, compared);
    TWalk walk = from != nullptr ? Walker().FirstNotBelow(from, compared, leaf, at)
                                 : Walker().First(leaf, at);
    if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    walk = SkipToVisible(true, leaf, at, found);
    if (found) TakeEntry(*leaf, at);
    return walk;
}

TWalk TDataCursor::TryPositionLastVisible(bool& found) {
    found = false;
    if (PhysicalOrder()) {
        std::int32_t record = visible_.Records().Size() + 1;
        std::int32_t position = visible_.Count() + 1;
        found = visible_.Records().FindPrior(record, 1, position);
        if (found) {
            physicalRecord_ = record;
            sequence_ = visible_.Count();
        }
        return TWalk::Found;
    }
    HeldPage leaf(table_->IndexFile());
    TEntryRef at;
    int compared = 0;
    const std::uint8_t* from = VisibleKeysFrom(false, compared);
    TWalk walk =
        from != nullptr ? Walker().LastNotAbove(from, compared, leaf, at) : Walker().Last(leaf, at);
    if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    walk = SkipToVisible(false, leaf, at, found);
    if (found) TakeEntry(*leaf, at);
    return walk;
}

bool TDataCursor::PositionFirstVisible() {
    bool found = false;
    Retry([&] { return TryPositionFirstVisible(found); });
    if (!found) SetEmpty();
    return found;
}

bool TDataCursor::PositionLastVisible() {
    bool found = false;
    Retry([&] { return TryPositionLastVisible(found); });
    if (!found) SetEmpty();
    return found;
}

bool TDataCursor::PhysicalMove(int step) {
    std::int32_t record = std::min(physicalRecord_, visible_.Records().Size() + 1);
    std::int32_t position = sequence_;
    const bool moved = step > 0 ? visible_.Records().FindNext(record, 1, position)
                                : visible_.Records().FindPrior(record, 1, position);
    if (moved) {
        physicalRecord_ = record;
        sequence_ = position;
    }
    return moved;
}

TWalk TDataCursor::TryMoveBy(int step, bool& moved) {
    moved = false;
    if (!hasEntry_) return TWalk::Found;
    const bool forward = step > 0;
    HeldPage leaf(table_->IndexFile());
    TEntryRef at;
    bool vanished = false;
    TWalk walk = ReacquireCurrent(leaf, at, vanished);
    if (walk == TWalk::Changed) return walk;
    if (!vanished) {
        walk = Walker().Step(forward, leaf, at);
    } else if (!forward) {
        walk = Walker().LastNotAbove(CurrentKey(), keyLength_, leaf, at);
    }
    if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    walk = SkipToVisible(forward, leaf, at, moved);
    if (moved) TakeEntry(*leaf, at);
    return walk;
}

// One step to the next or previous visible record. At the end the position stays on the
// boundary record and the crack flag of that direction is set.
bool TDataCursor::MoveBy(int step) {
    bool moved = false;
    if (afterVanished_ && step > 0) {
        afterVanished_ = false;
        bof_ = eof_ = false;
        return true;
    }
    afterVanished_ = false;
    if (PhysicalOrder()) {
        moved = PhysicalMove(step);
    } else {
        Retry([&] { return TryMoveBy(step, moved); });
    }
    if (moved) {
        bof_ = eof_ = false;
    } else {
        bof_ = step < 0;
        eof_ = step > 0;
    }
    return moved;
}

// Read-ahead: the records after the current one that the cursor will visit and that lie next to
// it in the file. That reaches the last visible record within one read's reach (in index order,
// of the current leaf's entries whose records follow on in the file), the records between
// coming along: a filtered scan then reads each stretch of the file once, with one change check,
// not once per visible record.
std::int32_t TDataCursor::ExpectedVisitCount(bool forward) {
    if (!open_) return 1;
    const std::int32_t limit = std::max(table_->DataFile().ReadAheadCount(), 1);
    const std::int32_t step = forward ? 1 : -1;
    if (PhysicalOrder()) {
        std::int32_t farthest = 0;
        for (std::int32_t ahead = 1; ahead < limit; ++ahead)
            if (Visible(physicalRecord_ + ahead * step)) farthest = ahead;
        return farthest + 1;
    }
    if (!hasEntry_) return 1;
    std::int32_t farthest = 0;
    std::int32_t ahead = 1;
    for (int position = current_.Position + step;
         ahead < limit && position >= 1 && position <= pageCopy_->Count();
         position += step, ++ahead) {
        const std::int32_t expected = physicalRecord_ + ahead * step;
        if (pageCopy_->PointerAt(position) != expected) return farthest + 1;
        if (Visible(expected)) farthest = ahead;
    }
    // Entries that follow on in the file up to the leaf's end most likely go on so in the next
    // leaf: under a filter, the visible records after them within reach come along.
    if (visible_.On()) {
        for (; ahead < limit; ++ahead)
            if (Visible(physicalRecord_ + ahead * step)) farthest = ahead;
    }
    return farthest + 1;
}

void TDataCursor::ReadCurrentRecord(bool forward) {
    std::fill(recordImage_.begin(), recordImage_.end(), 0);
    TDataFile& file = table_->DataFile();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::int32_t number = CurrentRecordNumber();
        // Reading the next record number would append one: a position never names it.
        if (number < 1 || number > file.RecordCount()) return;
        TRecord* record = nullptr;
        const bool repeat = attempt == 0;
        if (!file.GetRecord(repeat ? this : nullptr, number, record, forward, true, true)) continue;
        const std::size_t size = std::min<std::size_t>(recordImage_.size(), record->RecordSize());
        std::memcpy(recordImage_.data(), record->Buffer(), size);
        file.ReleaseRecord(record);
        return;
    }
}

// In index order the records of a range lie scattered over the file, so the read-ahead of a
// record miss brings that record alone, and each step of the walk would open a read bracket of
// its own: reader locks, the headers read for the change check, the unlocks, for one record. So
// once this operation holds a bracket, the records of the following visible entries of the leaf
// are read under it too, a bounded batch of them (the read-ahead count, half the cache): the
// steps over them find them cached, as after a read-ahead of records that run on in the file,
// and the next miss after the batch checks for changes again. A failed read ends the batch
// quietly: the step that needs that record reads it again and reports.
void TDataCursor::ReadFollowingRecords(bool forward) {
    if (PhysicalOrder() || !hasEntry_ || readLockHeldBefore_ || !table_->ReadLockHeld()) return;
    TDataFile& file = table_->DataFile();
    const std::int32_t limit = std::max(file.ReadAheadCount(), 1);
    const int step = forward ? 1 : -1;
    std::int32_t batched = 0;
    for (int position = current_.Position + step;
         batched < limit && position >= 1 && position <= pageCopy_->Count(); position += step) {
        if (PastVisibleKeys(forward, pageCopy_->KeyAt(position))) return;
        const std::int32_t number = pageCopy_->PointerAt(position);
        if (number < 1 || number > file.RecordCount() || !Visible(number) ||
            file.CachedRecord(number) != nullptr)
            continue;
        TRecord* record = nullptr;
        try {
            file.GetRecord(nullptr, number, record, forward, false, false);
        } catch (const EOSTRELEngineError&) {
            return;
        }
        file.ReleaseRecord(record);
        ++batched;
    }
}

// A step onto a leaf that is not cached opens a read bracket of its own, with its reader locks
// and change check, for one page; in a walk whose records were brought by one read-ahead that
// is most steps that touch the file. So once this operation holds a bracket (it read a page or
// a run of records), the leaves that come next are read under it too, for as long as their
// records are cached: the steps over them then need the file no more. Four leaves and the path
// to them stay well inside an index's page cache.
void TDataCursor::FetchFollowingLeaves(bool forward) {
    constexpr int kFollowingLeaves = 4;
    if (PhysicalOrder() || !hasEntry_ || readLockHeldBefore_ || !table_->ReadLockHeld()) return;
    TIndexFile& index = table_->IndexFile();
    const TDataFile& data = table_->DataFile();
    std::int32_t offset = forward ? pageCopy_->NextPage() : pageCopy_->PreviousPage();
    for (int fetched = 0; fetched < kFollowingLeaves && offset != 0; ++fetched) {
        TPage* page = nullptr;
        if (!index.GetPage(this, currentIndex_, offset, false, page)) return;
        HeldPage leaf(index, page);
        if (!leaf->IsLeaf() || leaf->Count() == 0) return;
        if (data.CachedRecord(leaf->PointerAt(forward ? 1 : leaf->Count())) == nullptr) return;
        offset = forward ? leaf->NextPage() : leaf->PreviousPage();
    }
}

void TDataCursor::CopyRecordOut(std::uint8_t* buffer) const {
    if (buffer != nullptr) std::memcpy(buffer, recordImage_.data(), recordImage_.size());
}

// ---- public navigation ---------------------------------------------------------------------

void TDataCursor::First() {
    TCursorOperation operation(*this);
    if (PositionFirstVisible()) {
        bof_ = true;
        eof_ = false;
    }
    ReadCurrentRecord(true);
    operation.End();
}

void TDataCursor::Last() {
    TCursorOperation operation(*this);
    if (PositionLastVisible()) {
        bof_ = false;
        eof_ = true;
    }
    ReadCurrentRecord(false);
    operation.End();
}

int TDataCursor::Next(std::uint8_t* buffer) {
    TCursorOperation operation(*this);
    bool moved = false;
    if (bof_) {
        moved = PositionFirstVisible();
        if (moved) bof_ = eof_ = false;
    } else {
        moved = MoveBy(+1);
    }
    if (!moved) {
        if (buffer != nullptr) std::memset(buffer, 0, recordImage_.size());
        return operation.Finish(errEndOfFile);
    }
    ReadCurrentRecord(true);
    ReadFollowingRecords(true);
    FetchFollowingLeaves(true);
    CopyRecordOut(buffer);
    return operation.Finish(0);
}

int TDataCursor::Prior(std::uint8_t* buffer) {
    TCursorOperation operation(*this);
    bool moved = false;
    if (eof_) {
        moved = PositionLastVisible();
        if (moved) bof_ = eof_ = false;
    } else {
        moved = MoveBy(-1);
    }
    if (!moved) {
        if (buffer != nullptr) std::memset(buffer, 0, recordImage_.size());
        return operation.Finish(errBeginningOfFile);
    }
    ReadCurrentRecord(false);
    ReadFollowingRecords(false);
    FetchFollowingLeaves(false);
    CopyRecordOut(buffer);
    return operation.Finish(0);
}

int TDataCursor::GetCurrentRecord(std::uint8_t* buffer, bool lock) {
    TCursorOperation operation(*this);
    if (lock && !bof_ && !eof_) {
        LockRecord(0);
        if (!exclusive_) {
            ReadCurrentRecord(true);
            if (buffer != nullptr &&
                std::memcmp(buffer, recordImage_.data(), recordImage_.size()) != 0) {
                UnlockRecord(0);
                Raise(errRecordChanged);
            }
        }
    }
    int answer = 0;
    if (bof_ && eof_) {
        answer = errNoCurrentRecord;
    } else if (bof_) {
        answer = errBeginningOfFile;
    } else if (eof_) {
        answer = errEndOfFile;
    }
    if (answer != 0) {
        if (buffer != nullptr) std::memset(buffer, 0, recordImage_.size());
        return operation.Finish(answer);
    }
    ReadCurrentRecord(true);
    CopyRecordOut(buffer);
    return operation.Finish(0);
}

std::int32_t TDataCursor::GetRecNo() const {
    if (!open_ || sequence_ <= 0) return 0;
    if (PhysicalOrder()) return sequence_;
    return sequence_ - range_.FirstRank() + 1;
}

std::int32_t TDataCursor::GetRecordCount() const {
    if (!open_) return 0;
    if (visible_.On()) return visible_.Count();
    return range_.RankCount();
}

void TDataCursor::SetRecNo(std::int32_t number) {
    TCursorOperation operation(*this);
    if (number < 1) {
        if (PositionFirstVisible()) bof_ = true;
        ReadCurrentRecord(true);
        return operation.End();
    }
    if (PhysicalOrder()) {
        std::int32_t record = 0;
        std::int32_t position = 0;
        if (visible_.Records().FindNext(record, number, position)) {
            physicalRecord_ = record;
            sequence_ = position;
            bof_ = eof_ = false;
        } else if (PositionLastVisible()) {
            eof_ = true;
        }
        ReadCurrentRecord(true);
        return operation.End();
    }
    if (number > range_.LastRank() - range_.FirstRank() + 1) {
        if (PositionLastVisible()) eof_ = true;
        ReadCurrentRecord(true);
        return operation.End();
    }
    bool found = false;
    Retry([&] {
        HeldPage leaf(table_->IndexFile());
        TEntryRef at;
        const std::int64_t rank = std::int64_t{number} + range_.FirstRank() - 1;
        TWalk walk = Walker().AtRank(rank, leaf, at);
        if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
        walk = SkipToVisible(true, leaf, at, found);
        if (walk == TWalk::Changed || found) {
            if (found) TakeEntry(*leaf, at);
            return walk;
        }
        walk = Walker().AtRank(rank, leaf, at);
        if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
        walk = SkipToVisible(false, leaf, at, found);
        if (found) TakeEntry(*leaf, at);
        return walk;
    });
    if (found) {
        bof_ = eof_ = false;
    } else {
        SetEmpty();
    }
    ReadCurrentRecord(true);
    operation.End();
}

// ---- bookmarks -----------------------------------------------------------------------------

int TDataCursor::GetBookmarkSize() const {
    return (PhysicalOrder() ? kPhysicalBookmarkSize : keyLength_) + kBookmarkTagSize;
}

void TDataCursor::GetBookmark(std::uint8_t* buffer) const {
    const int payload = GetBookmarkSize() - kBookmarkTagSize;
    if (PhysicalOrder()) {
        PutI32({buffer, kPhysicalBookmarkSize}, 0, CurrentRecordNumber());
    } else if (hasEntry_) {
        std::memcpy(buffer, CurrentKey(), static_cast<std::size_t>(payload));
    } else {
        std::memset(buffer, 0, static_cast<std::size_t>(payload));
    }
    buffer[payload] = PhysicalOrder() ? kPhysicalOrder : static_cast<std::uint8_t>(currentIndex_);
}

void TDataCursor::PositionPhysicalNear(std::int32_t recordNumber, bool keepState) {
    const bool wasBof = bof_;
    const bool wasEof = eof_;
    const std::int32_t size = visible_.Records().Size();
    if (visible_.Count() <= 0 || size <= 0) {
        SetEmpty();
        return;
    }
    std::int32_t record = std::clamp(recordNumber - 1, 0, size);
    std::int32_t position = 0;
    bool before = false;
    if (!visible_.Records().FindNext(record, 1, position)) {
        record = std::clamp(recordNumber, 1, size + 1);
        if (!visible_.Records().FindPrior(record, 1, position)) {
            SetEmpty();
            return;
        }
        before = true;
    }
    physicalRecord_ = record;
    sequence_ = visible_.Records().CountBefore(record) + 1;
    // Nothing at or after the record: as in index order, the cursor sits on the crack after the
    // last record.
    bof_ = false;
    eof_ = before;
    afterVanished_ = false;
    if (keepState) ApplyKeepState(wasBof, wasEof);
}

bool TDataCursor::GotoBookmark(const std::uint8_t* bookmark, bool keepState, bool insideOperation) {
    RequireOpen();
    const int payload = GetBookmarkSize() - kBookmarkTagSize;
    const std::uint8_t tag =
        PhysicalOrder() ? kPhysicalOrder : static_cast<std::uint8_t>(currentIndex_);
    if (bookmark == nullptr || bookmark[payload] != tag) return false;
    if (!insideOperation) BeginOperation();
    try {
        if (PhysicalOrder()) {
            PositionPhysicalNear(GetI32({bookmark, kPhysicalBookmarkSize}, 0), keepState);
        } else {
            SearchKey(bookmark, true, keepState);
        }
        ReadCurrentRecord(true);
    } catch (...) {
        if (!insideOperation) EndOperation();
        throw;
    }
    if (!insideOperation) EndOperation();
    if (bof_ && eof_) return false;
    if (keepState) return true;
    TBookmark reached(static_cast<std::size_t>(GetBookmarkSize()));
    GetBookmark(reached.data());
    return std::memcmp(reached.data(), bookmark, static_cast<std::size_t>(payload)) == 0;
}

int TDataCursor::CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const {
    const int payload = GetBookmarkSize() - kBookmarkTagSize;
    if (a[payload] != b[payload]) return a[payload] < b[payload] ? -1 : 1;
    if (PhysicalOrder()) {
        const std::int32_t left = GetI32({a, kPhysicalBookmarkSize}, 0);
        const std::int32_t right = GetI32({b, kPhysicalBookmarkSize}, 0);
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    return walker_->Compare(a, b, keyLength_);
}

void TDataCursor::Resync() {
    if (PhysicalOrder()) {
        PositionPhysicalNear(physicalRecord_, true);
    } else {
        TKey key{};
        BuildKey(recordImage_.data(), key.data());
        SearchKey(key.data(), true, true);
    }
    ReadCurrentRecord(true);
}

}  // namespace koralind::engine
