// Keys and ranges of the table on its current index, the lookup cursor that Locate and Lookup
// search through, and positioning on another table component's record.

#include <algorithm>
#include <cctype>

#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "sql/table_messages.h"

namespace koralind::sql {

using namespace platform::db;
using platform::Variant;

namespace {

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

TField& TOSTRELTable::IndexFields(int position) const {
    // Positions count from zero within the current index, not the table. An index of two fields
    // accepts 0 and 1.
    if (position < 0 || position >= IndexFieldCount()) DatabaseError(SFieldIndexError, this);
    const std::int32_t fieldNo = IndexFieldNo(position);
    TField* field = FieldByNumber(fieldNo);
    // An index may cover a field for which the dataset has no field object; the error then names
    // it from the field definitions.
    if (field == nullptr) {
        DatabaseErrorFmt(SIndexFieldMissing,
                         {const_cast<TOSTRELTable*>(this)->FieldDefNameOf(fieldNo)}, this);
    }
    return *field;
}

void TOSTRELTable::SetIndexFields(int position, const TField& value) {
    IndexFields(position).SetAsVariant(value.AsVariant());
}

// Readable only while a key is being entered, because the count belongs to whichever key buffer is
// current then.
std::int32_t TOSTRELTable::KeyFieldCount() const {
    if (State() != dsSetKey) DatabaseError(SNotEditing, this);
    return CurrentKeyBuffer()->FieldCount;
}

void TOSTRELTable::SetKeyFieldCount(std::int32_t count) {
    if (State() != dsSetKey) DatabaseError(SNotEditing, this);
    // The searches pass this count to the engine along with the key, so a smaller count than the
    // index has fields asks for a match on the leading ones.
    CurrentKeyBuffer()->FieldCount = count;
}

// ---- keys ----

void TOSTRELTable::AssignKeyValues(TKeyIndex index, std::span<const Variant> values) {
    // Without index fields there is nothing to assign values to, so this fails before the buffer
    // is touched.
    if (IndexFieldCount() == 0) DatabaseError(SNoFieldIndexes, this);
    // IndexFields writes go through the ordinary field objects. The dsSetKey state and the current
    // key buffer chosen below direct them into the key rather than into the table's record.
    TTempState keyState(*this, dsSetKey);
    TKeyBuffer& key = KeyBuffer(index);
    // The buffer is emptied first, so values from an earlier search or range cannot linger in
    // fields that this call does not set.
    key.Modified = false;
    key.FieldCount = 0;
    Handle()->ClearRecord(key.Record.data());
    SetCurrentKeyBuffer(index);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // More values than index fields raise an error here: with a two-field index, the third
        // value asks for position 2, which IndexFields refuses.
        IndexFields(static_cast<int>(i)).SetAsVariant(values[i]);
    }
    key.FieldCount = static_cast<std::int32_t>(values.size());
    key.Modified = Modified();
}

// The key is built from the record buffer by the cursor's current index, so it is valid only for
// that index. The output is sized to the longest key the engine allows.
std::vector<std::uint8_t> TOSTRELTable::BuildKeyOf(const TKeyBuffer& buffer) const {
    std::vector<std::uint8_t> key(engine::kMaxKeyLength, 0);
    Handle()->BuildKey(buffer.Record.data(), key.data());
    return key;
}

bool TOSTRELTable::GotoKey() {
    CheckBrowseMode();
    DoBeforeScroll();
    CursorPosChanged();
    const TKeyBuffer& buffer = KeyBuffer(kiLookup);
    const std::vector<std::uint8_t> key = BuildKeyOf(buffer);
    // The same engine call serves both searches; the fourth argument is false for an exact match
    // here and true in GotoNearest.
    const bool found = Handle()->FindKey(true, key.data(), buffer.FieldCount, false, 0, nullptr);
    // After a miss nothing is resynchronised and no after-scroll event is raised.
    if (found) {
        Resync({rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

void TOSTRELTable::GotoNearest() {
    CheckBrowseMode();
    CursorPosChanged();
    const TKeyBuffer& buffer = KeyBuffer(kiLookup);
    const std::vector<std::uint8_t> key = BuildKeyOf(buffer);
    // The result is not looked at, since a nearest search resynchronises wherever the cursor ends
    // up.
    Handle()->FindKey(true, key.data(), buffer.FieldCount, true, 0, nullptr);
    Resync({rmCenter});
    DoAfterScroll();
}

bool TOSTRELTable::FindKey(std::span<const Variant> values) {
    CheckBrowseMode();
    // Values go into the kiLookup buffer, which is the one GotoKey reads; the order of the two
    // calls matters.
    AssignKeyValues(kiLookup, values);
    return GotoKey();
}

void TOSTRELTable::FindNearest(std::span<const Variant> values) {
    CheckBrowseMode();
    AssignKeyValues(kiLookup, values);
    GotoNearest();
}

// ---- ranges ----

bool TOSTRELTable::ApplyKeyRange() {
    // A range counts as unchanged only when the flag, the field count and the whole record buffer
    // agree.
    const auto same = [](const TKeyBuffer& a, const TKeyBuffer& b) {
        return a.Modified == b.Modified && a.FieldCount == b.FieldCount && a.Record == b.Record;
    };
    TKeyBuffer& start = KeyBuffer(kiRangeStart);
    TKeyBuffer& end = KeyBuffer(kiRangeEnd);
    if (same(start, KeyBuffer(kiCurRangeStart)) && same(end, KeyBuffer(kiCurRangeEnd))) {
        return false;
    }
    const std::vector<std::uint8_t> startKey = BuildKeyOf(start);
    const std::vector<std::uint8_t> endKey = BuildKeyOf(end);
    // A bound that was never modified is passed as null, leaving that side without a key, instead
    // of as a key built from a blank record.
    Handle()->SetRange(true, start.Modified ? startKey.data() : nullptr, start.FieldCount,
                       end.Modified ? endKey.data() : nullptr, end.FieldCount);
    // Remembers what the engine now applies. A second call with the same bounds then returns
    // false, so ApplyRange does not jump back to the first record.
    KeyBuffer(kiCurRangeStart) = start;
    KeyBuffer(kiCurRangeEnd) = end;
    DestroyLookupCursor();
    return true;
}

bool TOSTRELTable::ClearKeyRange() {
    TKeyBuffer& start = KeyBuffer(kiCurRangeStart);
    TKeyBuffer& end = KeyBuffer(kiCurRangeEnd);
    // Nothing is in force unless one of the applied bounds is marked modified, and then the engine
    // is not called at all.
    if (!start.Modified && !end.Modified) return false;
    Handle()->CancelRange();
    // Only the applied bounds are cleared. The requested ones in kiRangeStart and kiRangeEnd keep
    // their values, so applying them again compares as a change.
    for (TKeyBuffer* buffer : {&start, &end}) {
        buffer->Modified = false;
        buffer->FieldCount = 0;
        Handle()->ClearRecord(buffer->Record.data());
    }
    DestroyLookupCursor();
    return true;
}

void TOSTRELTable::ApplyRange() {
    CheckBrowseMode();
    if (ApplyKeyRange()) First();
}

void TOSTRELTable::CancelRange() {
    CheckBrowseMode();
    // Done before the range is lifted, so the resynchronisation below starts from the record the
    // dataset is showing.
    UpdateCursorPos();
    if (ClearKeyRange()) Resync({});
}

void TOSTRELTable::SetRange(std::span<const Variant> startValues,
                            std::span<const Variant> endValues) {
    CheckBrowseMode();
    // Both bounds are filled before ApplyRange compares them, so the engine gets one range change
    // rather than two.
    AssignKeyValues(kiRangeStart, startValues);
    AssignKeyValues(kiRangeEnd, endValues);
    ApplyRange();
}

// ---- lookup cursor ----

void TOSTRELTable::DestroyLookupCursor() {
    lookupCursor_.reset();
    lookupKeyFields_.reset();
}

// Returns a second cursor set to an index on the wanted fields, or null when no index suits or a
// range is in force. The table keeps ownership, and the pointer is good only until
// DestroyLookupCursor runs, which a range change or a request for other fields causes.
engine::TDataCursor* TOSTRELTable::GetLookupCursor(std::string_view keyFields,
                                                   bool caseInsensitive) {
    // A null answer is cached as well, so repeated lookups on unindexed fields do not search the
    // definitions again. The range case below returns before anything is cached.
    if (lookupKeyFields_ && SameText(*lookupKeyFields_, keyFields) &&
        lookupCaseInsensitive_ == caseInsensitive) {
        return lookupCursor_.get();
    }
    DestroyLookupCursor();
    // The clone would carry the range: searching it could miss records the caller may see.
    if (KeyBuffer(kiCurRangeStart).Modified || KeyBuffer(kiCurRangeEnd).Modified) return nullptr;
    UpdateIndexDefs();
    const TIndexDef* index = indexDefs_.GetIndexForFields(keyFields, caseInsensitive);
    // The case option is compared again, so an index that differs from the request in case
    // handling is never used.
    if (index != nullptr && index->Options().Contains(ixCaseInsensitive) == caseInsensitive) {
        lookupCursor_ = Handle()->CloneCursor();
        lookupCursor_->SetIndexName(index->Name());
    }
    lookupKeyFields_ = std::string(keyFields);
    lookupCaseInsensitive_ = caseInsensitive;
    return lookupCursor_.get();
}

// ---- another component on the same table ----

void TOSTRELTable::GotoCurrent(TOSTRELTable& other) {
    CheckActive();
    CheckBrowseMode();
    other.CheckBrowseMode();
    // Names are compared without regard to case, so "Orders" and "ORDERS" count as one table.
    if (!SameText(DatabaseName(), other.DatabaseName()) ||
        !SameText(TableName(), other.TableName())) {
        DatabaseError(SIncompatibleTables, this);
    }
    // Brings the other cursor to the record its dataset shows; the sync below copies the position
    // from that cursor.
    other.UpdateCursorPos();
    engine::Check(Handle()->SyncToCursor(*other.Handle()));
    DoBeforeScroll();
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

}  // namespace koralind::sql
