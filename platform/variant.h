#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace koralind::platform {

// Variant type codes, as OLE Automation numbers them. A code is a base type in the low 12 bits,
// optionally with the array flag (an array of that element type) or the by-reference flag.
using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;  // 16-bit signed
inline constexpr TVarType varInteger = 0x0003;   // 32-bit signed
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;  // 64-bit integer, value × 10,000
inline constexpr TVarType varDate = 0x0007;      // days since 1899-12-30 (TDateTime)
inline constexpr TVarType varOleStr = 0x0008;    // the automation string; UTF-8 here
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;    // a status code, as a missing argument carries
inline constexpr TVarType varBoolean = 0x000B;  // 16-bit: True is -1, False 0
inline constexpr TVarType varVariant = 0x000C;  // only as element type or with varByRef
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varByte = 0x0011;    // 8-bit unsigned
inline constexpr TVarType varString = 0x0100;  // the native 8-bit string; UTF-8 here
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// The status code an automation caller passes for an argument it leaves out.
inline constexpr std::int32_t kDispParamNotFound = static_cast<std::int32_t>(0x80020004u);

// What went wrong in a variant conversion or operation; a script language maps it to its own
// error numbers (VBScript's "Type mismatch", "Overflow", "Division by zero", ...).
enum class VariantErrorKind {
    TypeMismatch,      // "Could not convert variant of type (%s) into type (%s)"
    ConvertOverflow,   // "Overflow while converting variant of type (%s) into type (%s)"
    InvalidOperation,  // "Invalid variant operation"
    Overflow,          // "Variant overflow"
    DivisionByZero,    // "Division by zero"
    NotArray,          // "Variant is not an array"
    ArrayBounds,       // "Variant array index out of bounds"
    ArrayCreate,       // "Error creating variant array"
    BadType,           // "Invalid variant type"
};

class EVariantError : public std::runtime_error {
public:
    EVariantError(VariantErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}

    VariantErrorKind Kind() const { return kind_; }

private:
    VariantErrorKind kind_;
};

// Raise the errors with their fixed texts; the conversion errors name both types with
// VarTypeAsText.
[[noreturn]] void RaiseVariantError(VariantErrorKind kind);
[[noreturn]] void RaiseVarCastError(TVarType from, TVarType to);
[[noreturn]] void RaiseVarOverflowError(TVarType from, TVarType to);

// A type's name as error messages print it: "Empty", "Null", "Smallint", "Integer", "Single",
// "Double", "Currency", "Date", "OleStr", "Dispatch", "Error", "Boolean", "Variant", "Unknown",
// "Byte", "String"; an array "Array of " and its element type's name ("Array of Variant"); a
// reference "ByRef " and the referred type's name; any other code "$" and four hex digits.
std::string VarTypeAsText(TVarType type);

class Variant;
class VariantArray;

// The object behind a Dispatch or Unknown Variant. Values share it (std::shared_ptr); the script
// bridge derives its dispatch interfaces from this class. An object may have a default value (as
// an automation object's member 0), which conversions and operations read in place of the object.
class VariantObject {
public:
    virtual ~VariantObject() = default;
    // False when the object has no default value.
    virtual bool GetDefaultValue(Variant& value);
};

using VariantObjectRef = std::shared_ptr<VariantObject>;

// One OLE-style value. Copies are deep: copying an array copies its elements. A by-reference
// Variant (varByRef | varVariant) holds the address of another Variant and does not own it; its
// copies refer to the same Variant, and conversions and operations read through it.
class Variant {
public:
    Variant() = default;
    Variant(bool value);
    Variant(std::int32_t value);
    Variant(double value);
    Variant(float value);
    Variant(const char* text);
    Variant(std::string text);
    Variant(std::string_view text);
    // Keeps a pointer from silently becoming a Boolean; by-reference Variants come from ByRef.
    Variant(const void*) = delete;

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant Null();
    static Variant FromSmallint(std::int16_t value);
    static Variant FromByte(std::uint8_t value);
    // scaled: the amount × 10,000.
    static Variant FromCurrency(std::int64_t scaled);
    static Variant FromDate(double value);
    static Variant FromOleStr(std::string text);
    static Variant FromError(std::int32_t code);
    // A null reference is allowed: it is the script languages' "Nothing".
    static Variant FromDispatch(VariantObjectRef object);
    static Variant FromUnknown(VariantObjectRef object);
    // A by-reference Variant (varByRef | varVariant) to target, which must outlive it.
    static Variant ByRef(Variant* target);
    // Takes an array built with VarArrayCreate's rules.
    static Variant FromArray(std::unique_ptr<VariantArray> array);

