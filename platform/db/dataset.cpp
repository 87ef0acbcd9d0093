/*
 * Opens and closes a dataset, binds its fields to the field definitions and moves field values
 * between fields and record buffers. state_ drives much of this: CurrentStateBuffer picks the
 * buffer by it, so code that needs another record's values switches the state for a while and
 * restores it. Opening runs OpenCursor before the state becomes dsBrowse, and closing sets
 * dsInactive before CloseCursor releases the buffers. Calculated and lookup values live in a
 * separate area of flag-prefixed slots laid out by BindFields. The engine's own work is left to
 * the Internal operations.
 */
#include "platform/db/dataset.h"

#include <array>
#include <cstring>
#include <exception>

#include "platform/class_info_builder.h"
#include "platform/date_time.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/exception_handler.h"

namespace koralind::platform::db {
namespace {

// The largest stored form of a converted type (a DateTime's double, a BCD value).
constexpr std::size_t kMaxConvertedSize = 8;

// Copies through memcpy because source may be unaligned for T; T has to be trivially copyable, and
// source must hold at least sizeof(T) bytes.
template <typename T>
T Load(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

template <typename T>
void Store(void* destination, T value) {
    std::memcpy(destination, &value, sizeof value);
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet() {
    Destroying();
    while (!dataSources_.empty()) RemoveDataSource(dataSources_.back());
    DestroyFields();
}

const TClassInfo& TDataSet::StaticClassInfo() {
    using B = TClassInfoBuilder<TDataSet>;
    // Built once, on the first call. OnFilterRecord goes through a getter and a setter, whereas
    // the other events bind straight to their members.
    static const TClassInfo info =
        B("TDataSet", &TComponent::StaticClassInfo())
            .Boolean("Active", &TDataSet::Active, &TDataSet::SetActive)
            .Boolean("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields)
            .String("Filter", &TDataSet::Filter, &TDataSet::SetFilter)
            .Boolean("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered)
            .Set<TFilterOptions>("FilterOptions", "TFilterOptions", &TDataSet::FilterOptions,
                                 &TDataSet::SetFilterOptions)
            .Event("BeforeOpen", "TDataSetNotifyEvent", &TDataSet::BeforeOpen)
            .Event("AfterOpen", "TDataSetNotifyEvent", &TDataSet::AfterOpen)
            .Event("BeforeClose", "TDataSetNotifyEvent", &TDataSet::BeforeClose)
            .Event("AfterClose", "TDataSetNotifyEvent", &TDataSet::AfterClose)
            .Event("BeforeInsert", "TDataSetNotifyEvent", &TDataSet::BeforeInsert)
            .Event("AfterInsert", "TDataSetNotifyEvent", &TDataSet::AfterInsert)
            .Event("BeforeEdit", "TDataSetNotifyEvent", &TDataSet::BeforeEdit)
            .Event("AfterEdit", "TDataSetNotifyEvent", &TDataSet::AfterEdit)
            .Event("BeforePost", "TDataSetNotifyEvent", &TDataSet::BeforePost)
            .Event("AfterPost", "TDataSetNotifyEvent", &TDataSet::AfterPost)
            .Event("BeforeCancel", "TDataSetNotifyEvent", &TDataSet::BeforeCancel)
            .Event("AfterCancel", "TDataSetNotifyEvent", &TDataSet::AfterCancel)
            .Event("BeforeDelete", "TDataSetNotifyEvent", &TDataSet::BeforeDelete)
            .Event("AfterDelete", "TDataSetNotifyEvent", &TDataSet::AfterDelete)
            .Event("BeforeScroll", "TDataSetNotifyEvent", &TDataSet::BeforeScroll)
            .Event("AfterScroll", "TDataSetNotifyEvent", &TDataSet::AfterScroll)
            .Event("BeforeRefresh", "TDataSetNotifyEvent", &TDataSet::BeforeRefresh)
            .Event("AfterRefresh", "TDataSetNotifyEvent", &TDataSet::AfterRefresh)
            .Event("OnCalcFields", "TDataSetNotifyEvent", &TDataSet::OnCalcFields)
            .Event("OnDeleteError", "TDataSetErrorEvent", &TDataSet::OnDeleteError)
            .Event("OnEditError", "TDataSetErrorEvent", &TDataSet::OnEditError)
            .Event<TFilterRecordEvent>("OnFilterRecord", "TFilterRecordEvent",
                                       &TDataSet::OnFilterRecord, &TDataSet::SetOnFilterRecord)
            .Event("OnNewRecord", "TDataSetNotifyEvent", &TDataSet::OnNewRecord)
            .Event("OnPostError", "TDataSetErrorEvent", &TDataSet::OnPostError)
            .Build();
    return info;
}

// Opening and closing -------------------------------------------------------------------------

void TDataSet::SetActive(bool active) {
    // While properties are being streamed in, Active is only noted: the ones that follow may still
    // be unset. Loaded opens the dataset afterwards.
    if (ComponentState().Contains(TComponentStateFlag::csReading)) {
        streamedActive_ = active;
        return;
    }
    if (active == Active()) return;
    // A dataset being destroyed closes without BeforeClose and AfterClose, so no handler is called
    // with a half-destroyed sender.
    const bool destroying = ComponentState().Contains(TComponentStateFlag::csDestroying);
    if (active) {
        if (BeforeOpen) BeforeOpen(this);
        try {
            OpenCursor(false);
        } catch (...) {
            // A failed open ends fully closed: the state goes back to dsInactive, CloseCursor
            // releases what was set up, and the caller gets the original exception. AfterOpen is
            // not called.
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        if (AfterOpen) AfterOpen(this);
        if (!IsEmpty()) DoAfterScroll();
    } else {
        if (!destroying && BeforeClose) BeforeClose(this);
        // A listener failing on the change of state must not leave the cursor open (and its
        // database holding the dataset) behind a dataset that says it is closed.
        try {
            SetState(dsInactive);
        } catch (...) {
            CloseCursor();
            throw;
        }
        CloseCursor();
        if (!destroying && AfterClose) AfterClose(this);
    }
}

void TDataSet::OpenCursor(bool infoQuery) {
    // An info query reads the definitions only; it allocates no buffers and leaves
    // internalOpenComplete_ false.
    if (infoQuery) {
        InternalInitFieldDefs();
    } else {
        DoInternalOpen();
    }
}

void TDataSet::DoInternalOpen() {
    // Taken before InternalOpen, while a count of zero still shows that no fields existed before
    // the open.
    defaultFields_ = fields_.Count() == 0;
    InternalOpen();
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
}

void TDataSet::CloseCursor() {
    // This also runs after an open that failed and after an info query, so InternalClose has to
    // cope with a cursor that was never completely opened. Field and record buffers go before the
    // cursor they were filled from.
    internalOpenComplete_ = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    bufferCount_ = 0;
    InternalClose();
}

void TDataSet::Loaded() {
    // The inherited call comes first, because SetActive merely records its argument while
    // csReading is set.
    TComponent::Loaded();
    if (streamedActive_) SetActive(true);
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::SetState(TDataSetState state) {
    // Setting the current state again does nothing, so modified_ survives it; a real change clears
    // modified_ and then tells the sources.
    if (state == state_) return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

// Switches the state without sending deUpdateState, so links keep showing the old one, and raises
// disableCount_ meanwhile. Each call needs a matching RestoreState with the value returned; nested
// pairs must unwind in reverse order.
TDataSet::TSavedState TDataSet::SetTempState(TDataSetState state) {
    const TSavedState saved{state_, modified_};
    state_ = state;
    modified_ = false;
    ++disableCount_;
    return saved;
}

void TDataSet::RestoreState(const TSavedState& saved) {
    --disableCount_;
    state_ = saved.State;
    modified_ = saved.Modified;
}

void TDataSet::InternalHandleException() {
    // Has to run inside a catch block: elsewhere std::current_exception returns a null pointer.
    ApplicationHandleException(std::current_exception());
}

// Field definitions and fields ------------------------------------------------------------------

void TDataSet::InitFieldDefs() {
    // With a cursor already open the definitions are read through it. Otherwise one is opened for
    // the definitions alone and closed again, whether or not the reading succeeds.
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        OpenCursor(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

void TDataSet::GetFieldNames(std::vector<std::string>& names) {
    names.clear();
    // Existing fields take precedence, calculated and lookup ones included. Without them the
    // definitions are brought up to date and listed, even those that CreateFields would skip as
    // hidden or of unknown type.
    if (fields_.Count() > 0) {
        for (TField* field : fields_) names.push_back(field->FieldName());
        return;
    }
    fieldDefs_.Update();
    for (std::size_t i = 0; i < fieldDefs_.Count(); ++i) names.push_back(fieldDefs_[i].Name());
}

void TDataSet::CreateFields() {
    for (std::size_t i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_[i];
        if (def.DataType() != ftUnknown && !def.Attributes().Contains(faHiddenCol)) {
            def.CreateField(this);
        }
    }
}

void TDataSet::DestroyFields() {
    fields_.Clear();
}

void TDataSet::BindFields(bool binding) {
    // The calculated area is laid out afresh on each call. A slot is one flag byte plus the value,
    // so calculated fields of 2 and 8 bytes get offsets 0 and 3 and the area takes 12 bytes. An
    // exception part of the way leaves the earlier fields bound.
    calcFieldsSize_ = 0;
    for (TField* field : fields_) {
        if (!binding) {
            field->Bind(0, 0);
            continue;
        }
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
            field->Bind(-1, calcFieldsSize_);
            calcFieldsSize_ += field->DataSize() + 1;
            if (field->FieldKind() == fkLookup) field->CheckLookupInfo();
            continue;
        }
        if (field->FieldKind() == fkAggregate) {
            field->Bind(0, 0);
            continue;
        }
        const std::ptrdiff_t index = fieldDefs_.IndexOf(field->FieldName());
        if (index < 0) DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
        const TFieldDef& def = fieldDefs_[static_cast<std::size_t>(index)];
        // A string field may stand over a fixed-length character column, and a BLOB field of any
        // kind over any BLOB type; other types have to match exactly.
        const bool sameType = def.DataType() == field->DataType() ||
                              (def.DataType() == ftFixedChar && field->DataType() == ftString) ||
                              (IsBlobType(def.DataType()) && field->IsBlob());
        if (!sameType) {
            DatabaseErrorFmt(SFieldTypeMismatch,
                             {field->DisplayName(), FieldTypeName(field->DataType()),
                              FieldTypeName(def.DataType())},
                             this);
        }
        const TFieldType type = field->DataType();
        // Only for these types is the declared length compared: a string field of size 20 over a
        // definition of 30 raises the size error.
        if ((type == ftString || type == ftBytes || type == ftVarBytes) &&
            field->Size() != def.Size()) {
            DatabaseErrorFmt(
                SFieldSizeMismatch,
                {field->DisplayName(), std::to_string(field->Size()), std::to_string(def.Size())},
                this);
        }
        field->Bind(def.FieldNo(), 0);
    }
}

void TDataSet::FreeFieldBuffers() {
    for (TField* field : fields_) field->FreeBuffers();
}

// Field values ----------------------------------------------------------------------------------

bool TDataSet::IsConvertedType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftBCD;
}

bool TDataSet::GetFieldDataConverted(const TField& field, void* buffer) {
    if (!IsConvertedType(field.DataType())) return GetFieldData(field, buffer);
    std::array<std::uint8_t, kMaxConvertedSize> native{};
    // A null buffer asks only whether the field has a value, so nothing is fetched or converted.
    if (!GetFieldData(field, buffer != nullptr ? native.data() : nullptr)) return false;
    if (buffer != nullptr) DataConvert(field, native.data(), buffer, false);
    return true;
}

void TDataSet::SetFieldDataConverted(TField& field, const void* buffer) {
    // Null means clearing the field and has nothing to convert, so it goes straight to
    // SetFieldData.
    if (buffer == nullptr || !IsConvertedType(field.DataType())) {
        SetFieldData(field, buffer);
        return;
    }
    std::array<std::uint8_t, kMaxConvertedSize> native{};
    DataConvert(field, buffer, native.data(), true);
    SetFieldData(field, native.data());
}

void TDataSet::DataConvert(const TField& field, const void* source, void* destination,
                           bool toNative) {
    switch (field.DataType()) {
        case ftDate:
            if (toNative) {
                // Store takes its width from the type of the Date member, while the way back reads
                // 32 bits, so the two have to agree. The same holds for Time below.
                Store(destination, DateTimeToTimeStamp(Load<TDateTime>(source)).Date);
            } else {
                Store<TDateTime>(destination, Load<std::int32_t>(source) - kDateDelta);
            }
            break;
        case ftTime:
            if (toNative) {
                Store(destination, DateTimeToTimeStamp(Load<TDateTime>(source)).Time);
            } else {
                // Dividing as double keeps the fraction of a day: 43200000 milliseconds, half of
                // 86400000, become 0.5.
                Store<TDateTime>(destination,
                                 static_cast<double>(Load<std::int32_t>(source)) / kMSecsPerDay);
            }
            break;
        case ftDateTime:
            if (toNative) {
                // Date and time are stored together as one count of milliseconds, read back as a
                // double.
                Store(destination, TimeStampToMSecs(DateTimeToTimeStamp(Load<TDateTime>(source))));
            } else {
                Store(destination, TimeStampToDateTime(MSecsToTimeStamp(Load<double>(source))));
            }
            break;
        default:
            // BCD is the one converted type without a case above and is copied raw. Its DataSize()
            // must fit the kMaxConvertedSize array that both callers pass.
            std::memcpy(destination, source, field.DataSize());
            break;
    }
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField& field) {
    // Calculated, lookup and aggregate fields give null, as their values are not kept per state.
    if (field.FieldKind() != fkData && field.FieldKind() != fkInternalCalc) return Variant::Null();
    const TSavedState saved{state_, modified_};
    // Assigned directly, without an event: the field's read then goes to the buffer belonging to
    // that state, and no link notices. Both ways out put the old state back.
    state_ = state;
    try {
        Variant value = field.AsVariant();
        state_ = saved.State;
        return value;
    } catch (...) {
        state_ = saved.State;
        throw;
    }
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) {
    // A field of any other kind is left alone without an error.
    if (field.FieldKind() != fkData) return;
    const TDataSetState saved = state_;
    state_ = state;
    try {
        field.SetAsVariant(value);
    } catch (...) {
        state_ = saved;
        throw;
    }
    state_ = saved;
}

bool TDataSet::GetIsIndexField(const TField&) const {
    return false;
}

std::size_t TDataSet::Translate(const char* source, char* destination, bool) {
    const std::size_t length = std::strlen(source);
    // Source and destination may be the same buffer, which memcpy does not allow, so the copy is
    // skipped then. The copy includes the terminator, the returned length does not.
    if (source != destination) std::memcpy(destination, source, length + 1);
    return length;
}

TRecordBuffer TDataSet::CurrentStateBuffer() const {
    switch (state_) {
        case dsBrowse:
            // An empty dataset has no record to read while browsing. In dsInsert the buffer counts
            // even then, since it holds the new record. Callers have to expect null here and from
            // the states not listed.
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue:
            return ActiveBuffer();
        case dsCalcFields:
            return calcBuffer_;
        case dsFilter:
            return filterBuffer_;
        default:
            return nullptr;
    }
}

bool TDataSet::GetCalcFieldData(const std::uint8_t* calcArea, const TField& field,
                                void* buffer) const {
    // The slot's first byte tells whether there is a value, and the value follows it: offset 3
    // with 8 bytes means the flag at 3 and data at 4 to 11. With a null buffer only the flag is
    // examined.
    const std::uint8_t* slot = calcArea + field.Offset();
    if (slot[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, field.DataSize());
    return true;
}

void TDataSet::SetCalcFieldData(std::uint8_t* calcArea, const TField& field,
                                const void* buffer) const {
    std::uint8_t* slot = calcArea + field.Offset();
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) {
        std::memcpy(slot + 1, buffer, field.DataSize());
    } else {
        // Zeroed on clearing, so that no bytes of the earlier value remain behind the flag.
        std::memset(slot + 1, 0, field.DataSize());
    }
}

// Calculated fields -----------------------------------------------------------------------------

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Set last, so that the mark of a new record holds whatever InternalInitRecord did to the
    // buffer.
    SetBookmarkFlag(buffer, bfInserted);
}

// The base class does nothing here; clearing is left to descendants that keep a calculated area in
// their buffers.
void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (calcFieldsSize_ == 0) return;
    // In dsCalcFields, CurrentStateBuffer returns calcBuffer_, so handlers read and write the
    // record being calculated, which need not be the active one. Clearing comes before
    // calculating, so values from an earlier pass do not linger.
    TTempState calc(*this, dsCalcFields);
    calcBuffer_ = buffer;
    ClearCalcFields(buffer);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    calcBuffer_ = buffer;
    // Lookup values are worked out before OnCalcFields, so the handler can use them. In
    // dsInternalCalc the lookups are left out and only the handler runs.
    if (state_ != dsInternalCalc) {
        for (TField* field : fields_) {
            if (field->FieldKind() == fkLookup) field->CalcLookupValue();
        }
    }
    DoOnCalcFields();
}

void TDataSet::DoOnCalcFields() {
    // Calling an empty std::function throws std::bad_function_call, hence the test here and in the
    // Do methods below.
    if (OnCalcFields) OnCalcFields(this);
}

void TDataSet::DoOnNewRecord() {
    if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::DoBeforeScroll() {
    if (BeforeScroll) BeforeScroll(this);
}

void TDataSet::DoAfterScroll() {
    if (AfterScroll) AfterScroll(this);
}

}  // namespace koralind::platform::db
