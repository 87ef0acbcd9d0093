/*
 * Implements a dataset over rows held in memory, so that TDataSet can be tested without a
 * database. AddRow converts values to their stored bytes in rows_, GetRecord copies a visible row
 * into a record buffer, fields read and write that buffer, and InternalPost copies it back. A
 * buffer holds the stored columns, then the calculated fields, the record number, the bookmark
 * flag and the row's id. BLOB values bypass the buffer: written ones wait in pendingBlobs_ until
 * the record is posted or cancelled. Rows are found again by id, since their positions shift with
 * inserts and deletes.
 */
#include "fake_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/date_time.h"
#include "platform/db/blob_fields.h"
#include "platform/db/field.h"
#include "platform/exception_handler.h"
#include "platform/memory_stream.h"
#include "platform/utf8.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db::testing {
namespace {

constexpr std::size_t kInfoSize = 4 + 1;  // record number, bookmark flag
// The bookmark is the row's 32-bit id.
constexpr std::size_t kBookmarkSize = 4;

template <typename T>
std::string Bytes(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Gives the bytes that a field of the column's type finds in its slot, or nothing for null. The
// lengths have to agree with StoredSize, because FillBuffer copies these bytes straight into the
// slot.
std::optional<std::string> StoredForm(const FakeColumn& column, const Variant& value) {
    if (VarIsNull(value)) return std::nullopt;
    switch (column.type) {
        case ftString: {
            std::string text = Utf8Prefix(VarToStr(value), column.size);
            // Pads with zeros to the full slot and leaves room for a terminator: Anna in a column
            // of size 20 becomes 4 letters and 17 zeros, 21 bytes.
            text.resize(column.size + 1, '\0');
            return text;
        }
        case ftSmallint:
            return Bytes(VarToSmallint(value));
        case ftWord:
            return Bytes(static_cast<std::uint16_t>(VarToInteger(value)));
        case ftInteger:
        case ftAutoInc:
            return Bytes(VarToInteger(value));
        case ftBoolean:
            return Bytes(static_cast<std::int16_t>(VarToBoolean(value) ? 1 : 0));
        case ftFloat:
        case ftCurrency:
            return Bytes(VarToDouble(value));
        case ftBCD:
            return Bytes(VarToCurrency(value));
        case ftDate:
            // A date keeps just its day number, and a time just its milliseconds since midnight.
            return Bytes(DateTimeToTimeStamp(VarToDateTime(value)).Date);
        case ftTime:
            return Bytes(DateTimeToTimeStamp(VarToDateTime(value)).Time);
        case ftDateTime:
            return Bytes(TimeStampToMSecs(DateTimeToTimeStamp(VarToDateTime(value))));
        default:
            // Other types, BLOBs among them, keep their text at its own length without padding.
            return VarToStr(value);
    }
}

}  // namespace

// A BLOB value of the record in the dataset's current buffer, copied in on creation and, when
// written, handed back on destruction.
class FakeBlobStream : public TMemoryStream {
public:
    FakeBlobStream(FakeDataSet& dataSet, TBlobField& field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), buffer_(dataSet.CurrentStateBuffer()) {
        // With no current record the stream stays empty, and since both flags remain false it
        // takes no writes and hands nothing back.
        if (buffer_ == nullptr) return;
        if (mode != bmRead) {
            if (field.ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()});
            if (dataSet.State() != dsEdit && dataSet.State() != dsInsert) {
                DatabaseError(SNotEditing);
            }
        }
        if (mode != bmWrite) {
            const std::string value = CurrentValue();
            // Calls the base version directly: the override would refuse the bytes while writing_
            // is false, and loading a value must not count as a change.
            TMemoryStream::Write(value.data(), value.size());
            SetPosition(0);
        }
        writing_ = mode != bmRead;
        // Opening with bmWrite already counts as written, so closing the stream without a single
        // write empties the value. With bmReadWrite a write has to happen first.
        written_ = mode == bmWrite;
    }