    TVarType VarType() const { return type_; }

    // Empty again (Unassigned).
    void Clear();

    // The stored value of the type the caller has checked with VarType; another type raises
    // "Invalid variant operation". StringValue serves varString and varOleStr, ObjectValue
    // varDispatch and varUnknown.
    std::int16_t SmallintValue() const;
    std::int32_t IntegerValue() const;
    float SingleValue() const;
    double DoubleValue() const;
    std::int64_t CurrencyValue() const;
    double DateValue() const;
    std::int32_t ErrorValue() const;
    bool BooleanValue() const;
    std::uint8_t ByteValue() const;
    const std::string& StringValue() const;
    const VariantObjectRef& ObjectValue() const;
    Variant* RefTarget() const;
    const VariantArray& ArrayValue() const;
    VariantArray& ArrayValue();

    // Same type code and same stored value: texts byte for byte, objects by identity, arrays
    // element by element, references by address. 1 and 1.0 are not identical; see
    // VarCompareValue for comparison by value.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    // Owns an array and copies it deeply; keeps Variant's copy and move defaulted.
    class ArrayBox {
    public:
        explicit ArrayBox(std::unique_ptr<VariantArray> array);
        ArrayBox(const ArrayBox& other);
        ArrayBox(ArrayBox&& other) noexcept;
        ArrayBox& operator=(const ArrayBox& other);
        ArrayBox& operator=(ArrayBox&& other) noexcept;
        ~ArrayBox();

        VariantArray& Get() const { return *array_; }
        bool operator==(const ArrayBox& other) const;

    private:
        std::unique_ptr<VariantArray> array_;
    };

    // One alternative per storage kind; type_ tells the kinds that share storage apart
    // (Integer and Error, Double and Date, Smallint and Boolean, the two strings, the two
    // object kinds).
    using Payload =
        std::variant<std::monostate, std::int16_t, std::int32_t, float, double, std::int64_t,
                     std::uint8_t, std::string, VariantObjectRef, Variant*, ArrayBox>;

    Variant(TVarType type, Payload payload);

    template <typename T>
    const T& Stored(TVarType expected) const;

    TVarType type_ = varEmpty;
    Payload payload_;
};

// Type queries. All of them look through a by-reference Variant to the Variant it refers to.
// VarType of a by-reference Variant itself is varByRef | varVariant; use GetRefVariant first
// for the type of the value.
TVarType VarType(const Variant& value);
// The Variant a by-reference Variant refers to, following chains; value itself otherwise.
const Variant& GetRefVariant(const Variant& value);
Variant& GetRefVariant(Variant& value);
// A copy of the value a Variant holds or refers to, never a reference.
Variant VarCopyIndirect(const Variant& value);

bool VarIsEmpty(const Variant& value);
bool VarIsNull(const Variant& value);
// Empty, or an Unknown or Dispatch Variant without an object.
bool VarIsClear(const Variant& value);
bool VarIsArray(const Variant& value);
bool VarIsByRef(const Variant& value);
// Smallint, Integer, Single, Double, Currency, Byte (Boolean and Date are not numbers here).
bool VarIsNumeric(const Variant& value);
bool VarIsOrdinal(const Variant& value);
bool VarIsFloat(const Variant& value);
bool VarIsStr(const Variant& value);
// A Dispatch or Unknown Variant.
bool VarIsObject(const Variant& value);

}  // namespace koralind::platform
