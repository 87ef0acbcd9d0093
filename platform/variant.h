#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
//
// Every script value step goes through this class, so the simple kinds (numbers, dates,
// Booleans, Error, Empty, Null, references) are stored in place and copied, moved and destroyed
// inline; texts, objects and arrays live on the heap, each owned by its Variant alone, which
// keeps a Variant at 16 bytes.
class Variant {
public:
    Variant() noexcept = default;
    // The narrow kinds fill all 8 bytes of the value in one store, zero-extended (the bytes a
    // narrow store into the zeroed union leaves): a narrow store followed by the 8-byte read of
    // a copy or move stalls store forwarding on every call that passes or returns one.
    Variant(bool value) noexcept : Variant(varBoolean, value ? std::uint64_t{0xFFFF} : 0) {}
    Variant(std::int32_t value) noexcept
        : Variant(varInteger, static_cast<std::uint32_t>(value)) {}
    Variant(double value) noexcept : type_(varDouble) { value_.real = value; }
    Variant(float value) noexcept : Variant(varSingle, std::bit_cast<std::uint32_t>(value)) {}
    Variant(const char* text);
    Variant(std::string text);
    Variant(std::string_view text);
    // Keeps a pointer from silently becoming a Boolean; by-reference Variants come from ByRef.
    Variant(const void*) = delete;

    Variant(const Variant& other) {
        if (other.storage_ == Storage::InPlace) {
            CopyInPlace(other);
        } else {
            CopyHeld(other);
        }
    }
    Variant(Variant&& other) noexcept
        : type_(other.type_), storage_(other.storage_), value_(other.value_) {
        other.MarkEmpty();
    }
    Variant& operator=(const Variant& other) {
        if (storage_ == Storage::InPlace && other.storage_ == Storage::InPlace) {
            CopyInPlace(other);
        } else if (this != &other) {
            // Copy first: other may be an element of the array this Variant holds.
            Variant copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            // Take other's value before releasing ours: other may live inside what we hold.
            const TVarType type = other.type_;
            const Storage storage = other.storage_;
            const Value value = other.value_;
            other.MarkEmpty();
            if (storage_ != Storage::InPlace) ReleaseHeld();
            type_ = type;
            storage_ = storage;
            value_ = value;
        }
        return *this;
    }
    ~Variant() {
        if (storage_ != Storage::InPlace) ReleaseHeld();
    }

    static Variant Null() noexcept { return Variant(varNull, Storage::InPlace); }
    static Variant FromSmallint(std::int16_t value) noexcept {
        return Variant(varSmallint, static_cast<std::uint16_t>(value));
    }
    static Variant FromByte(std::uint8_t value) noexcept {
        return Variant(varByte, value);
    }
    // scaled: the amount × 10,000.
    static Variant FromCurrency(std::int64_t scaled) noexcept {
        Variant v(varCurrency, Storage::InPlace);
        v.value_.scaled = scaled;
        return v;
    }
    static Variant FromDate(double value) noexcept {
        Variant v(varDate, Storage::InPlace);
        v.value_.real = value;
        return v;
    }
    static Variant FromOleStr(std::string text);
    static Variant FromError(std::int32_t code) noexcept {
        return Variant(varError, static_cast<std::uint32_t>(code));
    }
    // A null reference is allowed: it is the script languages' "Nothing".
    static Variant FromDispatch(VariantObjectRef object);
    static Variant FromUnknown(VariantObjectRef object);
    // A by-reference Variant (varByRef | varVariant) to target, which must outlive it.
    static Variant ByRef(Variant* target) noexcept {
        Variant v(varByRef | varVariant, Storage::InPlace);
        v.value_.ref = target;
        return v;
    }
    // Takes an array built with VarArrayCreate's rules.
    static Variant FromArray(std::unique_ptr<VariantArray> array);

    TVarType VarType() const { return type_; }

    // Empty again (Unassigned).
    void Clear() noexcept {
        if (storage_ != Storage::InPlace) ReleaseHeld();
        MarkEmpty();
    }

    // The stored value of the type the caller has checked with VarType; another type raises
    // "Invalid variant operation". StringValue serves varString and varOleStr, ObjectValue
    // varDispatch and varUnknown.
    std::int16_t SmallintValue() const {
        Expect(varSmallint);
        return value_.smallint;
    }
    std::int32_t IntegerValue() const {
        Expect(varInteger);
        return value_.integer;
    }
    float SingleValue() const {
        Expect(varSingle);
        return value_.single;
    }
    double DoubleValue() const {
        Expect(varDouble);
        return value_.real;
    }
    std::int64_t CurrencyValue() const {
        Expect(varCurrency);
        return value_.scaled;
    }
    double DateValue() const {
        Expect(varDate);
        return value_.real;
    }
    std::int32_t ErrorValue() const {
        Expect(varError);
        return value_.integer;
    }
    bool BooleanValue() const {
        Expect(varBoolean);
        return value_.smallint != 0;
    }
    std::uint8_t ByteValue() const {
        Expect(varByte);
        return value_.byte;
    }
    const std::string& StringValue() const {
        if (type_ != varString && type_ != varOleStr)
            RaiseVariantError(VariantErrorKind::InvalidOperation);
        return *value_.text;
    }
    const VariantObjectRef& ObjectValue() const {
        if (type_ != varDispatch && type_ != varUnknown)
            RaiseVariantError(VariantErrorKind::InvalidOperation);
        return *value_.object;
    }
    Variant* RefTarget() const {
        Expect(varByRef | varVariant);
        return value_.ref;
    }
    const VariantArray& ArrayValue() const {
        if ((type_ & varArray) == 0) RaiseVariantError(VariantErrorKind::NotArray);
        return *value_.array;
    }
    VariantArray& ArrayValue() {
        if ((type_ & varArray) == 0) RaiseVariantError(VariantErrorKind::NotArray);
        return *value_.array;
    }

