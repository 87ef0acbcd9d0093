#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/def_list.h"
#include "platform/db/field_type.h"
#include "platform/persistent.h"

namespace koralind::platform {
class TComponent;
}

namespace koralind::platform::db {

class TDataSet;
class TField;
class TFieldDefs;

// The definition of one column of a dataset: what the dataset offers, from which its default
// fields are made and against which persistent fields are checked.
class TFieldDef : public TPersistent {
public:
    explicit TFieldDef(TFieldDefs* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type);
    // Characters, bytes or decimals, as TField::Size.
    std::size_t Size() const { return size_; }
    void SetSize(std::size_t size);
    // Digits of a BCD value.
    std::int32_t Precision() const { return precision_; }
    void SetPrecision(std::int32_t precision);
    bool Required() const { return attributes_.Contains(faRequired); }
    void SetRequired(bool required);
    TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(TFieldAttributes attributes);
    // 1 upwards; a new definition takes its position + 1.
    std::int32_t FieldNo() const { return fieldNo_; }
    void SetFieldNo(std::int32_t fieldNo);
    bool InternalCalcField() const { return internalCalcField_; }
    void SetInternalCalcField(bool value);
    std::ptrdiff_t Index() const;

    // A field of the platform's class for DataType with this name, size and required flag,
    // owned by owner and added to the definitions' dataset. "Field '%s' is of an unknown type"
    // for a type without a field class.
    TField* CreateField(TComponent* owner) const;

    void Assign(const TPersistent& source) override;

private:
    friend class TFieldDefs;
    void Changed();

    TFieldDefs* owner_;
    std::string name_;
    TFieldType dataType_ = ftUnknown;
    std::size_t size_ = 0;
    std::int32_t precision_ = 0;
    TFieldAttributes attributes_;
    std::int32_t fieldNo_ = 0;
    bool internalCalcField_ = false;
};

// The field definitions of a dataset. Changes made between BeginUpdate and EndUpdate (as a
// dataset makes them when it reads its definitions) are not reported; any other change tells
// the dataset (DefChanged), which marks them as edited.
class TFieldDefs : public TDefList<TFieldDef, TFieldDefs> {
public:
    explicit TFieldDefs(TDataSet* dataSet) : TDefList(dataSet) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Raises "Field name missing" for an empty name and "Duplicate field name '%s'" for a name
    // the list has (compared without regard to case).
    TFieldDef& Add(const std::string& name, TFieldType type, std::size_t size = 0,
                   bool required = false);
    // A new unnamed definition at the end.
    TFieldDef& AddFieldDef();
    using TDefList::IndexOf;
    // Raises "Field '%s' not found".
    TFieldDef& Find(std::string_view name) const;

    // Brings the definitions up to date from the dataset when they are out of date.
    void Update();

    void Assign(const TPersistent& source) override;

private:
    friend class TFieldDef;
    std::ptrdiff_t IndexOf(const TFieldDef* def) const;
};

}  // namespace koralind::platform::db
