/*
 * Holds the out-of-line parts of a tagged value: building, copying, freeing and comparing it, and
 * raising its errors. type_ says what the value is, while storage_ says whether value_ holds it
 * directly or points to a heap cell the Variant owns. The factories set both, and CopyHeld,
 * ReleaseHeld and operator== branch on storage_, so the two must stay in step with value_. Errors
 * leave through the Raise functions, which pair a VariantErrorKind with a message, naming the
 * types involved when a conversion fails.
 */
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
        // Both overflow kinds share one text; only the kind given to the exception tells them
        // apart.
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
    // Reached only by a kind outside the cases above, since each of them returns.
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
            // Null tells VarTypeAsText to print the number instead of a name.
            return nullptr;
    }
}

// The pattern must end in a space, as the bracket follows it directly: "Could not convert variant
// of type (String) into type (Integer)".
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
    // A name is given only for a known base with no flag, or with exactly one of varArray and
    // varByRef. varArray | varInteger gives "Array of Integer", but with varByRef set as well the
    // whole type is printed in hex.
    if (base == nullptr || (flags != 0 && flags != varArray && flags != varByRef)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "$%04X", static_cast<unsigned>(type));
        return hex;
    }
    if (flags == varArray) return std::string("Array of ") + base;
    if (flags == varByRef) return std::string("ByRef ") + base;
    return base;
}

// The base answer is that there is no default value; the argument is left untouched.
bool VariantObject::GetDefaultValue(Variant&) {
    return false;
}

Variant::Variant(const char* text) : Variant(std::string(text)) {}
Variant::Variant(std::string text) : type_(varString), storage_(Storage::Text) {
    value_.text = new std::string(std::move(text));
}
Variant::Variant(std::string_view text) : Variant(std::string(text)) {}

Variant Variant::FromOleStr(std::string text) {
    Variant v(std::move(text));
    // Only the tag changes, as both string types use Text storage. The tag still counts in
    // operator==, so equal characters under varString and varOleStr compare unequal.
    v.type_ = varOleStr;
    return v;
}

Variant Variant::FromDispatch(VariantObjectRef object) {
    Variant v(varDispatch, Storage::InPlace);
    v.value_.object = new VariantObjectRef(std::move(object));
    // Set only once the allocation has succeeded: until then v is InPlace, and ReleaseHeld would
    // find nothing to delete.
    v.storage_ = Storage::Object;
    return v;
}

Variant Variant::FromUnknown(VariantObjectRef object) {
    Variant v = FromDispatch(std::move(object));
    // The held reference is stored as for varDispatch, so only the tag differs.
    v.type_ = varUnknown;
    return v;
}

Variant Variant::FromArray(std::unique_ptr<VariantArray> array) {
    // array must not be null: its element type is read here, before release() hands ownership to
    // v. An array of varInteger elements gets the type varArray | varInteger.
    Variant v(varArray | array->ElementType(), Storage::InPlace);
    v.value_.array = array.release();
    v.storage_ = Storage::Array;
    return v;
}

// Gives this Variant a heap cell of its own, so that each of the two can delete its cell. Whatever
// was held before is overwritten without being freed, so it must be released first or be InPlace.
// The tags are set last: if an allocation or copy throws, this Variant is unchanged.
void Variant::CopyHeld(const Variant& other) {
    switch (other.storage_) {
        case Storage::Text:
            value_.text = new std::string(*other.value_.text);
            break;
        case Storage::Object:
            value_.object = new VariantObjectRef(*other.value_.object);
            break;
        case Storage::Array:
            value_.array = new VariantArray(*other.value_.array);
            break;
        case Storage::InPlace:
            value_ = other.value_;
            break;
    }
    type_ = other.type_;
    storage_ = other.storage_;
}

// Frees the heap cell but leaves storage_ and the pointer as they were. The Variant must then be
// given a new value or end its life, because a second call would delete the same cell again.
void Variant::ReleaseHeld() noexcept {
    switch (storage_) {
        case Storage::Text:
            delete value_.text;
            break;
        case Storage::Object:
            delete value_.object;
            break;
        case Storage::Array:
            delete value_.array;
            break;
        case Storage::InPlace:
            break;
    }
}

bool operator==(const Variant& a, const Variant& b) {
    // No conversion takes place: an Integer 1 and a Double 1.0 are unequal. The switch below looks
    // only at a's storage and reads b the same way, which relies on equal types having equal
    // storage.
    if (a.type_ != b.type_) return false;
    switch (a.storage_) {
        case Variant::Storage::Text:
            return *a.value_.text == *b.value_.text;
        case Variant::Storage::Object:
            return *a.value_.object == *b.value_.object;
        case Variant::Storage::Array:
            return *a.value_.array == *b.value_.array;
        case Variant::Storage::InPlace:
            break;
    }
    // In-place values are compared through the member their type uses, since the other members of
    // value_ do not hold the value. Single, Double and Date follow floating-point rules, so a NaN
    // is unequal even to itself.
    switch (a.type_) {
        case varSmallint:
        case varBoolean:
            return a.value_.smallint == b.value_.smallint;
        case varInteger:
        case varError:
            return a.value_.integer == b.value_.integer;
        case varSingle:
            return a.value_.single == b.value_.single;
        case varDouble:
        case varDate:
            return a.value_.real == b.value_.real;
        case varCurrency:
            return a.value_.scaled == b.value_.scaled;
        case varByte:
            return a.value_.byte == b.value_.byte;
        case varByRef | varVariant:
            return a.value_.ref == b.value_.ref;
        default:
            return true;  // Empty and Null carry no value
    }
}

Variant VarCopyIndirect(const Variant& value) {
    return GetRefVariant(value);
}

}  // namespace koralind::platform
