/*
 * Holds what fields of every type share: structure changes such as name, kind and size, which need
 * a closed dataset; display properties, which notify an open one; and access to the value. Values
 * pass through GetData and SetData, which leave the work on the record to the dataset. The typed
 * accessors here raise an access error or build on one that does, so a subclass overrides those
 * its type supports. While OnValidate runs, GetData answers from the value being validated instead
 * of the record.
 */
#include "platform/db/field.h"

#include <cstring>
#include <exception>
#include <utility>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/exception_handler.h"
#include "platform/number_text.h"
#include "platform/text_compare.h"

namespace koralind::platform::db {
namespace {

// Marks a field as validating a value for the length of OnValidate.
class ValidationScope {
public:
    // Both references bind to members of the field, so the destructor resets the field itself,
    // also when the handler throws. The buffer is not copied and must stay valid for the whole
    // scope.
    ValidationScope(bool& validating, const void*& valueBuffer, const void* buffer)
        : validating_(validating), valueBuffer_(valueBuffer) {
        validating_ = true;
        valueBuffer_ = buffer;
    }
    ~ValidationScope() {
        validating_ = false;
        valueBuffer_ = nullptr;
    }
    ValidationScope(const ValidationScope&) = delete;
    ValidationScope& operator=(const ValidationScope&) = delete;

private:
    bool& validating_;
    const void*& valueBuffer_;
};

}  // namespace

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
    Destroying();
    // A field without a dataset is in no list and has nothing to close.
    if (dataSet_ == nullptr) return;
    // Out of the list first: closing destroys the dataset's default fields, this one among
    // them otherwise.
    TDataSet* dataSet = std::exchange(dataSet_, nullptr);
    dataSet->Fields().Remove(this);
    RunCleanUp([dataSet] { dataSet->Close(); });
}

