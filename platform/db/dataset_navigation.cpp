// The buffer window and the moves of the dataset.
//
// Buffers(0 .. RecordCountInBuffers - 1) hold consecutive records in cursor order; the spare
// buffer after them (TempBuffer) receives each record fetched. Fetching forward at the end of a
// full window rotates the first buffer to the end, fetching backward at its start rotates the
// last one to the front; MoveBuffer keeps CurrentRecord on the buffer of the cursor's record
// through these rotations.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

namespace koralind::platform::db {

// Moves a window of record buffers over the cursor and keeps three positions in step: the active
// record, the cursor's record and the number of records held. A move first places the cursor on an
// edge of the window, fetches into the spare buffer and rotates that buffer into place. First,
// Last and Resync empty or restart the window and refill it, while MoveBy shifts it step by step.
// When a fetch fails or the cursor is used for something else, CursorPosChanged is called, so that
// SetCurrentRecord positions it again.
void TDataSet::CheckBufferWindow() const {
#ifndef NDEBUG
    if (buffers_.empty()) return;
    assert(buffers_.size() == bufferCount_ + 1);
    assert(recordCount_ <= bufferCount_);
    assert(recordCount_ == 0 ? activeRecord_ == 0 : activeRecord_ < recordCount_);
    assert(currentRecord_ == kNoRecord || currentRecord_ < buffers_.size());
#endif
}

void TDataSet::SetBufListSize(std::size_t size) {
    while (buffers_.size() > size) {
        TRecordBuffer buffer = buffers_.back();
        buffers_.pop_back();
        FreeRecordBuffer(buffer);
    }
    buffers_.reserve(size);
    while (buffers_.size() < size) buffers_.push_back(AllocRecordBuffer());
    // The buffer that currentRecord_ pointed to may just have been freed.
    if (currentRecord_ != kNoRecord && currentRecord_ >= buffers_.size()) CursorPosChanged();
}

void TDataSet::SetBufferCount(std::size_t count) {
    if (count == bufferCount_) return;
    if (count < bufferCount_ && recordCount_ > 0) {
        // Keep the active record and the rows before it that still fit.
        const std::size_t drop = activeRecord_ + 1 > count ? activeRecord_ + 1 - count : 0;
        // Dropped rows are rotated to the end of the list, where SetBufListSize frees them. Going
        // from five full buffers to three with index 4 active gives a drop of 2: the active index
        // becomes 2 and three records remain.
        for (std::size_t i = 0; i < drop; ++i) MoveBuffer(0, buffers_.size() - 1);
        activeRecord_ -= drop;
        recordCount_ = std::min(recordCount_ - drop, count);
        if (currentRecord_ != kNoRecord && currentRecord_ >= recordCount_) CursorPosChanged();
        AdjustLinksFirstRecord(-static_cast<std::ptrdiff_t>(drop));
    }
    // The list needs one buffer more than the window for the spare, and it must have its new size
    // before bufferCount_ allows further fetches.
    SetBufListSize(count + 1);
    bufferCount_ = count;
    if (IsCursorOpen() && recordCount_ > 0) {
        // Rows after the window are tried first; places still free are filled from before it.
        // Those rows push the others down, so the first record of each active link moves by their
        // number.
        GetNextRecords();
        AdjustLinksFirstRecord(static_cast<std::ptrdiff_t>(GetPriorRecords()));
    } else if (IsCursorOpen()) {
        GetNextRecords();
    }
    CheckBufferWindow();
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    // At least one record is kept even when no link asks for more; otherwise the largest request
    // decides.
    std::size_t count = 1;
    for (TDataSource* source : dataSources_) {
        for (TDataLink* link : source->dataLinks_) count = std::max(count, link->BufferCount());
    }
    SetBufferCount(count);
}

void TDataSet::AdjustLinksFirstRecord(std::ptrdiff_t delta) {
    if (delta == 0) return;
    for (TDataSource* source : dataSources_) {
        for (TDataLink* link : source->dataLinks_) {
            if (link->Active())
                link->firstRecord_ = std::max<std::ptrdiff_t>(0, link->firstRecord_ + delta);
        }
    }
}

// Empties the window without freeing a buffer. Both end flags are set, as an empty dataset is at
// its beginning and its end at once.
void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = kNoRecord;
    bof_ = true;
    eof_ = true;
}

