#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/db/field_type.h"
#include "platform/persistent.h"
#include "platform/variant.h"

namespace koralind::platform {
class TStream;
}
namespace koralind::platform::db {
class TField;
}

namespace koralind::sql {

class TOSTRELParams;

// Stored and copied with a parameter; plays no part in running a statement.
enum TOSTRELParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A string parameter of more bytes than this is a BLOB (a memo when it binds): the engine's
// one-byte field size cannot describe it.
inline constexpr std::size_t kMaxStringParamSize = 250;

// One value of a query's ":name" markers. Writers through the As... properties, Value and Text
// mark the value given (Bound, not null); unbound parameters take their values from the query's
// master dataset. A parameter created with an owner list belongs to it.
class TOSTRELParam : public platform::TPersistent {
public:
    explicit TOSTRELParam(TOSTRELParams* owner, TOSTRELParamType paramType = ptUnknown);
    ~TOSTRELParam() override;
    TOSTRELParam(const TOSTRELParam&) = delete;
    TOSTRELParam& operator=(const TOSTRELParam&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TOSTRELParams* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TOSTRELParamType ParamType() const { return paramType_; }
    void SetParamType(TOSTRELParamType type) { paramType_ = type; }
    bool Bound() const { return bound_; }
    void SetBound(bool bound) { bound_ = bound; }
    bool IsNull() const { return isNull_; }
    platform::db::TFieldType DataType() const { return dataType_; }
    // The value becomes the integer 0; Bound and IsNull stay.
    void SetDataType(platform::db::TFieldType type);

    platform::Variant Value() const { return value_; }
    // The data type follows the Variant's type (a text of more than 250 bytes: ftBlob).
    void SetValue(const platform::Variant& value);
    std::string Text() const { return AsString(); }
    // Converted to the data type (ftString when there is none yet).
    void SetText(const std::string& text);

    std::string AsString() const;
    void SetAsString(const std::string& value);
    std::string AsMemo() const;
    void SetAsMemo(const std::string& value);
    std::string AsBlob() const { return AsString(); }
    void SetAsBlob(const std::string& bytes);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value);
    std::int32_t AsSmallInt() const { return AsInteger(); }
    void SetAsSmallInt(std::int32_t value);
    std::int32_t AsWord() const { return AsInteger(); }
    void SetAsWord(std::int32_t value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value);
    // Scaled by 10,000.
    std::int64_t AsBCD() const;
    void SetAsBCD(std::int64_t currency);
    platform::TDateTime AsDateTime() const;
    void SetAsDateTime(platform::TDateTime value);
    platform::TDateTime AsDate() const { return AsDateTime(); }
    void SetAsDate(platform::TDateTime value);
    platform::TDateTime AsTime() const { return AsDateTime(); }
    void SetAsTime(platform::TDateTime value);

    // Null with the integer 0 as value; Bound stays.
    void Clear();
    // The field's type (a memo above 255 bytes: ftString), value and name; Bound.
    void AssignField(const platform::db::TField& field);
    // The field's type with value (Null clears); the name stays.
    void AssignFieldValue(const platform::db::TField& field, const platform::Variant& value);
    // Loads the stream's bytes from its position as a value of blobType.
    void LoadFromStream(platform::TStream& stream, platform::db::TFieldType blobType);
    void LoadFromFile(const std::string& fileName, platform::db::TFieldType blobType);
    void SetBlobData(std::span<const std::uint8_t> bytes);

    // The value in the engine's stored form for the data type. ftUnknown raises "Field '%s' is
    // of unknown type", ftBytes, ftVarBytes and the types after ftTypedBinary "Field '%s' is of
    // an unsupported type".
    std::size_t GetDataSize() const;
    std::vector<std::uint8_t> GetData() const;
    // The inverse of GetData, reading no further than the bytes given.
    void SetData(std::span<const std::uint8_t> bytes);

    void Assign(const platform::TPersistent& source) override;

protected:
    void AssignTo(platform::TPersistent& destination) const override;

private:
    friend class TOSTRELParams;

    void MarkGiven();
    void Store(platform::db::TFieldType type, platform::Variant value);
    void CheckSupported() const;

    TOSTRELParams* owner_ = nullptr;
    platform::Variant value_{std::int32_t{0}};
    std::string name_;
    platform::db::TFieldType dataType_ = platform::db::ftUnknown;
    bool isNull_ = false;
    bool bound_ = false;
    TOSTRELParamType paramType_ = ptUnknown;
};

// A query's parameters in the order of their markers in the SQL text; owns them. Items answers
// every entry of one name with the first parameter of that name, so all markers of a name take
// one value.
class TOSTRELParams : public platform::TPersistent {
public:
    TOSTRELParams() = default;
    ~TOSTRELParams() override;
    TOSTRELParams(const TOSTRELParams&) = delete;
    TOSTRELParams& operator=(const TOSTRELParams&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Count() const { return list_.size(); }
    // The first parameter named as entry index is; "List index out of bounds (%d)" outside.
    TOSTRELParam& Items(std::size_t index) const;
    // The entry itself, whatever its name.
    TOSTRELParam& Entry(std::size_t index) const;
    // Ignoring case; "Parameter '%s' not found".
    TOSTRELParam& ParamByName(std::string_view name) const;
    TOSTRELParam* FindParam(std::string_view name) const;
    TOSTRELParam& CreateParam(platform::db::TFieldType type, const std::string& name,
                              TOSTRELParamType paramType);
    void AddParam(TOSTRELParam* param);
    void RemoveParam(TOSTRELParam* param);
    void Clear();
    // Each entry takes the first entry of other with exactly the same name.
    void AssignValues(const TOSTRELParams& other);
    bool IsEqual(const TOSTRELParams& other) const;
    // The parameters named in names, separated by ";".
    void GetParamList(std::vector<TOSTRELParam*>& list, std::string_view names) const;
    // One name: its value; several (";"): a Variant array of their values.
    platform::Variant ParamValues(std::string_view names) const;
    void SetParamValues(std::string_view names, const platform::Variant& values);

    // The stored "Data" form (params_data.cpp). Writing refuses a value above 2048 bytes;
    // reading replaces the list and refuses a version above 2.
    void WriteData(platform::TStream& stream) const;
    void ReadData(platform::TStream& stream);

    void Assign(const platform::TPersistent& source) override;

protected:
    void AssignTo(platform::TPersistent& destination) const override;

private:
    std::vector<TOSTRELParam*> list_;
};

}  // namespace koralind::sql