const TClassInfo& TField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TField>("TField", &TComponent::StaticClassInfo())
            .String("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
            .Integer("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth)
            .Enum<TFieldKind>("FieldKind", "TFieldKind", &TField::FieldKind, &TField::SetFieldKind)
            .String("FieldName", &TField::FieldName, &TField::SetFieldName)
            .Integer("Index", &TField::Index,
                     [](TField& f, std::int32_t i) {
                         // A negative index becomes 0 before the cast, since -1 as an unsigned
                         // size would turn into the largest possible position.
                         f.SetIndex(static_cast<std::size_t>(i < 0 ? 0 : i));
                     })
            .Object<TDataSet>("LookupDataSet", "TDataSet", &TField::LookupDataSet,
                              &TField::SetLookupDataSet)
            .String("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields)
            .String("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField)
            .String("KeyFields", &TField::KeyFields, &TField::SetKeyFields)
            .Boolean("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly)
            .Boolean("Required", &TField::Required, &TField::SetRequired)
            .Boolean("Visible", &TField::Visible, &TField::SetVisible)
            .Event("OnChange", "TFieldNotifyEvent", &TField::OnChange)
            .Event("OnGetText", "TFieldGetTextEvent", &TField::OnGetText)
            .Event("OnSetText", "TFieldSetTextEvent", &TField::OnSetText)
            .Event("OnValidate", "TFieldNotifyEvent", &TField::OnValidate)
            .Build();
    return info;
}

// The checks on both datasets and on the name come before either list is touched, so when one of
// them raises, the field still belongs to its old dataset and is listed there.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        dataSet->Fields().CheckFieldName(fieldName_);
    }
    if (dataSet_ != nullptr) dataSet_->Fields().Remove(this);
    if (dataSet != nullptr) dataSet->Fields().Add(this);
    dataSet_ = dataSet;
}

void TField::SetFieldName(const std::string& name) {
    if (name == fieldName_) return;
    CheckInactive();
    // A change of case only, such as "name" to "Name", skips the duplicate check, because the
    // field itself already holds that name in the list.
    if (dataSet_ != nullptr && !SameText(name, fieldName_)) {
        dataSet_->Fields().CheckFieldName(name);
    }
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == fieldKind_) return;
    CheckInactive();
    fieldKind_ = kind;
}

// Switching off resets the kind only when it is fkCalculated: SetCalculated(false) on a lookup
// field leaves it a lookup field. SetLookup follows the same rule for fkLookup.
void TField::SetCalculated(bool calculated) {
    if (calculated) {
        SetFieldKind(fkCalculated);
    } else if (fieldKind_ == fkCalculated) {
        SetFieldKind(fkData);
    }
}

void TField::SetLookup(bool lookup) {
    if (lookup) {
        SetFieldKind(fkLookup);
    } else if (fieldKind_ == fkLookup) {
        SetFieldKind(fkData);
    }
}

void TField::SetSize(std::size_t size) {
    CheckInactive();
    // Runs before the assignment, so a refused size leaves the old one in place.
    CheckTypeSize(size);
    size_ = size;
}

std::size_t TField::DataSize() const {
    // Only the data type counts here and size_ plays no part; a type whose stored length depends
    // on its size has to override this method.
    return FixedDataSize(dataType_);
}

std::ptrdiff_t TField::Index() const {
    return dataSet_ != nullptr ? dataSet_->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(std::size_t index) {
    // Without a dataset there is no order to change, and the call does nothing.
    if (dataSet_ == nullptr) return;
    dataSet_->Fields().Move(this, index);
    PropertyChanged(true);
}

void TField::SetReadOnly(bool readOnly) {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    PropertyChanged(true);
}

void TField::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    PropertyChanged(true);
}

const std::string& TField::DisplayLabel() const {
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

void TField::SetDisplayLabel(const std::string& label) {
    // A label equal to the field name is stored as empty, so it follows a later rename: with the
    // field name "Qty", setting "Qty" stores nothing, and after a rename to "Count" the label
    // reads "Count".
    const std::string stored = label == fieldName_ ? std::string() : label;
    if (stored == displayLabel_) return;
    displayLabel_ = stored;
    PropertyChanged(true);
}

std::int32_t TField::DisplayWidth() const {
    // Zero or a negative width means that none was set, and the default of the type applies (10
    // unless overridden).
    return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth();
}

void TField::SetDisplayWidth(std::int32_t width) {
    if (width == displayWidth_) return;
    displayWidth_ = width;
    PropertyChanged(true);
}

bool TField::IsIndexField() const {
    return dataSet_ != nullptr && dataSet_->GetIsIndexField(*this);
}

bool TField::CanModify() const {
    // Catches unbound fields (0) as well as calculated and lookup fields (-1).
    if (fieldNo_ <= 0 || dataSet_ == nullptr) return false;
    // In the key state the values are search keys, so neither the field's read-only flag nor the
    // dataset's CanModify is asked.
    if (dataSet_->State() == dsSetKey) return IsIndexField();
    return !readOnly_ && dataSet_->CanModify();
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (dataSet == lookupDataSet_) return;
    CheckInactive();
    // The free notification moves along with the pointer. It is what lets Notification reset
    // lookupDataSet_ when the lookup dataset is destroyed first; without it the pointer would
    // dangle.
    if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
    lookupDataSet_ = dataSet;
    if (lookupDataSet_ != nullptr) FreeNotification(lookupDataSet_);
}

void TField::SetKeyFields(const std::string& names) {
    CheckInactive();
    keyFields_ = names;
}

void TField::SetLookupKeyFields(const std::string& names) {
    CheckInactive();
    lookupKeyFields_ = names;
}

void TField::SetLookupResultField(const std::string& name) {
    CheckInactive();
    lookupResultField_ = name;
}

bool TField::IsNull() const {
    // Inside OnValidate this tells whether the value being validated is null, because GetData
    // looks there first.
    return !GetData(nullptr);
}

std::string TField::AsString() const {
    // AccessError does not return, which is why this accessor and the ones below have no return
    // statement.
    AccessError("String");
}
void TField::SetAsString(const std::string&) {
    AccessError("String");
}
std::int32_t TField::AsInteger() const {
    AccessError("Integer");
}
void TField::SetAsInteger(std::int32_t) {
    AccessError("Integer");
}
double TField::AsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloat(double) {
    AccessError("Float");
}
std::int64_t TField::AsCurrency() const {
    // A subclass that overrides only AsFloat gets currency as well: 12.5 becomes 125000.
    return FloatToCurr(AsFloat());
}
void TField::SetAsCurrency(std::int64_t value) {
    SetAsFloat(CurrToFloat(value));
}
bool TField::AsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}
TDateTime TField::AsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
    AccessError("DateTime");
}
Variant TField::AsVariant() const {
    AccessError("Variant");
}
void TField::SetVarValue(const Variant&) {
    AccessError("Variant");
}

void TField::SetAsVariant(const Variant& value) {
    // Null and Empty both clear the field, so SetVarValue is called only with a value that holds
    // something.
    if (VarIsNull(value) || VarIsEmpty(value)) {
        Clear();
    } else {
        SetVarValue(value);
    }
}

Variant TField::OldValue() const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return dataSet_->GetStateFieldValue(dsOldValue, *this);
}

Variant TField::NewValue() const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return dataSet_->GetStateFieldValue(dsNewValue, *this);
}

void TField::SetNewValue(const Variant& value) {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    dataSet_->SetStateFieldValue(dsNewValue, *this, value);
}

Variant TField::CurValue() const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return dataSet_->GetStateFieldValue(dsCurValue, *this);
}

