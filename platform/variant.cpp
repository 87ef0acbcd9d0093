#include "platform/variant.h"

#include <cstdio>
#include <utility>

#include "platform/variant_array.h"

namespace koralind::platform {

namespace {

const char* ErrorText(VariantErrorKind kind) {
    switch (kind) {
        case VariantErrorKind::TypeMismatch:
            return "Invalid variant type conversion";
        case VariantErrorKind::ConvertOverflow:
        case VariantErrorKind::Overflow:
            return "Variant overflow";
        case VariantErrorKind::InvalidOperation:
            return "Invalid variant operation";
        case VariantErrorKind::DivisionByZero:
            return "Division by zero";
        case VariantErrorKind::NotArray:
            return "Variant is not an array";
        case VariantErrorKind::ArrayBounds:
            return "Variant array index out of bounds";
        case VariantErrorKind::ArrayCreate:
            return "Error creating variant array";
        case VariantErrorKind::BadType:
            return "Invalid variant type";
    }
    return "Invalid variant operation";
}

const char* BaseTypeName(TVarType base) {
    switch (base) {
        case varEmpty:
            return "Empty";
        case varNull:
            return "Null";
        case varSmallint:
            return "Smallint";
        case varInteger:
            return "Integer";
        case varSingle:
            return "Single";
        case varDouble:
            return "Double";
        case varCurrency:
            return "Currency";
        case varDate:
            return "Date";
        case varOleStr:
            return "OleStr";
        case varDispatch:
            return "Dispatch";
        case varError:
            return "Error";
        case varBoolean:
            return "Boolean";
        case varVariant:
            return "Variant";
        case varUnknown:
            return "Unknown";
        case varByte:
            return "Byte";
        case varString:
            return "String";
        default:
            return nullptr;
    }
}

std::string ConversionMessage(const char* pattern, TVarType from, TVarType to) {
    return std::string(pattern) + "(" + VarTypeAsText(from) + ") into type (" + VarTypeAsText(to) +
           ")";
}

}  // namespace

void RaiseVariantError(VariantErrorKind kind) {
    throw EVariantError(kind, ErrorText(kind));
}

void RaiseVarCastError(TVarType from, TVarType to) {
    throw EVariantError(VariantErrorKind::TypeMismatch,
                        ConversionMessage("Could not convert variant of type ", from, to));
}

void RaiseVarOverflowError(TVarType from, TVarType to) {
    throw EVariantError(VariantErrorKind::ConvertOverflow,
                        ConversionMessage("Overflow while converting variant of type ", from, to));
}

std::string VarTypeAsText(TVarType type) {
    const TVarType flags = type & ~varTypeMask;
    const char* base = BaseTypeName(type & varTypeMask);
    if (base == nullptr || (flags != 0 && flags != varArray && flags != varByRef)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "$%04X", static_cast<unsigned>(type));
        return hex;
    }
    if (flags == varArray) return std::string("Array of ") + base;
    if (flags == varByRef) return std::string("ByRef ") + base;
    return base;
}

bool VariantObject::GetDefaultValue(Variant&) {
    return false;
}

Variant::ArrayBox::ArrayBox(std::unique_ptr<VariantArray> array) : array_(std::move(array)) {}
Variant::ArrayBox::ArrayBox(const ArrayBox& other)
    : array_(std::make_unique<VariantArray>(*other.array_)) {}
Variant::ArrayBox::ArrayBox(ArrayBox&& other) noexcept = default;
Variant::ArrayBox& Variant::ArrayBox::operator=(const ArrayBox& other) {
    array_ = std::make_unique<VariantArray>(*other.array_);
    return *this;
}
Variant::ArrayBox& Variant::ArrayBox::operator=(ArrayBox&& other) noexcept = default;
Variant::ArrayBox::~ArrayBox() = default;

Variant::Variant(TVarType type, Payload payload) : type_(type), payload_(std::move(payload)) {}

Variant::Variant(bool value) : type_(varBoolean), payload_(std::int16_t(value ? -1 : 0)) {}
Variant::Variant(std::int32_t value) : type_(varInteger), payload_(value) {}
Variant::Variant(double value) : type_(varDouble), payload_(value) {}
Variant::Variant(float value) : type_(varSingle), payload_(value) {}
Variant::Variant(const char* text) : type_(varString), payload_(std::string(text)) {}
Variant::Variant(std::string text) : type_(varString), payload_(std::move(text)) {}
Variant::Variant(std::string_view text) : type_(varString), payload_(std::string(text)) {}

Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept
    : type_(std::exchange(other.type_, varEmpty)), payload_(std::move(other.payload_)) {
    other.payload_ = std::monostate{};
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // Copy first: other may be an element of the array this Variant holds.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        Payload taken = std::move(other.payload_);
        type_ = std::exchange(other.type_, varEmpty);
        other.payload_ = std::monostate{};
        payload_ = std::move(taken);
    }
    return *this;
}

Variant::~Variant() = default;

