// Field values of the dataset: which buffer each state reads and writes, the checks on writing,
// and the engine's stored forms.
//
// Stored forms of the engine record against the platform's native
// forms: dates (int32 day number), times (int32 milliseconds), timestamps (double
// milliseconds), integers, floats and Booleans (int16 0 or 1) are the same bytes; strings are the
// declared size + 1 bytes, zero-terminated; a BCD value is the engine's 8-byte form, which
// DataConvert turns into the platform's currency value; a type-15 value is raw bytes in the
// record but a 16-bit length and the bytes in the platform's VarBytes form; an auto-increment
// field has no place of its own and shows the record's logical id.

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/bcd.h"
#include "engine/base/byte_order.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_descriptor.h"
#include "platform/db/field.h"
#include "sql/dataset.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

constexpr std::size_t kVarBytesLength = 2;

bool IsEditState(TDataSetState state) {
    return (state >= dsEdit && state <= dsNewValue) || state == dsInternalCalc;
}

}  // namespace

// ---- the engine record ----

bool TOSTRELDataSet::ReadField(const TField& field, const std::uint8_t* record,
                               void* destination) const {
    const auto number = static_cast<std::uint16_t>(field.FieldNo());
    const engine::TFieldDescriptor& descriptor = Cursor().GetOwnFieldDesc(number);
    bool isNull = true;
    // A BLOB's value is reached through its stream; the record only tells whether it has one.
    if (destination == nullptr || descriptor.FieldType == engine::fldBlob) {
        Cursor().GetField(number, record, isNull, nullptr);
        return !isNull;
    }
    if (descriptor.FieldType != engine::fldRawDeclared) {
        Cursor().GetField(number, record, isNull, static_cast<std::uint8_t*>(destination));
        return !isNull;
    }
    std::array<std::uint8_t, engine::kMaxDeclaredSize> bytes{};
    Cursor().GetField(number, record, isNull, bytes.data());
    if (isNull) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    engine::PutU16({out, kVarBytesLength}, 0, descriptor.Size);
    std::memcpy(out + kVarBytesLength, bytes.data(), descriptor.Size);
    return true;
}

void TOSTRELDataSet::WriteField(const TField& field, std::uint8_t* record, const void* source) {
    const auto number = static_cast<std::uint16_t>(field.FieldNo());
    const engine::TFieldDescriptor& descriptor = Cursor().GetOwnFieldDesc(number);
    const auto* value = static_cast<const std::uint8_t*>(source);
    if (value == nullptr || descriptor.FieldType != engine::fldRawDeclared) {
        Cursor().SetField(number, record, false, value);
        return;
    }
    std::array<std::uint8_t, engine::kMaxDeclaredSize> bytes{};
    const std::size_t length =
        std::min<std::size_t>(engine::GetU16({value, kVarBytesLength}, 0), descriptor.Size);
    std::memcpy(bytes.data(), value + kVarBytesLength, length);
    Cursor().SetField(number, record, false, bytes.data());
}

// ---- the buffer of each state ----

TRecordBuffer TOSTRELDataSet::CurrentStateBuffer() const {
    switch (State()) {
        case dsSetKey:
            return keyBuffer_ != nullptr ? keyBuffer_->Record.data() : nullptr;
        case dsOldValue: {
            // Old values are the stored ones, re-read now: another user's change shows.
            auto& self = const_cast<TOSTRELDataSet&>(*this);
            std::uint8_t* old = self.oldValueBuffer_.data();
            std::memset(old, 0, recordSize_);
            if (!IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
                self.UpdateCursorPos();
                if (Cursor().GetCurrentRecord(old, false) != 0) std::memset(old, 0, recordSize_);
            }
            return old;
        }
        default:
            return TDataSet::CurrentStateBuffer();
    }
}

// ---- reading and writing ----

bool TOSTRELDataSet::GetFieldData(const TField& field, void* buffer) {
    const TRecordBuffer record = CurrentStateBuffer();
    if (record == nullptr) return false;
    if (field.FieldNo() > 0) return ReadField(field, record, buffer);
    const TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields) {
        return false;
    }
    return GetCalcFieldData(record + recordSize_, field, buffer);
}

void TOSTRELDataSet::CheckFieldWritable(const TField& field) const {
    const TDataSetState state = State();
    if (!IsEditState(state)) DatabaseError(SNotEditing, this);
    if (state == dsSetKey &&
        (field.FieldNo() < 0 || (indexFieldCount_ > 0 && !GetIsIndexField(field)))) {
        DatabaseErrorFmt(SNotIndexField, {field.DisplayName()}, this);
    }
    // The record an engine filter hands over is the stored record alone: it has no calculated
    // area to write into.
    if (field.FieldNo() <= 0 && state == dsFilter) {
        DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()}, this);
    }
    if (field.FieldNo() > 0) {
        if (state == dsCalcFields) DatabaseError(SNotEditing, this);
        if (field.ReadOnly() && state != dsSetKey && state != dsFilter) {
            DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()}, this);
        }
    }
}

void TOSTRELDataSet::SetFieldData(TField& field, const void* buffer) {
    CheckFieldWritable(field);
    const TRecordBuffer record = CurrentStateBuffer();
    if (record == nullptr) DatabaseError(SNotEditing, this);
    const TDataSetState state = State();
    if (field.FieldNo() <= 0) {
        SetCalcFieldData(record + recordSize_, field, buffer);
    } else {
        field.Validate(buffer);
        if (field.FieldKind() != fkInternalCalc) WriteField(field, record, buffer);
    }
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        DataEvent(deFieldChange, {&field, 0});
    }
}

bool TOSTRELDataSet::GetIsIndexField(const TField& field) const {
    if (field.FieldNo() <= 0) return false;
    const auto last = indexFields_.begin() + indexFieldCount_;
    return std::find(indexFields_.begin(), last, field.FieldNo()) != last;
}

void TOSTRELDataSet::SetStateFieldValue(TDataSetState state, TField& field,
                                        const platform::Variant& value) {
    if (state == dsOldValue) DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()}, this);
    TDataSet::SetStateFieldValue(state, field, value);
}

void TOSTRELDataSet::DataConvert(const TField& field, const void* source, void* destination,
                                 bool toNative) {
    if (field.DataType() != ftBCD) {
        TDataSet::DataConvert(field, source, destination, toNative);
        return;
    }
    std::int64_t value = 0;
    std::memcpy(&value, source, sizeof value);
    value = toNative ? engine::CurrencyToBCD(static_cast<int>(field.Size()), value)
                     : engine::BCDToCurrency(value);
    std::memcpy(destination, &value, sizeof value);
}

}  // namespace koralind::sql