std::string TField::Text() const {
    std::string text;
    // An assigned handler replaces GetText entirely and starts with an empty text, not with the
    // default one. Its last argument is false for the text to edit and true in DisplayText. The
    // cast is needed because the event takes a non-const sender.
    if (OnGetText) {
        OnGetText(const_cast<TField*>(this), text, false);
    } else {
        GetText(text, false);
    }
    return text;
}

void TField::SetText(const std::string& text) {
    if (OnSetText) {
        OnSetText(this, text);
    } else {
        SetAsString(text);
    }
}

std::string TField::DisplayText() const {
    std::string text;
    if (OnGetText) {
        OnGetText(const_cast<TField*>(this), text, true);
    } else {
        GetText(text, true);
    }
    return text;
}

// Edit and display text are the same by default. A subclass whose AsString calls GetText, as
// TDateTimeField's does, must override GetText too, or the two would call each other without end.
void TField::GetText(std::string& text, bool) const {
    text = AsString();
}

void TField::Clear() {
    SetData(nullptr);
}

void TField::FocusControl() {
    // A closed dataset gets no focus request.
    if (dataSet_ != nullptr && dataSet_->Active()) {
        dataSet_->DataEvent(deFocusControl, {this, 0});
    }
}

bool TField::GetData(void* buffer, bool nativeFormat) const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // Comes before any access to the record, so a handler sees the new value and not the one still
    // stored.
    if (validating_) {
        // With validating_ set, a null pointer means that the new value is null, not that there is
        // none; this is why the flag is kept apart from the pointer.
        if (valueBuffer_ == nullptr) return false;
        if (buffer != nullptr) {
            // Types whose two formats are the same are copied even when the converted format is
            // asked for. The copy takes DataSize() bytes, so the caller's buffer must have room
            // for that many. The other types, such as a date stored as a day number, go through
            // DataConvert.
            if (nativeFormat || !TDataSet::IsConvertedType(dataType_)) {
                std::memcpy(buffer, valueBuffer_, DataSize());
            } else {
                dataSet_->DataConvert(*this, valueBuffer_, buffer, false);
            }
        }
        // Also reached with a null buffer, where the caller only wants to know that the value is
        // not null.
        return true;
    }
    return nativeFormat ? dataSet_->GetFieldData(*this, buffer)
                        : dataSet_->GetFieldDataConverted(*this, buffer);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
    if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    if (nativeFormat) {
        dataSet_->SetFieldData(*this, buffer);
    } else {
        dataSet_->SetFieldDataConverted(*this, buffer);
    }
}

void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    // The scope is opened only around the handler; an exception thrown there passes on to the
    // caller after the scope has reset the field.
    ValidationScope scope(validating_, valueBuffer_, buffer);
    OnValidate(this);
}

void TField::CheckTypeSize(std::size_t size) const {
    // Size 0 passes for every type, any other size only for BLOBs. Types with a size of their own
    // override this check.
    if (size != 0 && !IsBlob()) DatabaseError(SInvalidFieldSize);
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
    DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), min, max});
}

void TField::PropertyChanged(bool layoutAffected) {
    if (dataSet_ != nullptr && dataSet_->Active()) {
        // True reports a change to the columns themselves, false one that only alters what they
        // show. A closed dataset is told nothing.
        dataSet_->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange);
    }
}

void TField::CheckInactive() const {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
}

void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Other components can be reported here as well, so the pointer is reset only when the one
    // removed is the lookup dataset.
    if (operation == TOperation::opRemove && component == lookupDataSet_) {
        lookupDataSet_ = nullptr;
    }
}

void TField::Bind(std::int32_t fieldNo, std::size_t offset) {
    fieldNo_ = fieldNo;
    offset_ = offset;
}

void TField::CheckLookupInfo() const {
    if (lookupDataSet_ == nullptr || keyFields_.empty() || lookupKeyFields_.empty() ||
        lookupResultField_.empty()) {
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()});
    }
    // The collected fields are not used afterwards; the calls are made for the name lookups
    // themselves.
    std::vector<TField*> keys;
    dataSet_->GetFieldList(keys, keyFields_);
    // The names on the lookup side are looked up only while that dataset is active; for a closed
    // one, the test above that they are not empty is all that is done.
    if (lookupDataSet_->Active()) {
        lookupDataSet_->GetFieldList(keys, lookupKeyFields_);
        lookupDataSet_->FieldByName(lookupResultField_);
    }
}

void TField::CalcLookupValue() {
    // With no lookup dataset, or a closed one, the field keeps its present value and is not
    // cleared.
    if (lookupDataSet_ == nullptr || !lookupDataSet_->Active()) return;
    // The values of KeyFields in this dataset are matched against LookupKeyFields in the other
    // one. The result goes through SetAsVariant, so a Null result clears the field.
    SetAsVariant(lookupDataSet_->Lookup(lookupKeyFields_, dataSet_->FieldValues(keyFields_),
                                        lookupResultField_));
}

}  // namespace koralind::platform::db