// Declares the record in buffer 0 to be the whole window, active and under the cursor. Both end
// flags are cleared, so callers that know they stand at an end set theirs again afterwards.
void TDataSet::ActivateBuffers() {
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

// Takes one buffer out and puts it back at another index; those between shift by one. Moving 0 to
// 3 turns A B C D into B C D A, and a currentRecord_ of 2 becomes 1. activeRecord_ is not adjusted
// here, so callers have to do that themselves.
void TDataSet::MoveBuffer(std::size_t from, std::size_t to) {
    if (from == to) return;
    const auto first = buffers_.begin();
    if (from < to) {
        std::rotate(first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(first + static_cast<std::ptrdiff_t>(to),
                    first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    }
    if (currentRecord_ == kNoRecord) return;
    if (currentRecord_ == from) {
        currentRecord_ = to;
    } else if (from < to && currentRecord_ > from && currentRecord_ <= to) {
        --currentRecord_;
    } else if (to < from && currentRecord_ >= to && currentRecord_ < from) {
        ++currentRecord_;
    }
}

void TDataSet::SetCurrentRecord(std::size_t index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_.at(index);
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
            InternalSetToRecord(buffer);
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
        case bfInserted:
            break;
    }
    // Stored only after the cursor has moved: if positioning throws, the old index stays.
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        SetCurrentRecord(recordCount_ - 1);
        // Here the new record's buffer carries the bookmark of an existing record, so the cursor
        // stands on that record itself. Reading with gmNext would skip it.
        if (state_ == dsInsert && currentRecord_ == activeRecord_ &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
            mode = gmCurrent;
        }
    }
    if (GetRecord(buffers_.at(recordCount_), mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // The window is full, so its first buffer becomes the spare. activeRecord_ keeps its
        // number and thereby now means the following record.
        MoveBuffer(0, recordCount_);
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    if (GetRecord(buffers_.at(recordCount_), gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_) {
            ++recordCount_;
            // The active record was pushed down by one, so its index follows it. In a full window
            // the index stays and means the record before.
            ++activeRecord_;
        }
    }
    currentRecord_ = 0;
    return true;
}

// Fills the free places behind the window and returns how many records came in; a full window
// fetches nothing.
std::size_t TDataSet::GetNextRecords() {
    std::size_t count = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
    return count;
}

std::size_t TDataSet::GetPriorRecords() {
    std::size_t count = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
    return count;
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        bof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    // ActivateBuffers cleared the flag during the first fetch, so it is set again here.
    bof_ = true;
    CheckBufferWindow();
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Mirrors First: records are fetched backwards, and each one put in front raises activeRecord_,
// which leaves the last record active.
void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    eof_ = true;
    CheckBufferWindow();
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Returns the steps really made, negative for backward moves. With a full window of three, index 2
// active and one record left, a distance of 2 fetches that record, fails on the next, sets eof_
// and returns 1.
std::int32_t TDataSet::MoveBy(std::int32_t distance) {
    CheckBrowseMode();
    std::int32_t moved = 0;
    DoBeforeScroll();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = false;
        eof_ = false;
        const std::size_t oldRecordCount = recordCount_;
        std::ptrdiff_t scrollCount = 0;
        // A changed record count means the rows no longer line up with the old ones, so the full
        // change event is sent; otherwise the scroll distance is enough.
        const auto notify = [&] {
            if (recordCount_ != oldRecordCount) {
                DataEvent(deDataSetChange);
            } else {
                DataEvent(deDataSetScroll, {nullptr, scrollCount});
            }
        };
        try {
            while (distance > 0) {
                if (activeRecord_ + 1 < recordCount_) {
                    ++activeRecord_;
                } else {
                    // Worked out before the fetch, which may change recordCount_. Only a full
                    // window scrolls; one with room grows instead.
                    const std::ptrdiff_t shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (!GetNextRecord()) {
                        eof_ = true;
                        break;
                    }
                    scrollCount -= shift;
                    if (activeRecord_ + 1 < recordCount_) ++activeRecord_;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    const std::ptrdiff_t shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (!GetPriorRecord()) {
                        bof_ = true;
                        break;
                    }
                    scrollCount += shift;
                    if (activeRecord_ > 0) --activeRecord_;
                }
                ++distance;
                --moved;
            }
        } catch (...) {
            // Some steps may already have been made, so the data sources are told before the
            // exception goes on.
            notify();
            throw;
        }
        CheckBufferWindow();
        notify();
    }
    DoAfterScroll();
    return moved;
}

// Rebuilds the window around the cursor's record. With rmExact that record must be there, or an
// error is raised; otherwise the next and then the prior record may stand in, and if none is found
// the window is emptied.
void TDataSet::Resync(TResyncMode mode) {
    TRecordBuffer spare = buffers_.at(recordCount_);
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK &&
               GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Has to be read before ActivateBuffers resets activeRecord_. Centering in seven buffers asks
    // for three rows before the record, in ten for four; without it the record keeps its old row
    // where possible.
    std::size_t before = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        while (before > 0 && GetPriorRecord()) --before;
        GetNextRecords();
        // Near the end of the data too few rows follow, so the places left are filled from before.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    CheckBufferWindow();
    DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    if (BeforeRefresh) BeforeRefresh(this);
    // The current record may have gone since it was read (another statement deleted it): the
    // refresh then reads on from where the cursor stands, as after any other change.
    try {
        UpdateCursorPos();
    } catch (const EDatabaseError&) {
    }
    InternalRefresh();
    Resync({});
    if (AfterRefresh) AfterRefresh(this);
}

void TDataSet::SetRecNo(std::int32_t recNo) {
    CheckBrowseMode();
    const std::int32_t current = RecNo();
    // The number is reached by relative steps, so a move from 4 to 10 is MoveBy(6) and stops early
    // at the end of the data. A current number of zero or less leaves the position alone.
    if (current > 0 && recNo != current) MoveBy(recNo - current);
}

// Bookmarks --------------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
    return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

// Gives an empty bookmark when the active record has no position of its own to return to, such as
// one flagged bfBOF or bfEOF.
TBookmark TDataSet::GetBookmark() const {
    if (!BookmarkAvailable()) return {};
    TBookmark bookmark(bookmarkSize_);
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    // A bookmark of another size was taken under another index (or another dataset); handing
    // it on would make the cursor read past its end.
    if (bookmark.size() != bookmarkSize_) DatabaseError(SRecordNotFound, this);
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (bookmark.empty() || !IsCursorOpen() || bookmark.size() != bookmarkSize_) return false;
    // The test moves the cursor but neither the window nor the active record. This call makes the
    // next UpdateCursorPos bring the cursor back.
    CursorPosChanged();
    try {
        InternalGotoBookmark(bookmark.data());
        return GetRecord(TempBuffer(), gmCurrent, false) == grOK;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// Orders bookmarks by their bytes, not by record position. Empty ones come after all others, and
// if one is the start of the other, the shorter comes first: 1 2 sorts before 1 2 3.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (order != 0) return order < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace koralind::platform::db
