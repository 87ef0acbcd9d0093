// Record fetch, navigation and bookmarks of the dataset: each a move of the engine cursor into a
// record buffer laid out as dataset.h describes.

#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/cursor/data_cursor.h"
#include "sql/dataset.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

constexpr std::size_t kRecordNumberAt = 0;
// Both offsets count from recInfoOffset_: the record number takes bytes 0 to 3 and the flag is the
// single byte after it.
constexpr std::size_t kBookmarkFlagAt = 4;

}  // namespace

TOSTRELDataSet::TRecInfo TOSTRELDataSet::RecInfo(TRecordBuffer buffer) const {
    const std::span<const std::uint8_t> info(buffer + recInfoOffset_, kRecInfoSize);
    return {engine::GetI32(info, kRecordNumberAt),
            static_cast<TBookmarkFlag>(info[kBookmarkFlagAt])};
}

TGetResult TOSTRELDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    engine::TDataCursor& cursor = Cursor();
    int result = 0;
    switch (mode) {
        case gmCurrent:
            result = cursor.GetCurrentRecord(buffer, false);
            break;
        case gmNext:
            result = cursor.Next(buffer);
            break;
        case gmPrior:
            result = cursor.Prior(buffer);
            break;
    }
    // Running off either end is an ordinary outcome, so both codes are sorted out before the
    // general test and raise nothing even when doCheck is true.
    if (result == engine::errBeginningOfFile) return grBOF;
    if (result == engine::errEndOfFile) return grEOF;
    if (result != 0) {
        if (doCheck) engine::DbiError(static_cast<std::uint16_t>(result));
        return grError;
    }
    SetBookmarkFlag(buffer, bfCurrent);
    // The number is stored before GetCalcFields runs, because in dsCalcFields GetRecNo reads it
    // from the buffer being calculated; a handler asking for RecNo would otherwise get a stale
    // one.
    engine::PutI32({buffer + recInfoOffset_, kRecInfoSize}, kRecordNumberAt, cursor.GetRecNo());
    GetCalcFields(buffer);
    cursor.GetBookmark(buffer + bookmarkOffset_);
    return grOK;
}

bool TOSTRELDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    // A record being inserted is not in the table yet, so there is nothing stored to fetch for it.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    UpdateCursorPos();
    return Cursor().GetCurrentRecord(buffer, false) == 0;
}

void TOSTRELDataSet::InternalFirst() {
    // The cursor is left before the first record, so that the following GetRecord with gmNext
    // fetches that one.
    Cursor().First();
}

void TOSTRELDataSet::InternalLast() {
    Cursor().Last();
}

void TOSTRELDataSet::InternalRefresh() {
    Cursor().Refresh();
}

// ---- bookmarks ----

void TOSTRELDataSet::GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) const {
    std::memcpy(data, buffer + bookmarkOffset_, BookmarkSize());
}

void TOSTRELDataSet::SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) {
    std::memcpy(buffer + bookmarkOffset_, data, BookmarkSize());
}

TBookmarkFlag TOSTRELDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    return RecInfo(buffer).BookmarkFlag;
}

void TOSTRELDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[recInfoOffset_ + kBookmarkFlagAt] = flag;
}

// A bookmark of another order, or of a record that has gone, is refused with the platform's
// "Record not found" rather than leaving the cursor somewhere near it.
void TOSTRELDataSet::InternalGotoBookmark(const std::uint8_t* bookmark) {
    if (!Cursor().GotoBookmark(bookmark, false, false)) DatabaseError(SRecordNotFound, this);
}

void TOSTRELDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    // The position comes from the bookmark GetRecord saved with the record, not from its record
    // number.
    InternalGotoBookmark(buffer + bookmarkOffset_);
}

bool TOSTRELDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (handle_ == nullptr || bookmark.size() != BookmarkSize()) return false;
    // The test really moves the cursor when it succeeds, so the dataset must stop relying on its
    // remembered position.
    CursorPosChanged();
    return handle_->GotoBookmark(bookmark.data(), false, false);
}

// An empty bookmark sorts after a filled one, and two empty ones are equal. Bookmarks that cannot
// be compared, because the dataset has no cursor or a length is wrong, also give 0.
int TOSTRELDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return 1;
    if (b.empty()) return -1;
    if (handle_ == nullptr || a.size() != BookmarkSize() || b.size() != BookmarkSize()) return 0;
    const int result = handle_->CompareBookmarks(a.data(), b.data());
    // The engine's result 2 counts as equal here, so callers get 0 for it.
    return result == 2 ? 0 : result;
}

// ---- record numbers and counts ----

std::int32_t TOSTRELDataSet::GetRecNo() const {
    CheckActive();
    // While fields are calculated, the record in question is the one in CalcBuffer, which need not
    // be the active one.
    const TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (buffer == nullptr) return 0;
    return RecInfo(buffer).RecordNumber;
}

void TOSTRELDataSet::SetRecNo(std::int32_t recNo) {
    CheckBrowseMode();
    // Asking for the present number ends here, before any scroll event is raised.
    if (recNo == RecNo()) return;
    DoBeforeScroll();
    Cursor().SetRecNo(recNo);
    // Without rmExact the dataset may settle on a neighbouring record if the wanted one cannot be
    // fetched.
    Resync({rmCenter});
    DoAfterScroll();
}

std::int32_t TOSTRELDataSet::GetRecordCount() const {
    CheckActive();
    return Cursor().GetRecordCount();
}

}  // namespace koralind::sql