    ~FakeBlobStream() override {
        if (!written_) return;
        // The value is stored before the event below goes out, so listeners that read the field
        // already get the new content.
        dataSet_.pendingBlobs_[field_.FieldNo()] = ToString();
        field_.SetModified(true);
        // The flag in the buffer says whether the field has a value, and an empty BLOB counts as
        // null.
        buffer_[dataSet_.FieldOffset(field_.FieldNo())] = Size() > 0 ? 1 : 0;
        try {
            dataSet_.DataEvent(deFieldChange, {&field_, 0});
        } catch (...) {
            // An exception leaving a destructor would end the program, so errors from listeners go
            // to the application's handler.
            ApplicationHandleException(std::current_exception());
        }
    }

    std::size_t Write(const void* buffer, std::size_t count) override {
        if (!writing_) return 0;
        written_ = true;
        return TMemoryStream::Write(buffer, count);
    }

private:
    std::string CurrentValue() const {
        const auto pending = dataSet_.pendingBlobs_.find(field_.FieldNo());
        // A pending value counts only while the field is marked as modified. Otherwise the content
        // comes from the stored row.
        if (field_.Modified() && pending != dataSet_.pendingBlobs_.end()) return pending->second;
        const std::ptrdiff_t row = dataSet_.RowOfId(dataSet_.RowId(buffer_));
        if (row < 0) return {};
        // Field numbers start at 1, the values at index 0.
        const auto& value = dataSet_.rows_[static_cast<std::size_t>(row)]
                                .values[static_cast<std::size_t>(field_.FieldNo() - 1)];
        return value.value_or(std::string());
    }

    FakeDataSet& dataSet_;
    TBlobField& field_;
    TRecordBuffer buffer_;
    bool writing_ = false;
    bool written_ = false;
};

FakeDataSet::FakeDataSet(TComponent* owner, std::vector<FakeColumn> columns)
    : TDataSet(owner), columns_(std::move(columns)) {}

FakeDataSet::~FakeDataSet() {
    // Closing has to happen here, because once the base destructor runs, virtual calls no longer
    // reach this class's InternalClose and FreeRecordBuffer.
    Destroying();
    Close();
}

void FakeDataSet::AddRow(const std::vector<Variant>& values) {
    FakeRow row;
    // Ids are handed out upwards and not reused, so the bookmark of a deleted row cannot match a
    // later one.
    row.id = nextId_++;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Columns beyond the given values become null.
        row.values.push_back(i < values.size() ? StoredForm(columns_[i], values[i]) : std::nullopt);
    }
    rows_.push_back(std::move(row));
}

// Gives the size of a column's data in the buffer without the flag byte before it. StoreBuffer
// takes a size of 0 as the sign that the content lives outside the buffer.
std::size_t FakeDataSet::StoredSize(std::size_t column) const {
    const FakeColumn& c = columns_[column];
    switch (c.type) {
        case ftString:
            return c.size + 1;
        case ftBytes:
            return c.size;
        case ftVarBytes:
            return c.size + 2;
        default:
            return FixedDataSize(c.type);
    }
}

void FakeDataSet::InternalInitFieldDefs() {
    FieldDefs().BeginUpdate();
    FieldDefs().Clear();
    for (const FakeColumn& column : columns_) {
        FieldDefs().Add(column.name, column.type, column.size, column.required);
    }
    FieldDefs().EndUpdate();
}

// The order matters: the definitions are needed to create the fields, and the fields must be bound
// before CalcFieldsSize is asked, on which the later offsets depend.
void FakeDataSet::InternalOpen() {
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    offsets_.clear();
    recordSize_ = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        offsets_.push_back(recordSize_);
        // Each column takes one flag byte plus its data, so a string column of size 20 occupies 1
        // + 21 = 22 bytes.
        recordSize_ += 1 + StoredSize(i);
    }
    infoOffset_ = recordSize_ + CalcFieldsSize();
    bufferSize_ = infoOffset_ + kInfoSize + kBookmarkSize;
    SetBookmarkSize(kBookmarkSize);
    oldValues_.assign(bufferSize_, 0);
    scratch_.assign(bufferSize_, 0);
    // The cursor starts before the first row, so the first gmNext lands on row 0.
    cursor_ = -1;
    open_ = true;
}

void FakeDataSet::InternalClose() {
    pendingBlobs_.clear();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    open_ = false;
}

TRecordBuffer FakeDataSet::AllocRecordBuffer() {
    // The parentheses zero the memory, so a new buffer reads as all nulls.
    return new std::uint8_t[bufferSize_]();
}

void FakeDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void FakeDataSet::FillBuffer(TRecordBuffer buffer, std::size_t row) const {
    // Clears just the stored columns, which makes them null until their flag is set. The
    // calculated fields and the record number behind them keep their content.
    std::memset(buffer, 0, recordSize_);
    const FakeRow& r = rows_[row];
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!r.values[i]) continue;
        buffer[offsets_[i]] = 1;
        const std::size_t size = StoredSize(i);
        // Taking the smaller size keeps the copy inside the slot. For a BLOB, whose slot has no
        // data bytes, only the flag is set.
        std::memcpy(buffer + offsets_[i] + 1, r.values[i]->data(),
                    std::min(size, r.values[i]->size()));
    }
    std::memcpy(buffer + infoOffset_ + kInfoSize, &r.id, kBookmarkSize);
}

// Copies an edited buffer back into a row, the reverse of FillBuffer. The row's id is left alone.
void FakeDataSet::StoreBuffer(TRecordBuffer buffer, FakeRow& row) {
    row.values.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const auto fieldNo = static_cast<std::int32_t>(i + 1);
        if (StoredSize(i) == 0) {
            // A BLOB without a pending value was not written, so the row keeps what it had. One
            // that was written empty becomes null.
            const auto pending = pendingBlobs_.find(fieldNo);
            if (pending != pendingBlobs_.end()) {
                row.values[i] = pending->second.empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(pending->second);
            }
            continue;
        }
        if (buffer[offsets_[i]] == 0) {
            row.values[i] = std::nullopt;
        } else {
            row.values[i] =
                std::string(reinterpret_cast<const char*>(buffer + offsets_[i] + 1), StoredSize(i));
        }
    }
    // Pending values belong to this one record and must not leak into the next one posted.
    pendingBlobs_.clear();
}

bool FakeDataSet::Visible(std::size_t row) {
    if (!Filtered()) return true;
    // The filter runs on a buffer of its own, so testing other rows leaves the dataset's record
    // buffers untouched.
    FillBuffer(scratch_.data(), row);
    return RecordPassesFilter(scratch_.data());
}

// Counts visible rows up to and including this one, so numbers start at 1. With only rows 0 and 2
// visible, row 2 gets number 2.
std::int32_t FakeDataSet::VisibleNumber(std::size_t row) {
    std::int32_t number = 0;
    for (std::size_t i = 0; i <= row; ++i) {
        if (Visible(i)) ++number;
    }
    return number;
}

TGetResult FakeDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
    const auto count = static_cast<std::ptrdiff_t>(rows_.size());
    std::ptrdiff_t row = cursor_;
    if (mode == gmNext) {
        // Steps at least once and then passes over rows the filter hides.
        do ++row;
        while (row < count && !Visible(static_cast<std::size_t>(row)));
        if (row >= count) {
            // Parks the cursor behind the last row, so that a following gmPrior finds the last
            // visible one. At the other end, -1 does the same for gmNext.
            cursor_ = count;
            return grEOF;
        }
    } else if (mode == gmPrior) {
        do --row;
        while (row >= 0 && !Visible(static_cast<std::size_t>(row)));
        if (row < 0) {
            cursor_ = -1;
            return grBOF;
        }
    } else if (row < 0 || row >= count) {
        // With the other modes the cursor must already be on a row. That row is returned without
        // asking the filter again.
        return row < 0 ? grBOF : grEOF;
    }
    cursor_ = row;
    FillBuffer(buffer, static_cast<std::size_t>(row));
    const std::int32_t number = VisibleNumber(static_cast<std::size_t>(row));
    std::memcpy(buffer + infoOffset_, &number, 4);
    SetBookmarkFlag(buffer, bfCurrent);
    // Comes last because calculated fields may be worked out from the stored ones, which must be
    // in the buffer by then.
    GetCalcFields(buffer);
    return grOK;
}

