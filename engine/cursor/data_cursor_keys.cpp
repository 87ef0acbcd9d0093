// Keys of the current index: building them from records, padding partial keys into bounds, and
// the key search that FindKey, bookmarks and resyncs position with.

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/string_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

std::int32_t RecordId(const std::uint8_t* record) {
    return GetI32({record, kFirstFieldOffset}, kRecordIdOffset);
}

}  // namespace

void TDataCursor::BuildKey(const std::uint8_t* record, std::uint8_t* key) const {
    if (PhysicalOrder() || keyLength_ <= 0) return;
    std::memset(key, 0, static_cast<std::size_t>(keyLength_));
    if (currentIndex_ == kSysDeletedIndex) {
        key[0] = record[kRecordStatusOffset];
        IntegerToKey(RecordId(record), {key + 1, kLogicalIdKeySize});
        return;
    }
    const TDataFile& file = table_->DataFile();
    int at = 0;
    for (int i = 0; i < keyFieldCount_; ++i) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(indexDesc_.FieldNumbers[i]);
        const int partSize = field.StoredSize + 1;
        if (at + partSize > keyLength_) break;
        const bool autoInc = IsAutoIncField(field);
        key[at] = autoInc ? kValueFlag : record[field.Offset];
        const std::uint8_t* value = autoInc ? record + kRecordIdOffset : record + field.Offset + 1;
        // A descending field of an ascending index is inverted (language 0) or compared in
        // reverse; inside a descending index the whole index already runs backwards.
        const bool invert = indexDesc_.FieldDescending[i] && !indexDesc_.Descending;
        ValueToKey(field, {value, field.StoredSize}, {key + at, static_cast<std::size_t>(partSize)},
                   sortId_, languageId_, invert, indexDesc_.CaseInsensitive);
        at += partSize;
    }
    if (!indexDesc_.Unique && keyLength_ >= kLogicalIdKeySize)
        IntegerToKey(RecordId(record), {key + keyLength_ - kLogicalIdKeySize, kLogicalIdKeySize});
}

// Language 0 and "Sys Deleted" compare bytes, so 0x00 and 0xFF are the extremes. Otherwise a
// string part is collated: it is filled with the language's lowest or highest character. A
// descending field of an ascending index compares in reverse, so it takes the other extreme.
void TDataCursor::PadKey(std::uint8_t* key, int from, bool fillHigh) const {
    if (from >= keyLength_) return;
    from = std::max(from, 0);
    const std::uint8_t lowByte = 0x00;
    const std::uint8_t highByte = 0xFF;
    if (languageId_ == 0 || currentIndex_ == kSysDeletedIndex) {
        std::memset(key + from, fillHigh ? highByte : lowByte,
                    static_cast<std::size_t>(keyLength_ - from));
        return;
    }
    const TDataFile& file = table_->DataFile();
    int at = 0;
    for (int i = 0; i < keyFieldCount_; ++i) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(indexDesc_.FieldNumbers[i]);
        const int end = std::min(at + field.StoredSize + 1, keyLength_);
        if (end > from) {
            const int start = std::max(at, from);
            const bool high = fillHigh != (indexDesc_.FieldDescending[i] && !indexDesc_.Descending);
            std::uint8_t fill = high ? highByte : lowByte;
            if (field.FieldType == fldString) fill = collationBounds_[high ? 255 : 0];
            std::memset(key + start, fill, static_cast<std::size_t>(end - start));
        }
        at = end;
    }
    if (at < keyLength_) {
        const int start = std::max(at, from);
        std::memset(key + start, fillHigh ? highByte : lowByte,
                    static_cast<std::size_t>(keyLength_ - start));
    }
}

// The key bytes of the first counted fields, plus the null byte and partialBytes of the field
// after them.
int TDataCursor::ComparedLength(int fieldCount, int partialBytes) const {
    const TDataFile& file = table_->DataFile();
    int length = 0;
    for (int i = 0; i < std::min(fieldCount, keyFieldCount_); ++i)
        length += file.GetFieldDescriptor(indexDesc_.FieldNumbers[i]).StoredSize + 1;
    if (partialBytes > 0) length += partialBytes + 1;
    return std::min(length, keyLength_);
}

// The bytes of the first partialLength characters of the partial field: a record's string value
// is measured in characters, a raw key's part in bytes.
int TDataCursor::PartialBytes(bool raw, const std::uint8_t* keyOrRecord, int fieldCount,
                              int partialLength) const {
    if (partialLength <= 0 || fieldCount >= keyFieldCount_) return 0;
    const TFieldDescriptor& field =
        table_->DataFile().GetFieldDescriptor(indexDesc_.FieldNumbers[fieldCount]);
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
        const int compared =
            ComparedLength(counted, PartialBytes(raw, keyOrRecord, counted, partialLength));
        PadKey(key.data(), compared, indexDesc_.Descending);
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
    return found;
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
    if (BelowRangeStart(key) || AboveRangeEnd(key)) {
        const bool below = BelowRangeStart(key);
        const TWalk walk = below ? TryPositionFirstVisible(found) : TryPositionLastVisible(found);
        if (walk == TWalk::Changed) return walk;
        if (found) {
            result = TSearchResult::Positioned;
            bof_ = eof_ = false;
        }
        return TWalk::Found;
    }
    TIndexWalker& walker = Walker();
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
