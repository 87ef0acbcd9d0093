/*
 * Chooses, at compile time, the conversions that carry values between script Variants and the C++
 * types of native routines. An argument goes through ToParam into a Holder, and Arg then hands the
 * routine a value, reference or pointer drawn from that Holder, which therefore has to outlive the
 * call. Results come back through FromNative, while ToNative stores into an existing variable, for
 * some types by other rules than ToParam. Enumerations and sets borrow the row of an integer, and
 * arrays convert element by element through the traits of their element type. ParamTypeOf
 * condenses a parameter type into the run-time description kept with a registration.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/class_info.h"
#include "platform/enum_set.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "script/dispatch_ref.h"
#include "script/method_info.h"
#include "script/native_types.h"
#include "script/object_bridge.h"
#include "script/value_convert.h"

namespace koralind::script {

// How each C++ parameter or result type of a registered routine converts, by its row of the
// conversion table. For a type T:
//   Row, ElementRow          the row (and an array's element row)
//   Holder                   what a converted argument is kept in for the call
//   ToParam(Variant)         the argument converted into a Holder
//   Arg(Holder&)             what the routine receives (a reference for var parameters)
//   FromNative(T)            a result or written-back value as a Variant (rows that have one)
//   ToNative(Variant, T&)    a Variant stored into a native variable (rows that have one)
//   CanBeVar                 whether a T& (var) parameter is allowed
// A type without traits cannot be registered: the compiler says so.
template <typename T, typename = void>
struct ParamTraits;

namespace detail {

// The common shape: the holder is the value itself.
template <typename T, TConvertRow R>
struct ValueTraits {
    static constexpr TConvertRow Row = R;
    // Types that are not arrays report Variant here as a filler; the array specialisations below
    // set it to the row of their element type.
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    // A specialisation whose value cannot be written back hides this with its own false, as
    // ArrayOfConst does; ParamTypeOf reads the most derived one.
    static constexpr bool CanBeVar = true;
    using Holder = T;
    // Returning a reference to the holder, not a copy, is what makes var parameters work: the
    // routine writes into the holder, and the new value can be read from there after the call.
    static T& Arg(Holder& holder) { return holder; }
};

}  // namespace detail

template <>
struct ParamTraits<bool> : detail::ValueTraits<bool, TConvertRow::Boolean> {
    static bool ToParam(const platform::Variant& v) { return BooleanToParam(v); }
    static platform::Variant FromNative(bool value) { return BooleanFromNative(value); }
    // Storing goes through BooleanToNative and not through the BooleanToParam that arguments use,
    // so a change to one of the two rules does not reach the other.
    static void ToNative(const platform::Variant& v, bool& target) { target = BooleanToNative(v); }
};

template <>
struct ParamTraits<std::int8_t> : detail::ValueTraits<std::int8_t, TConvertRow::SignedByte> {
    static std::int8_t ToParam(const platform::Variant& v) { return SignedByteToParam(v); }
    // The integer types up to 32 bits signed share IntegerFromNative for results; std::uint32_t
    // has a conversion of its own.
    static platform::Variant FromNative(std::int8_t value) { return IntegerFromNative(value); }
    static void ToNative(const platform::Variant& v, std::int8_t& target) {
        // For this row storing and passing follow one rule, so the old content of target plays no
        // part.
        target = SignedByteToParam(v);
    }
};

template <>
struct ParamTraits<std::uint8_t> : detail::ValueTraits<std::uint8_t, TConvertRow::UnsignedByte> {
    static std::uint8_t ToParam(const platform::Variant& v) { return UnsignedByteToParam(v); }
    static platform::Variant FromNative(std::uint8_t value) { return IntegerFromNative(value); }
    static void ToNative(const platform::Variant& v, std::uint8_t& target) {
        // The current value of target is an input to the conversion as well as the place of the
        // result, so target has to be initialised before this is called.
        target = UnsignedByteToNative(v, target);
    }
};

// Char: the unsigned-byte row.
template <>
struct ParamTraits<char> : detail::ValueTraits<char, TConvertRow::UnsignedByte> {
    static char ToParam(const platform::Variant& v) {
        // The byte keeps its bit pattern: where char is signed, 200 becomes the char with value
        // -56.
        return static_cast<char>(UnsignedByteToParam(v));
    }
    static platform::Variant FromNative(char value) {
        // Going through std::uint8_t first keeps codes above 127 positive. Where char is signed,
        // the char -56 goes out as 200; without the cast it would go out as -56.
        return IntegerFromNative(static_cast<std::uint8_t>(value));
    }
    static void ToNative(const platform::Variant& v, char& target) {
        // The old character is passed as an unsigned byte for the same reason, and the result is
        // cast back, so this acts on target just as the std::uint8_t traits do.
        target = static_cast<char>(UnsignedByteToNative(v, static_cast<std::uint8_t>(target)));
    }
};

template <>
struct ParamTraits<std::int16_t> : detail::ValueTraits<std::int16_t, TConvertRow::Signed16> {
    static std::int16_t ToParam(const platform::Variant& v) { return Signed16ToParam(v); }
    static platform::Variant FromNative(std::int16_t value) { return IntegerFromNative(value); }
    static void ToNative(const platform::Variant& v, std::int16_t& target) {
        // Signed 16-bit storing reuses the parameter conversion, unlike the unsigned 16-bit row,
        // which has a separate function for it.
        target = Signed16ToParam(v);
    }
};

template <>
struct ParamTraits<std::uint16_t> : detail::ValueTraits<std::uint16_t, TConvertRow::Unsigned16> {
    static std::uint16_t ToParam(const platform::Variant& v) { return Unsigned16ToParam(v); }
    static platform::Variant FromNative(std::uint16_t value) { return IntegerFromNative(value); }
    static void ToNative(const platform::Variant& v, std::uint16_t& target) {
        // Unsigned16ToNative stands apart from the Unsigned16ToParam used for arguments; keep the
        // pair in mind when changing how this row treats its input.
        target = Unsigned16ToNative(v);
    }
};

// WideChar: the unsigned 16-bit row.
template <>
struct ParamTraits<char16_t> : detail::ValueTraits<char16_t, TConvertRow::Unsigned16> {
    static char16_t ToParam(const platform::Variant& v) { return Unsigned16ToParam(v); }
    // The character goes out as its code unit through the integer conversion, so u'A' is handed
    // over as 65 and not as a text of one character.
    static platform::Variant FromNative(char16_t value) { return IntegerFromNative(value); }
    static void ToNative(const platform::Variant& v, char16_t& target) {
        target = Unsigned16ToNative(v);
    }
};

template <>
struct ParamTraits<std::int32_t> : detail::ValueTraits<std::int32_t, TConvertRow::Signed32> {
    static std::int32_t ToParam(const platform::Variant& v) { return Signed32ToParam(v); }
    static platform::Variant FromNative(std::int32_t value) { return IntegerFromNative(value); }
    static void ToNative(const platform::Variant& v, std::int32_t& target) {
        // Storing uses NormalisedInteger where an argument uses Signed32ToParam, so the same
        // Variant may be treated differently on the two paths.
        target = NormalisedInteger(v);
    }
};

template <>
struct ParamTraits<std::uint32_t> : detail::ValueTraits<std::uint32_t, TConvertRow::Unsigned32> {
    static std::uint32_t ToParam(const platform::Variant& v) { return Unsigned32ToParam(v); }
    // Values from 2147483648 up do not fit a signed 32-bit integer, which is why this type does
    // not share IntegerFromNative with the narrower ones.
    static platform::Variant FromNative(std::uint32_t value) { return Unsigned32FromNative(value); }
    static void ToNative(const platform::Variant& v, std::uint32_t& target) {
        // The cast wraps modulo 2^32, so a normalised -1 is stored as 4294967295.
        target = static_cast<std::uint32_t>(NormalisedInteger(v));
    }
};

template <>
struct ParamTraits<float> : detail::ValueTraits<float, TConvertRow::Single> {
    static float ToParam(const platform::Variant& v) { return SingleToParam(v); }
    static platform::Variant FromNative(float value) { return FloatFromNative(value); }
    // Storing and passing share SingleToParam, so a var or field of this type receives just what a
    // parameter would.
    static void ToNative(const platform::Variant& v, float& target) { target = SingleToParam(v); }
};

template <>
struct ParamTraits<double> : detail::ValueTraits<double, TConvertRow::Double> {
    static double ToParam(const platform::Variant& v) { return DoubleToParam(v); }
    static platform::Variant FromNative(double value) { return FloatFromNative(value); }
    static void ToNative(const platform::Variant& v, double& target) { target = DoubleToParam(v); }
};

template <>
struct ParamTraits<long double> : detail::ValueTraits<long double, TConvertRow::Extended> {
    // There is no separate conversion for the wider type: the argument comes from the same
    // DoubleToParam that double uses.
    static long double ToParam(const platform::Variant& v) { return DoubleToParam(v); }
    static platform::Variant FromNative(long double value) {
        // The explicit narrowing to double drops any digits that only a wider long double can
        // hold; a result therefore has the precision of a double.
        return FloatFromNative(static_cast<double>(value));
    }
    static void ToNative(const platform::Variant& v, long double& target) {
        target = DoubleToParam(v);
    }
};

template <>
struct ParamTraits<Real> : detail::ValueTraits<Real, TConvertRow::Real> {
    // Real is a wrapper that gives the type its own row; the number itself is converted like a
    // double and kept in Value.
    static Real ToParam(const platform::Variant& v) { return Real{DoubleToParam(v)}; }
    static platform::Variant FromNative(Real value) { return FloatFromNative(value.Value); }
    // Delegating to ToParam keeps the wrapping in one place, so a stored value cannot drift from a
    // passed one.
    static void ToNative(const platform::Variant& v, Real& target) { target = ToParam(v); }
};

template <>
struct ParamTraits<Comp> : detail::ValueTraits<Comp, TConvertRow::Comp> {
    // Comp carries its number in Value and has its own pair of conversions, so it does not take
    // the path of the floating-point types.
    static Comp ToParam(const platform::Variant& v) { return Comp{CompToParam(v)}; }
    static platform::Variant FromNative(Comp value) { return CompFromNative(value.Value); }
    static void ToNative(const platform::Variant& v, Comp& target) { target = ToParam(v); }
};

template <>
struct ParamTraits<Currency> : detail::ValueTraits<Currency, TConvertRow::Currency> {
    // Scaled is filled and read as it stands: no factor is applied here, so CurrencyToParam and
    // CurrencyFromNative have to agree on the scale.
    static Currency ToParam(const platform::Variant& v) { return Currency{CurrencyToParam(v)}; }
    static platform::Variant FromNative(Currency value) { return CurrencyFromNative(value.Scaled); }
    static void ToNative(const platform::Variant& v, Currency& target) { target = ToParam(v); }
};

template <>
struct ParamTraits<std::string> : detail::ValueTraits<std::string, TConvertRow::AnsiString> {
    static std::string ToParam(const platform::Variant& v) { return StringToParam(v); }
    static platform::Variant FromNative(const std::string& value) {
        return StringFromNative(value);
    }
    static void ToNative(const platform::Variant& v, std::string& target) {
        target = StringToParam(v);
    }
};

template <>
struct ParamTraits<ShortString> : detail::ValueTraits<ShortString, TConvertRow::ShortString> {
    static ShortString ToParam(const platform::Variant& v) {
        // Arguments and stored values go through ShortStringToParam, while results use the same
        // StringFromNative as std::string. Whatever is special about this row therefore applies on
        // the way in.
        return ShortString{ShortStringToParam(v)};
    }
    static platform::Variant FromNative(const ShortString& value) {
        return StringFromNative(value.Text);
    }
    static void ToNative(const platform::Variant& v, ShortString& target) { target = ToParam(v); }
};

template <>
struct ParamTraits<WideString> : detail::ValueTraits<WideString, TConvertRow::WideString> {
    // The text is converted by the same functions as std::string; the wrapper type serves to
    // select the WideString row.
    static WideString ToParam(const platform::Variant& v) { return WideString{StringToParam(v)}; }
    static platform::Variant FromNative(const WideString& value) {
        return StringFromNative(value.Text);
    }
    static void ToNative(const platform::Variant& v, WideString& target) { target = ToParam(v); }
};

template <>
struct ParamTraits<platform::Variant>
    : detail::ValueTraits<platform::Variant, TConvertRow::Variant> {
    static platform::Variant ToParam(const platform::Variant& v) {
        // The two directions that take a script value use VarCopyIndirect in place of plain
        // assignment, while results go through VariantFromNative. Keep ToParam and ToNative alike
        // here.
        return platform::VarCopyIndirect(v);
    }
    static platform::Variant FromNative(const platform::Variant& value) {
        return VariantFromNative(value);
    }
    static void ToNative(const platform::Variant& v, platform::Variant& target) {
        target = platform::VarCopyIndirect(v);
    }
};

template <>
struct ParamTraits<IDispatchRef> : detail::ValueTraits<IDispatchRef, TConvertRow::Interface> {
    static IDispatchRef ToParam(const platform::Variant& v) { return VarToInterface(v); }
    static platform::Variant FromNative(const IDispatchRef& value) {
        return VarFromInterface(value);
    }
    static void ToNative(const platform::Variant& v, IDispatchRef& target) {
        // An interface is stored by the same conversion that passes it. Assigning to target
        // replaces the reference it held before.
        target = VarToInterface(v);
    }
};

template <>
struct ParamTraits<void*> : detail::ValueTraits<void*, TConvertRow::Pointer> {
    static void* ToParam(const platform::Variant& v) { return VarToPointer(v); }
    // The pointer travels as a bare address: nothing here records its type or keeps what it points
    // to alive.
    static platform::Variant FromNative(void* value) { return PointerToVariant(value); }
    static void ToNative(const platform::Variant& v, void*& target) { target = VarToPointer(v); }
};

// An object of class C (or a descendant); "Parameter type mismatch" for an object of another
// class.
template <typename C>
struct ParamTraits<C*, std::enable_if_t<std::is_base_of_v<platform::TObject, C>>>
    : detail::ValueTraits<C*, TConvertRow::Class> {
    // The specialisation tests std::is_base_of, which needs the full definition of C; with a mere
    // forward declaration, a routine taking C* cannot be registered.
    static C* ToParam(const platform::Variant& v) { return VarToObject<C>(v); }
    static platform::Variant FromNative(C* value) { return VarFromObject(value); }
    static void ToNative(const platform::Variant& v, C*& target) { target = VarToObject<C>(v); }
};

// A class reference.
template <>
struct ParamTraits<const platform::TClassInfo*>
    : detail::ValueTraits<const platform::TClassInfo*, TConvertRow::Class> {
    // Class references report the same Class row as object pointers, so the row alone does not
    // tell the two apart; the conversions chosen here do.
    static const platform::TClassInfo* ToParam(const platform::Variant& v) { return VarToClass(v); }
    static platform::Variant FromNative(const platform::TClassInfo* value) {
        return VarFromClass(value);
    }
    static void ToNative(const platform::Variant& v, const platform::TClassInfo*& target) {
        target = VarToClass(v);
    }
};

// PChar: an integer 0 passes null; the text copy lives for the call.
template <>
struct ParamTraits<const char*> {
    static constexpr TConvertRow Row = TConvertRow::PChar;
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    // Arg returns a pointer by value, so there is no pointer variable a routine could change and
    // have read back; ParamTypeOf refuses a const char*& for this reason.
    static constexpr bool CanBeVar = false;
    using Holder = std::optional<std::string>;
    static std::optional<std::string> ToParam(const platform::Variant& v) {
        // An empty optional stands for null, which is not the same as an optional holding an empty
        // string.
        return PCharToParam(v);
    }
    // The pointer leads into the holder's own text, so it is valid only while the holder lives
    // unchanged; a routine that keeps the text has to copy it. An optional with an empty string
    // gives a valid pointer to a terminator, and only an empty optional gives nullptr.
    static const char* Arg(Holder& holder) { return holder ? holder->c_str() : nullptr; }
    static platform::Variant FromNative(const char* value) { return PCharFromNative(value); }
};

template <>
struct ParamTraits<PWideChar> {
    static constexpr TConvertRow Row = TConvertRow::PWideChar;
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    static constexpr bool CanBeVar = false;
    using Holder = std::optional<std::string>;
    // The holder keeps char text, converted by the same PCharToParam as const char*; the PWideChar
    // built by Arg merely wraps a pointer to it.
    static std::optional<std::string> ToParam(const platform::Variant& v) {
        return PCharToParam(v);
    }
    // As with const char*, the wrapped pointer dies with the holder, and an empty optional becomes
    // a PWideChar around nullptr.
    static PWideChar Arg(Holder& holder) { return PWideChar{holder ? holder->c_str() : nullptr}; }
    static platform::Variant FromNative(PWideChar value) { return PCharFromNative(value.Text); }
};

// Untyped: the argument itself, never converted. Its holder is filled by the call (which knows
// the argument), not by ToParam.
template <>
struct ParamTraits<Untyped> {
    static constexpr TConvertRow Row = TConvertRow::Untyped;
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    static constexpr bool CanBeVar = false;
    using Holder = Untyped;
    // With no ToParam in this specialisation, generic call code has to treat Untyped as a case of
    // its own before it converts arguments.
    static Untyped Arg(Holder& holder) { return holder; }
};

template <>
struct ParamTraits<ArrayOfConst> : detail::ValueTraits<ArrayOfConst, TConvertRow::ArrayOfConst> {
    // Hides the true inherited from ValueTraits, so that ParamTypeOf rejects a non-const
    // ArrayOfConst&. There is no FromNative either, so code asking for a result conversion of this
    // type does not compile.
    static constexpr bool CanBeVar = false;
    static ArrayOfConst ToParam(const platform::Variant& v) { return VarToArrayOfConst(v); }
    static void ToNative(const platform::Variant& v, ArrayOfConst& target) {
        target = VarToArrayOfConst(v);
    }
};

namespace detail {

// Elements of open and dynamic arrays: types whose holder is the value itself.
template <typename T>
std::vector<T> ConvertElements(const platform::Variant& v) {
    // Keeps out types such as const char*, whose holder is an optional string: the vector would
    // need pointers into text that is gone once the element is converted.
    static_assert(std::is_same_v<typename ParamTraits<T>::Holder, T>,
                  "array elements must be plain values");
    std::vector<T> elements;
    // Elements keep the order VarArrayElements gives them, and an empty array yields an empty
    // vector. An exception from one element's conversion leaves the function and discards those
    // already converted.
    for (const platform::Variant& element : VarArrayElements(v)) {
        elements.push_back(ParamTraits<T>::ToParam(element));
    }
    return elements;
}

}  // namespace detail

// An open array: the elements of a one-dimensional Variant array.
template <typename T>
struct ParamTraits<std::span<const T>> {
    static constexpr TConvertRow Row = TConvertRow::OpenArray;
    // The element row comes from the traits of T, so std::span<const std::int32_t> is described as
    // OpenArray with Signed32 elements.
    static constexpr TConvertRow ElementRow = ParamTraits<T>::Row;
    static constexpr bool CanBeVar = false;
    using Holder = std::vector<T>;
    static Holder ToParam(const platform::Variant& v) { return detail::ConvertElements<T>(v); }
    // The span views the holder's vector without copying, so it must not be kept after the call.
    static std::span<const T> Arg(Holder& holder) { return holder; }
};

// A dynamic array built from a one-dimensional Variant array.
template <typename T>
struct ParamTraits<std::vector<T>> {
    static constexpr TConvertRow Row = TConvertRow::DynArray;
    static constexpr TConvertRow ElementRow = ParamTraits<T>::Row;
    // A non-const std::vector<T>& parameter is refused by ParamTypeOf, because there is no
    // FromNative to turn changed elements back into a Variant.
    static constexpr bool CanBeVar = false;
    using Holder = std::vector<T>;
    static Holder ToParam(const platform::Variant& v) { return detail::ConvertElements<T>(v); }
    // Handing out a reference lets a const reference parameter read the vector without a copy; a
    // parameter by value gets its own.
    static std::vector<T>& Arg(Holder& holder) { return holder; }
};

// A method pointer (an event handler): nothing converts; the routine receives an empty one and
// a result reads Unassigned.
template <typename R, typename... A>
struct ParamTraits<std::function<R(A...)>> {
    static constexpr TConvertRow Row = TConvertRow::MethodPointer;
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    static constexpr bool CanBeVar = false;
    using Holder = std::function<R(A...)>;
    // The argument is ignored, whatever it is. Calling an empty std::function throws
    // std::bad_function_call, so a routine has to test the handler before using it.
    static Holder ToParam(const platform::Variant&) { return {}; }
    static Holder& Arg(Holder& holder) { return holder; }
    static platform::Variant FromNative(const Holder&) { return {}; }
};

namespace detail {

// Declared but not defined, so a size other than 1, 2 or 4 stops compilation: an enumeration with
// 8-byte storage cannot be registered.
template <std::size_t Size, bool Signed>
struct OrdinalOfSize;
template <>
struct OrdinalOfSize<1, true> {
    using Type = std::int8_t;
};
template <>
struct OrdinalOfSize<1, false> {
    using Type = std::uint8_t;
};
template <>
struct OrdinalOfSize<2, true> {
    using Type = std::int16_t;
};
template <>
struct OrdinalOfSize<2, false> {
    using Type = std::uint16_t;
};
template <>
struct OrdinalOfSize<4, true> {
    using Type = std::int32_t;
};
template <>
struct OrdinalOfSize<4, false> {
    using Type = std::uint32_t;
};

// A type that travels as the ordinal row of its storage.
template <typename T, typename Ordinal>
struct OrdinalTraits {
    using Base = ParamTraits<Ordinal>;
    // An enumeration stored in a std::uint8_t thus reports UnsignedByte, and a set reports
    // Unsigned32; the row says nothing of the type being more than a number.
    static constexpr TConvertRow Row = Base::Row;
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    static constexpr bool CanBeVar = true;
    using Holder = T;
    static T& Arg(Holder& holder) { return holder; }
};

}  // namespace detail

// Enumerations use the ordinal row of their storage.
template <typename E>
struct ParamTraits<E, std::enable_if_t<std::is_enum_v<E>>>
    : detail::OrdinalTraits<E, typename detail::OrdinalOfSize<
                                   sizeof(E), std::is_signed_v<std::underlying_type_t<E>>>::Type> {
    using Ordinal =
        typename detail::OrdinalOfSize<sizeof(E),
                                       std::is_signed_v<std::underlying_type_t<E>>>::Type;
    static E ToParam(const platform::Variant& v) {
        // The cast takes whatever ordinal the row yields, whether or not E names an enumerator
        // with that value.
        return static_cast<E>(ParamTraits<Ordinal>::ToParam(v));
    }
    static platform::Variant FromNative(E value) {
        return ParamTraits<Ordinal>::FromNative(static_cast<Ordinal>(value));
    }
    static void ToNative(const platform::Variant& v, E& target) {
        // ParamTraits<Ordinal>::ToNative needs an Ordinal&, which cannot bind to an E, hence the
        // local copy. It starts from target's current value because the unsigned byte row reads
        // the old value.
        Ordinal ordinal = static_cast<Ordinal>(target);
        ParamTraits<Ordinal>::ToNative(v, ordinal);
        target = static_cast<E>(ordinal);
    }
};

// Sets travel as the integer of their bits, by the unsigned row of their four bytes.
template <typename E>
struct ParamTraits<platform::EnumSet<E>>
    : detail::OrdinalTraits<platform::EnumSet<E>, std::uint32_t> {
    using Set = platform::EnumSet<E>;
    // The bits are taken as one number: a set with bits 0 and 2 on travels as 5.
    static Set ToParam(const platform::Variant& v) { return Set::FromBits(Unsigned32ToParam(v)); }
    static platform::Variant FromNative(Set value) { return Unsigned32FromNative(value.Bits()); }
    static void ToNative(const platform::Variant& v, Set& target) {
        // Storing follows the std::uint32_t traits: NormalisedInteger and a wrapping cast, not the
        // Unsigned32ToParam used for arguments. A value of -1 therefore turns on all 32 bits.
        target = Set::FromBits(static_cast<std::uint32_t>(NormalisedInteger(v)));
    }
};

// The parameter type a registration describes for a C++ parameter type P.
template <typename P>
TParamType ParamTypeOf() {
    using Base = std::remove_cvref_t<P>;
    // Only a non-const lvalue reference counts as var: std::int32_t& does, while const
    // std::string& and plain values do not. The const must be tested after the reference is
    // removed, since a reference type itself is never const.
    constexpr bool isVar =
        std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    // Fails at compile time, at the registration, so a var parameter that could not be written
    // back never reaches a call.
    static_assert(!isVar || ParamTraits<Base>::CanBeVar, "this type cannot be a var parameter");
    return TParamType{ParamTraits<Base>::Row, ParamTraits<Base>::ElementRow, isVar};
}

}  // namespace koralind::script