    // Same type code and same stored value: texts byte for byte, objects by identity, arrays
    // element by element, references by address. 1 and 1.0 are not identical; see
    // VarCompareValue for comparison by value.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    // Where the value lives: in place, or on the heap behind the pointer of its kind.
    enum class Storage : std::uint8_t { InPlace, Text, Object, Array };

    // The kinds that share a member are told apart by type_ (Integer and Error, Double and Date,
    // Smallint and Boolean, the two texts, the two object kinds).
    union Value {
        std::int16_t smallint;
        std::int32_t integer;
        float single;
        double real;
        std::int64_t scaled;
        std::uint8_t byte;
        Variant* ref;
        std::string* text;
        VariantObjectRef* object;
        VariantArray* array;
    };

    Variant(TVarType type, Storage storage) noexcept : type_(type), storage_(storage) {}
    // An in-place value whose narrow member's bits are zero-extended to the full 8 bytes; the
    // narrow members alias the low bytes only on a little-endian machine.
    Variant(TVarType type, std::uint64_t bits) noexcept
        : type_(type), value_{.scaled = static_cast<std::int64_t>(bits)} {}
    static_assert(std::endian::native == std::endian::little);

    void Expect(TVarType type) const {
        if (type_ != type) RaiseVariantError(VariantErrorKind::InvalidOperation);
    }
    void CopyInPlace(const Variant& other) noexcept {
        type_ = other.type_;
        storage_ = Storage::InPlace;
        value_ = other.value_;
    }
    void MarkEmpty() noexcept {
        type_ = varEmpty;
        storage_ = Storage::InPlace;
    }
    // The out-of-line halves for the kinds held on the heap.
    void CopyHeld(const Variant& other);
    void ReleaseHeld() noexcept;

    TVarType type_ = varEmpty;
    Storage storage_ = Storage::InPlace;
    Value value_{.scaled = 0};
};

static_assert(sizeof(Variant) == 16);

// Type queries. All of them look through a by-reference Variant to the Variant it refers to.
// VarType of a by-reference Variant itself is varByRef | varVariant; use GetRefVariant first
// for the type of the value.
inline TVarType VarType(const Variant& value) {
    return value.VarType();
}
// The Variant a by-reference Variant refers to, following chains; value itself otherwise.
inline const Variant& GetRefVariant(const Variant& value) {
    const Variant* current = &value;
    while (current->VarType() == (varByRef | varVariant)) current = current->RefTarget();
    return *current;
}
inline Variant& GetRefVariant(Variant& value) {
    Variant* current = &value;
    while (current->VarType() == (varByRef | varVariant)) current = current->RefTarget();
    return *current;
}
// A copy of the value a Variant holds or refers to, never a reference.
Variant VarCopyIndirect(const Variant& value);

inline bool VarIsEmpty(const Variant& value) {
    return GetRefVariant(value).VarType() == varEmpty;
}
inline bool VarIsNull(const Variant& value) {
    return GetRefVariant(value).VarType() == varNull;
}
// Empty, or an Unknown or Dispatch Variant without an object.
inline bool VarIsClear(const Variant& value) {
    const Variant& v = GetRefVariant(value);
    if (v.VarType() == varEmpty) return true;
    return (v.VarType() == varDispatch || v.VarType() == varUnknown) && !v.ObjectValue();
}
inline bool VarIsArray(const Variant& value) {
    return (GetRefVariant(value).VarType() & varArray) != 0;
}
inline bool VarIsByRef(const Variant& value) {
    return (value.VarType() & varByRef) != 0;
}
inline bool VarIsOrdinal(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varSmallint || t == varInteger || t == varByte;
}
inline bool VarIsFloat(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varSingle || t == varDouble || t == varCurrency;
}
// Smallint, Integer, Single, Double, Currency, Byte (Boolean and Date are not numbers here).
inline bool VarIsNumeric(const Variant& value) {
    return VarIsOrdinal(value) || VarIsFloat(value);
}
inline bool VarIsStr(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varString || t == varOleStr;
}
// A Dispatch or Unknown Variant.
inline bool VarIsObject(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varDispatch || t == varUnknown;
}

}  // namespace koralind::platform