Variant Variant::Null() {
    return Variant(varNull, std::monostate{});
}
Variant Variant::FromSmallint(std::int16_t value) {
    return Variant(varSmallint, value);
}
Variant Variant::FromByte(std::uint8_t value) {
    return Variant(varByte, value);
}
Variant Variant::FromCurrency(std::int64_t scaled) {
    return Variant(varCurrency, scaled);
}
Variant Variant::FromDate(double value) {
    return Variant(varDate, value);
}
Variant Variant::FromOleStr(std::string text) {
    return Variant(varOleStr, std::move(text));
}
Variant Variant::FromError(std::int32_t code) {
    return Variant(varError, code);
}
Variant Variant::FromDispatch(VariantObjectRef object) {
    return Variant(varDispatch, std::move(object));
}
Variant Variant::FromUnknown(VariantObjectRef object) {
    return Variant(varUnknown, std::move(object));
}
Variant Variant::ByRef(Variant* target) {
    return Variant(varByRef | varVariant, target);
}
Variant Variant::FromArray(std::unique_ptr<VariantArray> array) {
    const TVarType type = varArray | array->ElementType();
    return Variant(type, ArrayBox(std::move(array)));
}

void Variant::Clear() {
    payload_ = std::monostate{};
    type_ = varEmpty;
}

template <typename T>
const T& Variant::Stored(TVarType expected) const {
    if (type_ != expected) RaiseVariantError(VariantErrorKind::InvalidOperation);
    return std::get<T>(payload_);
}

std::int16_t Variant::SmallintValue() const {
    return Stored<std::int16_t>(varSmallint);
}
std::int32_t Variant::IntegerValue() const {
    return Stored<std::int32_t>(varInteger);
}
float Variant::SingleValue() const {
    return Stored<float>(varSingle);
}
double Variant::DoubleValue() const {
    return Stored<double>(varDouble);
}
std::int64_t Variant::CurrencyValue() const {
    return Stored<std::int64_t>(varCurrency);
}
double Variant::DateValue() const {
    return Stored<double>(varDate);
}
std::int32_t Variant::ErrorValue() const {
    return Stored<std::int32_t>(varError);
}
bool Variant::BooleanValue() const {
    return Stored<std::int16_t>(varBoolean) != 0;
}
std::uint8_t Variant::ByteValue() const {
    return Stored<std::uint8_t>(varByte);
}

const std::string& Variant::StringValue() const {
    return Stored<std::string>(type_ == varOleStr ? varOleStr : varString);
}

const VariantObjectRef& Variant::ObjectValue() const {
    return Stored<VariantObjectRef>(type_ == varUnknown ? varUnknown : varDispatch);
}

Variant* Variant::RefTarget() const {
    return Stored<Variant*>(varByRef | varVariant);
}

const VariantArray& Variant::ArrayValue() const {
    if ((type_ & varArray) == 0) RaiseVariantError(VariantErrorKind::NotArray);
    return std::get<ArrayBox>(payload_).Get();
}

VariantArray& Variant::ArrayValue() {
    if ((type_ & varArray) == 0) RaiseVariantError(VariantErrorKind::NotArray);
    return std::get<ArrayBox>(payload_).Get();
}

bool Variant::ArrayBox::operator==(const ArrayBox& other) const {
    return *array_ == *other.array_;
}

bool operator==(const Variant& a, const Variant& b) {
    return a.type_ == b.type_ && a.payload_ == b.payload_;
}

TVarType VarType(const Variant& value) {
    return value.VarType();
}

const Variant& GetRefVariant(const Variant& value) {
    const Variant* current = &value;
    while (current->VarType() == (varByRef | varVariant)) current = current->RefTarget();
    return *current;
}

Variant& GetRefVariant(Variant& value) {
    Variant* current = &value;
    while (current->VarType() == (varByRef | varVariant)) current = current->RefTarget();
    return *current;
}

Variant VarCopyIndirect(const Variant& value) {
    return GetRefVariant(value);
}

bool VarIsEmpty(const Variant& value) {
    return GetRefVariant(value).VarType() == varEmpty;
}

bool VarIsNull(const Variant& value) {
    return GetRefVariant(value).VarType() == varNull;
}

bool VarIsClear(const Variant& value) {
    const Variant& v = GetRefVariant(value);
    if (v.VarType() == varEmpty) return true;
    return (v.VarType() == varDispatch || v.VarType() == varUnknown) && !v.ObjectValue();
}

bool VarIsArray(const Variant& value) {
    return (GetRefVariant(value).VarType() & varArray) != 0;
}

bool VarIsByRef(const Variant& value) {
    return (value.VarType() & varByRef) != 0;
}

bool VarIsOrdinal(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varSmallint || t == varInteger || t == varByte;
}

bool VarIsFloat(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsNumeric(const Variant& value) {
    return VarIsOrdinal(value) || VarIsFloat(value);
}

bool VarIsStr(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varString || t == varOleStr;
}

bool VarIsObject(const Variant& value) {
    const TVarType t = GetRefVariant(value).VarType();
    return t == varDispatch || t == varUnknown;
}

}  // namespace koralind::platform
