#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/class_info.h"
#include "platform/object.h"
#include "platform/variant.h"

namespace koralind::script {

// What a registered routine is called on: an object, a class (a call on a class name), or
// nothing (a global routine, or the global object).
struct TInstance {
    platform::TObject* Object = nullptr;
    const platform::TClassInfo* Class = nullptr;  // set only for a class reference

    static TInstance Of(platform::TObject* object) { return {object, nullptr}; }
    static TInstance ClassReference(const platform::TClassInfo& info) { return {nullptr, &info}; }

    bool IsNone() const { return Object == nullptr && Class == nullptr; }
    bool IsClassReference() const { return Class != nullptr; }
    // The object's class or the class referred to; null for none.
    const platform::TClassInfo* ClassType() const {
        return Object != nullptr ? &Object->ClassInfo() : Class;
    }
    bool operator==(const TInstance&) const = default;
};

// Method kinds and calling conventions, numbered as scripts see them.
enum class TMethodKind : std::uint8_t {
    mtProc,          // a global routine
    mtMethod,        // called on an object
    mtClassMethod,   // called on a class, or on an object for its class
    mtConstructor,   // called on a class; answers the new object
    mtDestructor,    // called on an object, which it destroys
    mtScriptProc,    // takes the script's arguments as they come
    mtScriptMethod,  // the same with the instance first
};

// No machine calls are made here: a convention only fixes the order in which the arguments are
// converted (declaration order for cRegister and cPascal, the reverse for the others), which
// decides which of several bad arguments is reported.
enum class TCallConv : std::uint8_t { cRegister, cPascal, cCdecl, cStdCall, cSafeCall };

inline constexpr int MaxParams = 32;
// The bytes between a long-string frame block's header and the string reference.
inline constexpr std::int32_t valoffset = 12;

// The type codes that name no type of the run-time type information.
inline constexpr std::int32_t PCharTypeInfo = 1;
inline constexpr std::int32_t PWideCharTypeInfo = 2;
inline constexpr std::int32_t RealTypeInfo = 3;
inline constexpr std::int32_t UntypedTypeInfo = 4;
inline constexpr std::int32_t ArrayOfConstInfo = 5;
inline constexpr std::int32_t PointerInfo = 6;
inline constexpr std::int32_t PWideCharInfo = 7;  // published, but no supported code
inline constexpr std::int32_t kFirstOpenArrayType = 1000;
inline constexpr std::int32_t kLastOpenArrayType = 32999;
inline constexpr std::int32_t kFirstDynArrayType = 33001;
inline constexpr std::int32_t kLastDynArrayType = 65000;

// The rows of the conversion table: how a Variant becomes a parameter of a type and how a native
// value becomes a Variant. Types map to rows by their storage (script/param_traits.h).
enum class TConvertRow : std::uint8_t {
    ShortString,
    Class,
    MethodPointer,
    AnsiString,
    WideString,
    Variant,
    Interface,
    Boolean,
    SignedByte,
    UnsignedByte,  // also Char
    Signed16,
    Unsigned16,  // also WideChar
    Signed32,
    Unsigned32,
    Single,
    Double,
    Extended,
    Comp,
    Currency,
    Real,
    PChar,
    PWideChar,
    Untyped,
    ArrayOfConst,
    Pointer,
    OpenArray,
    DynArray,
};

// One row's facts: the bytes its value takes in a call frame and which conversions it has.
struct TTypeConvertInfo {
    TConvertRow Row;
    std::int32_t tSize;
    bool HasToParam;
    bool HasFromNative;
    bool HasToNative;
};

const TTypeConvertInfo& GetTypeConvertInfo(TConvertRow row);

// A parameter's or result's type as a registration states it.
struct TParamType {
    TConvertRow Row = TConvertRow::Signed32;
    // The element row of an open or dynamic array.
    TConvertRow ElementRow = TConvertRow::Variant;
    // A var parameter: written back into a by-reference argument.
    bool IsVar = false;
};

// The type code a script sees: 1 to 6 for the rows without type information, 1000 + n for the
// n-th open-array element type, 33001 + n for the n-th dynamic-array type, 0 for a row described
// by the platform's type information. Array types enter their lists on first use.
std::int32_t TypeCodeOf(const TParamType& type);
std::int32_t MakeOpenArrayType(TConvertRow elementRow);
std::int32_t MakeDynArrayType(TConvertRow elementRow);

// N div 4, plus 1 when N mod 4 is not 0.
inline std::int32_t GetDWordSize(std::int32_t n) {
    return n / 4 + (n % 4 != 0 ? 1 : 0);
}

// The descriptor of one parameter.
struct TParamRec {
    std::int32_t PSize = 0;
    std::int32_t UseRegister = 0;
    // Bit 0: the parameter receives the address of its value (var parameters, Variants and short
    // strings).
    std::uint8_t Flags = 0;
    TConvertRow Row = TConvertRow::Signed32;
    TConvertRow ElementRow = TConvertRow::Variant;
    std::int32_t TypeCode = 0;
};

// Script arguments arrive in dispatch order, the last argument first.
using TArgs = std::span<platform::Variant>;
// The native code of a registered routine after its arguments were converted from args; raises
// for an argument count other than its own and for an instance it cannot be called on.
using TNativeInvoker =
    std::function<void(const TInstance& instance, TArgs args, platform::Variant& result)>;
// Native code that takes the script's arguments as they come (no conversion, no count check).
using TScriptProc = std::function<void(TArgs args, platform::Variant& result)>;
using TScriptMethod =
    std::function<void(const TInstance& instance, TArgs args, platform::Variant& result)>;

// The descriptor of one registered routine, method or event signature. The descriptors are
// computed once at registration; ParamCount is what the argument count of a call is checked
// against.
class TMethodInfo : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t ParamCount() const { return static_cast<std::int32_t>(Params.size()); }
    // Keeps the existing descriptors and zeroes new ones.
    void SetParamCount(std::int32_t count);

    std::string Name;
    TMethodKind Kind = TMethodKind::mtProc;
    TCallConv CallConv = TCallConv::cRegister;
    bool HasSelf = false;
    // The result's descriptor; none for a procedure.
    std::optional<TParamRec> Result;
    // The parameters' frame bytes, each rounded up to whole 32-bit words.
    std::int32_t StackSize = 0;
    std::vector<TParamRec> Params;

    // Exactly one of these is set, by Kind.
    TNativeInvoker Invoker;
    TScriptProc ScriptProc;
    TScriptMethod ScriptMethod;
};

// Fills the descriptors of info from the signature's parameter and result types: ParamCount,
// PSize, UseRegister, Flags, the rows and type codes, the result (a constructor answers its
// object) and the stack size. Refuses more than MaxParams parameters and, as results, the rows
// that cannot be one (untyped, array of const, open and dynamic arrays).
void BuildParamDescriptors(std::span<const TParamType> params,
                           const std::optional<TParamType>& result, TCallConv callConv,
                           TMethodInfo& info, TMethodKind kind, bool hasSelf);

}  // namespace koralind::script
