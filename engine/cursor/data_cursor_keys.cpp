// Keys of the current index, built by its key object, and the key search that FindKey, bookmarks
// and resyncs position with.

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/string_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {

void TDataCursor::BuildKey(const std::uint8_t* record, std::uint8_t* key) const {
    if (PhysicalOrder() || keyLength_ <= 0) return;
    CurrentIndexKey().Encode(record, key);
}

// The bytes of the first partialLength characters of the partial field: a record's string value
// is measured in characters, a raw key's part in bytes.
int TDataCursor::PartialBytes(bool raw, const std::uint8_t* keyOrRecord, int fieldCount,
                              int partialLength) const {
    if (partialLength <= 0 || fieldCount >= keyFieldCount_) return 0;
    const TFieldDescriptor& field = CurrentIndexKey().Part(fieldCount).Field;
    int bytes = partialLength;
    if (!raw && field.FieldType == fldString) {
        const std::string text =
            GetStringValue({keyOrRecord, static_cast<std::size_t>(table_->RecordSize())}, field);
        bytes = static_cast<int>(Utf8ByteOffset(text, static_cast<std::size_t>(partialLength)));
    }
    return std::clamp(bytes, 0, static_cast<int>(field.StoredSize));
}

bool TDataCursor::FindKey(bool raw, const std::uint8_t* keyOrRecord, int fieldCount, bool nearest,
                          int partialLength, std::uint8_t* out) {
    RequireOpen();
    if (PhysicalOrder()) return false;
    TCursorOperation operation(*this);
    TKey key{};
    if (raw) {
        std::memcpy(key.data(), keyOrRecord, static_cast<std::size_t>(keyLength_));
    } else {
        BuildKey(keyOrRecord, key.data());
    }
    const bool unique = indexDesc_.Unique;
    const bool partialSearch = (fieldCount >= 1 && fieldCount < keyFieldCount_) || !unique ||
                               (fieldCount == 0 && partialLength > 0);
    bool found = false;
    if (partialSearch) {
        int counted = fieldCount;
        if (counted == 0 && partialLength <= 0) counted = keyFieldCount_;
        counted = std::min(counted, keyFieldCount_);
        const TIndexKey& indexKey = CurrentIndexKey();
        const int compared = indexKey.ComparedLength(
            counted, PartialBytes(raw, keyOrRecord, counted, partialLength));
        indexKey.Pad(key.data(), compared, indexDesc_.Descending);
        SearchKey(key.data(), true, false);
        found = !(bof_ && eof_) && hasEntry_ &&
                Walker().Compare(CurrentKey(), key.data(), compared) == 0;
    } else {
        found = SearchKey(key.data(), nearest, false) == TSearchResult::Exact;
    }
    if (eof_ && !bof_) {
        PositionLastVisible();
        eof_ = false;
    }
    ReadCurrentRecord(true);
    CopyRecordOut(out);
    return operation.Finish(found);
}

TDataCursor::TSearchResult TDataCursor::SearchKey(const std::uint8_t* key, bool nearest,
                                                  bool keepState) {
    const bool wasBof = bof_;
    const bool wasEof = eof_;
    TSearchResult result = TSearchResult::Unchanged;
    Retry([&] { return TrySearchKey(key, nearest, result); });
    if (result == TSearchResult::Empty) {
        SetEmpty();
    } else if (result != TSearchResult::Unchanged && keepState) {
        ApplyKeepState(wasBof, wasEof);
    }
    return result;
}

TWalk TDataCursor::TrySearchKey(const std::uint8_t* key, bool nearest, TSearchResult& result) {
    result = TSearchResult::Empty;
    if (!AnyRecordVisible()) return TWalk::Found;
    bool found = false;
    TIndexWalker& walker = Walker();
    // A key below every key a filter lets through has the first visible record as its nearest:
    // taken from the filters' bounds, not by walking the records before them one by one.
    const bool below =
        nearest ? PastVisibleKeys(false, key) : range_.BelowStart(walker, key, keyLength_);
    if (below || range_.AboveEnd(walker, key, keyLength_)) {
        const TWalk walk = below ? TryPositionFirstVisible(found) : TryPositionLastVisible(found);
        if (walk == TWalk::Changed) return walk;
        if (found) {
            result = TSearchResult::Positioned;
            bof_ = eof_ = false;
        }
        return TWalk::Found;
    }
    HeldPage leaf(table_->IndexFile());
    TEntryRef at;
    TWalk walk = walker.FirstNotBelow(key, keyLength_, leaf, at);
    if (walk == TWalk::Changed) return walk;
    if (walk == TWalk::Found) {
        const bool exact = walker.Compare(leaf->KeyAt(at.Position), key, keyLength_) == 0;
        if (exact && Visible(leaf->PointerAt(at.Position))) {
            TakeEntry(*leaf, at);
            bof_ = eof_ = false;
            result = TSearchResult::Exact;
            return TWalk::Found;
        }
        if (!nearest) {
            result = TSearchResult::Unchanged;
            return TWalk::Found;
        }
        walk = SkipToVisible(true, leaf, at, found);
        if (walk == TWalk::Changed) return walk;
        if (found) {
            TakeEntry(*leaf, at);
            bof_ = eof_ = false;
            result = TSearchResult::Positioned;
            return TWalk::Found;
        }
    } else if (!nearest) {
        result = TSearchResult::Unchanged;
        return TWalk::Found;
    }
    // Nothing visible at or after the key: the nearest record is the last one before it, and
    // the cursor sits on the crack after it.
    walk = walker.LastNotAbove(key, keyLength_, leaf, at);
    if (walk != TWalk::Found) return walk == TWalk::Changed ? walk : TWalk::Found;
    walk = SkipToVisible(false, leaf, at, found);
    if (walk == TWalk::Changed) return walk;
    if (found) {
        TakeEntry(*leaf, at);
        bof_ = false;
        eof_ = true;
        result = TSearchResult::Positioned;
    }
    return TWalk::Found;
}

// A cursor that sat on a crack stays there when the record found is still the first (last)
// one: a resync must not make Next skip a record.
void TDataCursor::ApplyKeepState(bool wasBof, bool wasEof) {
    if (wasBof) {
        if (MoveBy(-1)) MoveBy(+1);
        return;
    }
    bof_ = false;
    if (wasEof) {
        if (MoveBy(+1)) MoveBy(-1);
        return;
    }
    eof_ = false;
}

}  // namespace koralind::engine
