#pragma once

// The definitions a restructure works from: what the platform's field and index definition lists
// hold, plus what only a stored table knows (default, minimum and maximum values, description,
// character case, index compression).
//
// A list belongs to its table, which fills it from the table's structure (Update). It starts
// out of date; creating, deleting or moving a definition marks it out of date again, so that a
// later Update discards the edits and reloads the table's structure. Changing a definition's
// properties leaves the list as it is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/index_format.h"
#include "platform/db/db_types.h"
#include "platform/db/field_type.h"
#include "platform/object.h"

namespace koralind::sql {

class TOSTRELTable;
class TRestructureFieldDefs;
class TRestructureIndexDefs;

// The character case a string field's values take when written, as the descriptor stores it.
enum TFieldCharCase : std::uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

using engine::TIndexCompression;

// Everything one restructure field definition is made of.
struct TRestructureFieldValues {
    std::string Name;
    platform::db::TFieldType DataType = platform::db::ftUnknown;
    std::uint16_t Size = 0;
    bool Required = false;
    std::string DefaultValue;
    std::string MinValue;
    std::string MaxValue;
    std::string Description;
    TFieldCharCase CharCase = fcNoChange;
    // The existing field whose values the definition takes over (the engine matches by it); a
    // new field takes a number no field of the table has.
    std::int32_t FieldNo = 0;
};

class TRestructureFieldDef : public platform::TObject {
public:
    // "Invalid field size" unless the size suits the type: ftString, ftBytes and ftVarBytes 1 to
    // 250, ftBCD 0 to 8, every other type 0. "Field '%s' is of an unknown type" for a type no
    // table can store. The name is not checked.
    explicit TRestructureFieldDef(const TRestructureFieldValues& values);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Written without any check.
    const std::string& Name() const { return values_.Name; }
    void SetName(const std::string& value) { values_.Name = value; }
    platform::db::TFieldType DataType() const { return values_.DataType; }
    void SetDataType(platform::db::TFieldType value) { values_.DataType = value; }
    std::uint16_t Size() const { return values_.Size; }
    void SetSize(std::uint16_t value) { values_.Size = value; }
    bool Required() const { return values_.Required; }
    void SetRequired(bool value) { values_.Required = value; }
    const std::string& DefaultValue() const { return values_.DefaultValue; }
    void SetDefaultValue(const std::string& value) { values_.DefaultValue = value; }
    const std::string& MinValue() const { return values_.MinValue; }
    void SetMinValue(const std::string& value) { values_.MinValue = value; }
    const std::string& MaxValue() const { return values_.MaxValue; }
    void SetMaxValue(const std::string& value) { values_.MaxValue = value; }
    const std::string& Description() const { return values_.Description; }
    void SetDescription(const std::string& value) { values_.Description = value; }
    TFieldCharCase CharCase() const { return values_.CharCase; }
    void SetCharCase(TFieldCharCase value) { values_.CharCase = value; }
    std::int32_t FieldNo() const { return values_.FieldNo; }
    void SetFieldNo(std::int32_t value) { values_.FieldNo = value; }

    const TRestructureFieldValues& Values() const { return values_; }

private:
    TRestructureFieldValues values_;
};

class TRestructureFieldDefs : public platform::TObject {
public:
    // table may be null: such a list has nothing to load.
    explicit TRestructureFieldDefs(TOSTRELTable* table) : table_(table) {}
    TRestructureFieldDefs(const TRestructureFieldDefs&) = delete;
    TRestructureFieldDefs& operator=(const TRestructureFieldDefs&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TOSTRELTable* Table() const { return table_; }
    std::size_t Count() const { return items_.size(); }
    // "Field index out of range" beyond the list.
    TRestructureFieldDef& Items(std::size_t position) const;
    TRestructureFieldDef& operator[](std::size_t position) const { return Items(position); }

    // "Field name missing" for an empty name, "Duplicate field name '%s'" for a name the list
    // has (any case), then the definition's own checks.
    TRestructureFieldDef& Add(const TRestructureFieldValues& values);
    // As Add, placed at position (the end when position is the count).
    TRestructureFieldDef& Insert(std::size_t position, const TRestructureFieldValues& values);
    // Appends (or places) a definition made without the name checks.
    TRestructureFieldDef& Adopt(std::unique_ptr<TRestructureFieldDef> def, bool insert,
                                std::size_t position);
    void Delete(std::size_t position);
    void Move(std::size_t from, std::size_t to);
    // The other list's definitions added one by one with Add, so its checks apply.
    void Assign(const TRestructureFieldDefs& other);
    void Clear();
    // "Field '%s' not found" when no definition has the name.
    TRestructureFieldDef& Find(std::string_view name) const;
    // Without regard to case; -1 when none.
    std::ptrdiff_t IndexOf(std::string_view name) const;
    // Loads the table's fields when the list is out of date.
    void Update();

    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }

private:
    void CheckPosition(std::size_t position, std::size_t limit) const;

    TOSTRELTable* table_;
    std::vector<std::unique_ptr<TRestructureFieldDef>> items_;
    bool updated_ = false;
};

class TRestructureIndexDef : public platform::TObject {
public:
    TRestructureIndexDef(std::string name, std::string fields, platform::db::TIndexOptions options,
                         TIndexCompression compression);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    // Field names separated by ";".
    const std::string& Fields() const { return fields_; }
    void SetFields(const std::string& value) { fields_ = value; }
    platform::db::TIndexOptions Options() const { return options_; }
    void SetOptions(platform::db::TIndexOptions value) { options_ = value; }
    TIndexCompression Compression() const { return compression_; }
    void SetCompression(TIndexCompression value) { compression_ = value; }

private:
    std::string name_;
    std::string fields_;
    platform::db::TIndexOptions options_;
    TIndexCompression compression_;
};

class TRestructureIndexDefs : public platform::TObject {
public:
    explicit TRestructureIndexDefs(TOSTRELTable* table) : table_(table) {}
    TRestructureIndexDefs(const TRestructureIndexDefs&) = delete;
    TRestructureIndexDefs& operator=(const TRestructureIndexDefs&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TOSTRELTable* Table() const { return table_; }
    std::size_t Count() const { return items_.size(); }
    TRestructureIndexDef& Items(std::size_t position) const;
    TRestructureIndexDef& operator[](std::size_t position) const { return Items(position); }

    // "Duplicate index name '%s'" for a name the list has (any case).
    TRestructureIndexDef& Add(const std::string& name, const std::string& fields,
                              platform::db::TIndexOptions options, TIndexCompression compression);
    // Appends a definition made without the name check.
    TRestructureIndexDef& Adopt(std::unique_ptr<TRestructureIndexDef> def);
    void Delete(std::size_t position);
    // Puts the definition at from in front, the others keeping their order.
    void MoveToFront(std::size_t from);
    void Assign(const TRestructureIndexDefs& other);
    void Clear();
    std::ptrdiff_t IndexOf(std::string_view name) const;
    // After Update: the first definition (neither descending nor an expression) whose fields
    // are exactly these names, else the first whose fields begin with them; "No index for
    // fields '%s'" when none.
    TRestructureIndexDef& FindIndexForFields(std::string_view fields);
    // Loads the table's indexes when the list is out of date; the field names come from the
    // restructure field definitions, which must be up to date and unedited.
    void Update();

    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }

private:
    TOSTRELTable* table_;
    std::vector<std::unique_ptr<TRestructureIndexDef>> items_;
    bool updated_ = false;
};

}  // namespace koralind::sql
