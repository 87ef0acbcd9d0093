/*
 * Holds a dataset's column definitions and makes fields from them. Each definition reports an edit
 * to its list through Changed, and the list can hold these reports back between BeginUpdate and
 * EndUpdate. Update fills the list from the dataset when it is out of date, and CreateField turns
 * one definition into a field of that dataset. A definition may also stand without a list; it then
 * has no index, reports nothing and makes fields that join no dataset.
 */
#include "platform/db/field_defs.h"

#include <algorithm>
#include <utility>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/db/blob_fields.h"
#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/field_classes.h"
#include "platform/db/float_fields.h"
#include "platform/text_compare.h"

namespace koralind::platform::db {

TFieldDef::TFieldDef(TFieldDefs* owner) : owner_(owner) {}

const TClassInfo& TFieldDef::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TFieldDef>("TFieldDef", &TPersistent::StaticClassInfo())
            .String("Name", &TFieldDef::Name, &TFieldDef::SetName)
            .Set<TFieldAttributes>("Attributes", "TFieldAttributes", &TFieldDef::Attributes,
                                   &TFieldDef::SetAttributes)
            .Enum<TFieldType>("DataType", "TFieldType", &TFieldDef::DataType,
                              &TFieldDef::SetDataType)
            .Integer("Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision)
            .Integer(
                "Size", [](const TFieldDef& d) { return static_cast<std::int32_t>(d.Size()); },
                [](TFieldDef& d, std::int32_t size) {
                    // The property is signed but the stored size is not, so -1 would turn into a
                    // huge size if it were cast unchecked.
                    if (size < 0) DatabaseError(SInvalidFieldSize);
                    d.SetSize(static_cast<std::size_t>(size));
                })
            .Boolean("Required", &TFieldDef::Required, &TFieldDef::SetRequired)
            .Build();
    return info;
}

void TFieldDef::SetName(const std::string& name) {
    if (name == name_) return;
    // The list is searched only when the name differs by more than case. Changing "id" to "ID"
    // would otherwise find this very definition and be refused as a duplicate.
    if (owner_ != nullptr && !SameText(name, name_) && owner_->IndexOf(name) >= 0) {
        DatabaseErrorFmt(SDuplicateFieldName, {name}, owner_->DataSet());
    }
    name_ = name;
    Changed();
}

void TFieldDef::SetDataType(TFieldType type) {
    dataType_ = type;
    Changed();
}

void TFieldDef::SetSize(std::size_t size) {
    size_ = size;
    Changed();
}

void TFieldDef::SetPrecision(std::int32_t precision) {
    precision_ = precision;
    Changed();
}

void TFieldDef::SetRequired(bool required) {
    // Required has no variable of its own: it is the faRequired member of the attributes, so a
    // later SetAttributes replaces it as well.
    if (required) {
        attributes_.Include(faRequired);
    } else {
        attributes_.Exclude(faRequired);
    }
    Changed();
}

void TFieldDef::SetAttributes(TFieldAttributes attributes) {
    attributes_ = attributes;
    Changed();
}

void TFieldDef::SetFieldNo(std::int32_t fieldNo) {
    fieldNo_ = fieldNo;
    Changed();
}

void TFieldDef::SetInternalCalcField(bool value) {
    internalCalcField_ = value;
    Changed();
}

std::ptrdiff_t TFieldDef::Index() const {
    return owner_ != nullptr ? owner_->IndexOf(this) : -1;
}

TField* TFieldDef::CreateField(TComponent* owner) const {
    TField* field = CreateFieldOfType(dataType_, owner);
    // Raised before the try block, as there is no object to free yet.
    if (field == nullptr) DatabaseErrorFmt(SUnknownFieldType, {name_});
    try {
        if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->SetBlobType(dataType_);
        // Other types keep the size their class chose, whatever size_ holds.
        if (FieldTypeHasSize(dataType_)) field->SetSize(size_);
        if (auto* bcd = dynamic_cast<TBCDField*>(field)) bcd->SetPrecision(precision_);
        field->SetFieldName(name_);
        field->SetRequired(Required());
        if (attributes_.Contains(faReadonly)) field->SetReadOnly(true);
        if (internalCalcField_) field->SetFieldKind(fkInternalCalc);
        // The dataset comes last, so the field joins it with its name, size, flags and kind
        // already set.
        if (owner_ != nullptr) field->SetDataSet(owner_->DataSet());
    } catch (...) {
        // When a setter raises, the caller never receives the pointer, so the half-prepared field
        // is freed here before the error goes on.
        delete field;
        throw;
    }
    return field;
}

// Copies the members directly instead of through the setters, so the list hears of one change
// rather than one for each property, and the name is not compared with the others in the list. The
// owner stays as it was, while the field number is taken from the source.
void TFieldDef::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TFieldDef*>(&source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    name_ = other->name_;
    dataType_ = other->dataType_;
    size_ = other->size_;
    precision_ = other->precision_;
    attributes_ = other->attributes_;
    fieldNo_ = other->fieldNo_;
    internalCalcField_ = other->internalCalcField_;
    Changed();
}

void TFieldDef::Changed() {
    if (owner_ != nullptr) owner_->Changed();
}

const TClassInfo& TFieldDefs::StaticClassInfo() {
    static const TClassInfo info("TFieldDefs", &TPersistent::StaticClassInfo(), {});
    return info;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, std::size_t size,
                           bool required) {
    // Both checks come before the append, so a refused name leaves the list as it was.
    if (name.empty()) DatabaseError(SFieldNameMissing, dataSet_);
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, dataSet_);
    // AddFieldDef and the four setters would each report a change. They are kept quiet here, and
    // the single Changed after EndUpdate reports the finished definition.
    BeginUpdate();
    TFieldDef& def = AddFieldDef();
    def.SetName(name);
    def.SetDataType(type);
    def.SetSize(size);
    def.SetRequired(required);
    EndUpdate();
    Changed();
    return def;
}

TFieldDef& TFieldDefs::AddFieldDef() {
    TFieldDef& def = AppendDef();
    // The new entry is already counted, so the first definition gets 1 and the third gets 3. The
    // member is set directly to avoid a second report.
    def.fieldNo_ = static_cast<std::int32_t>(items_.size());
    Changed();
    return def;
}

// Compares addresses, not names, so it finds a definition that has no name yet.
std::ptrdiff_t TFieldDefs::IndexOf(const TFieldDef* def) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == def) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

TFieldDef& TFieldDefs::Find(std::string_view name) const {
    return FindNamed(name, SFieldNotFound);
}

void TFieldDefs::Update() {
    if (Updated() || dataSet_ == nullptr) return;
    dataSet_->InitFieldDefs();
    // Marked only after InitFieldDefs has returned. If that raises, the list still counts as out
    // of date and the next Update tries again.
    SetUpdated(true);
}

void TFieldDefs::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TFieldDefs*>(&source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // New entries come from AddFieldDef, so they belong to this list and have a number before
    // anything is copied into them.
    AssignDefs(*other, [this]() -> TFieldDef& { return AddFieldDef(); });
}

}  // namespace koralind::platform::db
