#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/date_time.h"
#include "platform/db/db_types.h"
#include "platform/db/field_type.h"
#include "platform/variant.h"

namespace koralind::platform::db {

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

// One column of a dataset as the program sees it. A field reads and writes its value in the
// record buffer that the dataset's state selects (GetData, SetData); the typed subclasses turn
// the stored bytes into strings, numbers, dates and Variants.
//
// Stored forms (the native format, DataSize bytes): strings Size + 1 bytes of UTF-8 ending in
// a NUL; Smallint, Word and Boolean 16 bits (Boolean: non-zero is true); Integer and AutoInc 32
// bits; Float and Currency a double; BCD the dataset's own 8-byte form (a currency value, ×
// 10,000, unless the dataset says otherwise); Date a 32-bit day number (0001-01-01 is day 1);
// Time 32-bit milliseconds since midnight; DateTime a double of milliseconds (day number ×
// 86,400,000 + time); Bytes Size bytes; VarBytes a 16-bit little-endian length and Size bytes.
// The converted format that the typed accessors use holds dates as TDateTime and BCD values as
// currency; the dataset converts (DataConvert).
//
// Fields are components: default fields belong to their dataset, persistent fields to the form
// that created them; either way the dataset lists them (Fields) and frees them with itself.
class TField : public TComponent {
public:
    explicit TField(TComponent* owner);
    ~TField() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Structure; the setters need the dataset closed.
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    void SetCalculated(bool calculated);
    bool Lookup() const { return fieldKind_ == fkLookup; }
    void SetLookup(bool lookup);
    // The field's number in the record, 1 upwards; -1 for calculated and lookup fields, 0 while
    // unbound.
    std::int32_t FieldNo() const { return fieldNo_; }
    // Characters of a string, bytes of a binary value, decimals of a BCD value; 0 for the types
    // of fixed size. "Invalid field size" for a size the type does not allow.
    std::size_t Size() const { return size_; }
    void SetSize(std::size_t size);
    // Bytes of the stored form (see above).
    virtual std::size_t DataSize() const;
    // Position of a calculated or lookup field in the record's calculated-field area.
    std::size_t Offset() const { return offset_; }
    // Position in the dataset's field list; -1 without dataset.
    std::ptrdiff_t Index() const;
    void SetIndex(std::size_t index);
    virtual bool IsBlob() const { return false; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // DisplayLabel defaults to the field name; DisplayName is the label when set, else the name.
    const std::string& DisplayLabel() const;
    void SetDisplayLabel(const std::string& label);
    const std::string& DisplayName() const { return DisplayLabel(); }
    std::int32_t DisplayWidth() const;
    void SetDisplayWidth(std::int32_t width);
    bool IsIndexField() const;
    // A data field that is not read-only on a dataset that allows writing; in the key state,
    // whether it is a field of the current index.
    bool CanModify() const;

    // Lookup fields: the value of LookupResultField in the record of LookupDataSet whose
    // LookupKeyFields equal this dataset's KeyFields (names separated by ";").
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* dataSet);
    const std::string& KeyFields() const { return keyFields_; }
    void SetKeyFields(const std::string& names);
    const std::string& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const std::string& names);
    const std::string& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const std::string& name);

    // Values. A type that has no such form raises "Cannot access field '%s' as type %s".
    virtual bool IsNull() const;
    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& value);
    virtual std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    // The amount × 10,000.
    virtual std::int64_t AsCurrency() const;
    virtual void SetAsCurrency(std::int64_t value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    // Null for a null value.
    virtual Variant AsVariant() const;
    // Null clears the field.
    void SetAsVariant(const Variant& value);
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // The value as stored in the table (dsOldValue), as being written (dsNewValue), as another
    // user left it (dsCurValue).
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& value);
    Variant CurValue() const;
    // The text to edit and the text to show, through OnGetText when assigned; SetText goes
    // through OnSetText when assigned, else AsString.
    std::string Text() const;
    void SetText(const std::string& text);
    std::string DisplayText() const;
    virtual void Clear();
    // Asks the data-aware control of this field to take the input focus.
    void FocusControl();

    // The stored or converted form of the value in the record the dataset's state selects;
    // false when null. A null buffer only tests for null; SetData(nullptr) clears.
    bool GetData(void* buffer, bool nativeFormat = true) const;
    void SetData(const void* buffer, bool nativeFormat = true);
    // Runs OnValidate for a value about to be stored (native form, null for null); reading the
    // field inside the handler gives that value.
    void Validate(const void* buffer);
    // Forgets per-record state the field keeps after a post or cancel (open BLOBs).
    virtual void FreeBuffers() {}

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    void SetDataType(TFieldType type) { dataType_ = type; }
    // Raises "Invalid field size" for a size this type does not allow.
    virtual void CheckTypeSize(std::size_t size) const;
    virtual void GetText(std::string& text, bool displayText) const;
    virtual void SetVarValue(const Variant& value);
    virtual std::int32_t DefaultDisplayWidth() const { return 10; }
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                                 const std::string& max) const;
    // Tells an open dataset that the field's display changed.
    void PropertyChanged(bool layoutAffected);
    void CheckInactive() const;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TFields;

    // Binding to the dataset's record, done by the dataset at open.
    void Bind(std::int32_t fieldNo, std::size_t offset);
    void CheckLookupInfo() const;
    void CalcLookupValue();

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    TFieldType dataType_ = ftUnknown;
    TFieldKind fieldKind_ = fkData;
    std::int32_t fieldNo_ = 0;
    std::size_t size_ = 0;
    std::size_t offset_ = 0;
    std::int32_t displayWidth_ = 0;
    bool readOnly_ = false;
    bool required_ = false;
    bool visible_ = true;
    TDataSet* lookupDataSet_ = nullptr;
    std::string keyFields_;
    std::string lookupKeyFields_;
    std::string lookupResultField_;
    // While OnValidate runs: the value being validated.
    bool validating_ = false;
    const void* valueBuffer_ = nullptr;
};

}  // namespace koralind::platform::db