TRecordBuffer FakeDataSet::CurrentStateBuffer() const {
    // For old values the buffer is rebuilt from the stored row, which still has the content from
    // before the edit. A record not yet stored has no such row, and its old values are all null.
    if (State() != dsOldValue) return TDataSet::CurrentStateBuffer();
    auto* self = const_cast<FakeDataSet*>(this);
    std::memset(self->oldValues_.data(), 0, recordSize_);
    if (!IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
        const std::ptrdiff_t row = RowOfId(RowId(ActiveBuffer()));
        if (row >= 0) FillBuffer(self->oldValues_.data(), static_cast<std::size_t>(row));
    }
    return self->oldValues_.data();
}

bool FakeDataSet::GetFieldData(const TField& field, void* buffer) {
    TRecordBuffer record = CurrentStateBuffer();
    if (record == nullptr) return false;
    if (field.FieldNo() > 0) {
        const std::uint8_t* slot = record + FieldOffset(field.FieldNo());
        if (slot[0] == 0) return false;
        // A null buffer asks only whether the field has a value, and the return value answers
        // that.
        if (buffer != nullptr) std::memcpy(buffer, slot + 1, field.DataSize());
        return true;
    }
    const TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields) {
        return false;
    }
    // Fields without a positive number are calculated, and their area begins right after the
    // stored columns.
    return GetCalcFieldData(record + recordSize_, field, buffer);
}

void FakeDataSet::SetFieldData(TField& field, const void* buffer) {
    const TDataSetState state = State();
    // The range test relies on the order of the TDataSetState values between dsEdit and
    // dsNewValue.
    if (!((state >= dsEdit && state <= dsNewValue) || state == dsInternalCalc)) {
        DatabaseError(SNotEditing, this);
    }
    TRecordBuffer record = CurrentStateBuffer();
    if (field.FieldNo() <= 0) {
        SetCalcFieldData(record + recordSize_, field, buffer);
    } else {
        // While calculated fields are being worked out, the stored ones may not be changed.
        if (state == dsCalcFields) DatabaseError(SNotEditing, this);
        if (field.ReadOnly() && state != dsSetKey && state != dsFilter) {
            DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()});
        }
        // Runs before the slot is touched, so an exception from it leaves the old value in place.
        field.Validate(buffer);
        std::uint8_t* slot = record + FieldOffset(field.FieldNo());
        slot[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) {
            std::memcpy(slot + 1, buffer, field.DataSize());
        } else {
            // A null clears the data bytes as well as the flag, so no old content stays behind in
            // the row.
            std::memset(slot + 1, 0, field.DataSize());
        }
    }
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        DataEvent(deFieldChange, {&field, 0});
    }
}

void FakeDataSet::InternalInitRecord(TRecordBuffer buffer) {
    // Leaves the bookmark bytes behind the columns alone, since InternalPost reads the insert
    // position from them.
    std::memset(buffer, 0, recordSize_);
}

void FakeDataSet::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + recordSize_, 0, CalcFieldsSize());
}

void FakeDataSet::InternalEdit() {
    if (editFailure_) {
        // DatabaseError throws, so the message is copied and the setting cleared first. The
        // failure therefore strikes once, and the next attempt goes through.
        const std::string message = *editFailure_;
        editFailure_.reset();
        DatabaseError(message);
    }
    if (RowOfId(RowId(ActiveBuffer())) < 0) DatabaseError(SRecordNotFound, this);
}

void FakeDataSet::InternalPost() {
    if (postFailure_) {
        const std::string message = *postFailure_;
        postFailure_.reset();
        DatabaseError(message);
    }
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsEdit) {
        const std::ptrdiff_t row = RowOfId(RowId(buffer));
        if (row < 0) DatabaseError(SRecordNotFound, this);
        StoreBuffer(buffer, rows_[static_cast<std::size_t>(row)]);
        cursor_ = row;
        return;
    }
    // A new row goes to the end unless the buffer says otherwise: bfBOF puts it first, and
    // bfInserted puts it before the row whose id the buffer holds.
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(rows_.size());
    if (GetBookmarkFlag(buffer) == bfBOF) at = 0;
    if (GetBookmarkFlag(buffer) == bfInserted) {
        const std::ptrdiff_t before = RowOfId(RowId(buffer));
        if (before >= 0) at = before;
    }
    FakeRow row;
    row.id = nextId_++;
    StoreBuffer(buffer, row);
    rows_.insert(rows_.begin() + at, std::move(row));
    cursor_ = at;
}

void FakeDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(rows_.size());
    // Without append the row goes in at the cursor. When the cursor is before the first row or
    // behind the last, it goes to the end.
    if (!append && cursor_ >= 0 && cursor_ < at) at = cursor_;
    FakeRow row;
    row.id = nextId_++;
    StoreBuffer(buffer, row);
    rows_.insert(rows_.begin() + at, std::move(row));
    cursor_ = at;
}

void FakeDataSet::InternalDelete() {
    const std::ptrdiff_t row = RowOfId(RowId(ActiveBuffer()));
    if (row < 0) DatabaseError(SRecordNotFound, this);
    rows_.erase(rows_.begin() + row);
    // The cursor now stands on the row that followed the deleted one, or behind the end if the
    // last row was deleted.
    cursor_ = row;
}

void FakeDataSet::InternalCancel() {
    pendingBlobs_.clear();
}

std::ptrdiff_t FakeDataSet::RowOfId(std::int32_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

std::int32_t FakeDataSet::RowId(TRecordBuffer buffer) const {
    std::int32_t id = 0;
    // Copied byte by byte because this place in the buffer need not be aligned for an integer.
    std::memcpy(&id, buffer + infoOffset_ + kInfoSize, kBookmarkSize);
    return id;
}

void FakeDataSet::InternalGotoBookmark(const std::uint8_t* bookmark) {
    std::int32_t id = 0;
    std::memcpy(&id, bookmark, kBookmarkSize);
    const std::ptrdiff_t row = RowOfId(id);
    // Throws before the cursor changes, so a bookmark to a deleted row leaves the position as it
    // was.
    if (row < 0) DatabaseError(SRecordNotFound, this);
    cursor_ = row;
}

void FakeDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    InternalGotoBookmark(buffer + infoOffset_ + kInfoSize);
}

void FakeDataSet::GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) const {
    std::memcpy(data, buffer + infoOffset_ + kInfoSize, kBookmarkSize);
}

void FakeDataSet::SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) {
    std::memcpy(buffer + infoOffset_ + kInfoSize, data, kBookmarkSize);
}

TBookmarkFlag FakeDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    return static_cast<TBookmarkFlag>(buffer[infoOffset_ + 4]);
}

void FakeDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    // The flag sits right after the four bytes of the record number.
    buffer[infoOffset_ + 4] = flag;
    if (flag == bfInserted) {
        // A record being inserted has no position yet, so its number is -1 until it is read back
        // through GetRecord.
        const std::int32_t none = -1;
        std::memcpy(buffer + infoOffset_, &none, 4);
    }
}

std::int32_t FakeDataSet::GetRecNo() const {
    CheckActive();
    // During calculation the record concerned is in CalcBuffer, which need not be the active one.
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (buffer == nullptr || IsEmpty()) return 0;
    std::int32_t number = 0;
    std::memcpy(&number, buffer + infoOffset_, 4);
    return number;
}

std::int32_t FakeDataSet::GetRecordCount() const {
    CheckActive();
    // Visible fills the scratch buffer and so is not const, though the rows themselves do not
    // change.
    auto* self = const_cast<FakeDataSet*>(this);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (self->Visible(i)) ++count;
    }
    return count;
}

void FakeDataSet::SetFiltered(bool filtered) {
    // Settles a running edit under the old filter before the set of visible rows changes.
    if (Active()) CheckBrowseMode();
    const bool changed = filtered != Filtered();
    TDataSet::SetFiltered(filtered);
    // The current record may be hidden now, so the dataset starts again at the first visible one.
    // Setting the same value again does not move it.
    if (Active() && changed) First();
}

void FakeDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    if (Active()) CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(handler));
    // A handler has an effect only while filtering is on, so otherwise the position is kept.
    if (Active() && Filtered()) First();
}

std::unique_ptr<TStream> FakeDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
    return std::make_unique<FakeBlobStream>(*this, CheckedCast<TBlobField>(field), mode);
}

void FakeDataSet::CloseBlob(TField& field) {
    // Drops a written value that has not been posted, so later reads fall back to the stored row.
    pendingBlobs_.erase(field.FieldNo());
}

}  // namespace koralind::platform::db::testing
