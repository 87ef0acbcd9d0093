/*
 * Applies the logical and shift operators to Variants bit by bit, with Null as an unknown value.
 * BitsOf reduces each operand to 32 bits and a type, the operator settles the Null cases, and
 * Bitwise combines the rest and wraps them in the type that ResultType picks. VarAnd, VarOr and
 * VarImp can give a known result beside a Null when the other operand alone decides it. Both
 * operands are converted before the Null tests, so an unsuitable one raises even beside a Null.
 */
#include "platform/variant_logic.h"

#include <algorithm>
#include <cstdint>

#include "platform/variant_convert.h"
#include "platform/variant_operand.h"

namespace koralind::platform {

namespace {

// An operand of a logical operator: Null, or 32 bits with the type they keep. Narrow types hold
// their value sign-extended (a Byte zero-extended), which every bitwise operation preserves.
struct Bits {
    TVarType type = varNull;
    std::int32_t value = 0;

    bool IsNull() const { return type == varNull; }
    // Every bit of the type set: True, -1, or 255 for a Byte.
    bool AllSet() const { return type == varByte ? value == 0xFF : value == -1; }
};

// Empty acts as a Smallint 0. Floats, currency and dates are rounded to an Integer, so 2.5 acts as
// 2, and values beyond 32 bits raise an overflow.
Bits BitsOf(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    switch (v.Type()) {
        case varNull:
            return {varNull, 0};
        case varEmpty:
            return {varSmallint, 0};
        case varBoolean:
            return {varBoolean, v->BooleanValue() ? -1 : 0};
        case varByte:
            return {varByte, v->ByteValue()};
        case varSmallint:
            return {varSmallint, v->SmallintValue()};
        case varInteger:
            return {varInteger, v->IntegerValue()};
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
            return {varInteger, VarToInteger(*v, fs)};
        case varString:
        case varOleStr: {
            bool truth = false;
            // The words keep the type Boolean, so "True" combined with a Boolean stays Boolean;
            // "3" becomes the Integer 3.
            if (TryVarTextToBoolean(v->StringValue(), truth)) return {varBoolean, truth ? -1 : 0};
            return {varInteger, VarToInteger(*v, fs)};
        }
        default:
            RaiseVariantError(VariantErrorKind::InvalidOperation);
    }
}

// The narrowing casts lose nothing as long as value is extended in the way Bits describes.
Variant Make(TVarType type, std::int32_t value) {
    switch (type) {
        case varBoolean:
            return Variant(value != 0);
        case varByte:
            return Variant::FromByte(static_cast<std::uint8_t>(value));
        case varSmallint:
            return Variant::FromSmallint(static_cast<std::int16_t>(value));
        default:
            return Variant(value);
    }
}

Variant Make(const Bits& bits) {
    return bits.IsNull() ? Variant::Null() : Make(bits.type, bits.value);
}

// Orders types by width. Boolean ranks with Smallint, so True And a Byte 5 gives a Smallint 5.
int Rank(TVarType type) {
    switch (type) {
        case varByte:
            return 0;
        case varBoolean:
        case varSmallint:
            return 1;
        default:
            return 2;
    }
}

TVarType ResultType(const Bits& x, const Bits& y) {
    // By rank alone two Booleans would come out as a Smallint.
    if (x.type == varBoolean && y.type == varBoolean) return varBoolean;
    const int rank = std::max(Rank(x.type), Rank(y.type));
    return rank == 0 ? varByte : rank == 1 ? varSmallint : varInteger;
}

// The complement in x's own type, so that a Byte stays within 0..255.
std::int32_t Complement(const Bits& x) {
    return x.type == varByte ? (~x.value & 0xFF) : ~x.value;
}

template <typename Combine>
Variant Bitwise(const Bits& x, const Bits& y, Combine combine) {
    const TVarType type = ResultType(x, y);
    std::int32_t value = combine(x.value, y.value);
    // Needed where the operation sets the upper bits: Eqv of two Bytes 5 gives -1, which is cut to
    // 255.
    if (type == varByte) value &= 0xFF;
    return Make(type, value);
}

}  // namespace

Variant VarAnd(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    if (x.IsNull() && y.IsNull()) return Variant::Null();
    if (x.IsNull() || y.IsNull()) {
        const Bits& known = x.IsNull() ? y : x;
        // A zero clears every bit whatever the other operand is, so False And Null is False. With
        // 5 the result would depend on the unknown bits.
        return known.value == 0 ? Make(known) : Variant::Null();
    }
    return Bitwise(x, y, [](std::int32_t p, std::int32_t q) { return p & q; });
}

Variant VarOr(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    if (x.IsNull() && y.IsNull()) return Variant::Null();
    if (x.IsNull() || y.IsNull()) {
        const Bits& known = x.IsNull() ? y : x;
        // Mirrors VarAnd: when all bits are set already, the unknown ones change nothing, so True
        // Or Null is True.
        return known.AllSet() ? Make(known) : Variant::Null();
    }
    return Bitwise(x, y, [](std::int32_t p, std::int32_t q) { return p | q; });
}

Variant VarXor(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    // Every result bit depends on both operands, so one Null leaves nothing known.
    if (x.IsNull() || y.IsNull()) return Variant::Null();
    return Bitwise(x, y, [](std::int32_t p, std::int32_t q) { return p ^ q; });
}

Variant VarEqv(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    if (x.IsNull() || y.IsNull()) return Variant::Null();
    return Bitwise(x, y, [](std::int32_t p, std::int32_t q) { return ~(p ^ q); });
}

Variant VarImp(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    if (x.IsNull() && y.IsNull()) return Variant::Null();
    // Imp is (Not x) Or y, so with x unknown the result is known just when y has all its bits set.
    if (x.IsNull()) return y.AllSet() ? Make(y) : Variant::Null();
    // When x is 0 its complement sets every bit, whatever y is: False Imp Null is True, and a Byte
    // 0 gives 255.
    if (y.IsNull()) return x.value == 0 ? Make(x.type, Complement(x)) : Variant::Null();
    return Bitwise(x, y, [](std::int32_t p, std::int32_t q) { return ~p | q; });
}

Variant VarNot(const Variant& a, const FormatSettings& fs) {
    const VarOperand v(a);
    // The same Smallint -1 that the complement of BitsOf's Smallint 0 would give.
    if (v.Type() == varEmpty) return Variant::FromSmallint(-1);
    const Bits x = BitsOf(*v, fs);
    if (x.IsNull()) return Variant::Null();
    // The type is kept: an Integer 5 becomes -6, a Byte 5 becomes 250 and True becomes False.
    return Make(x.type, Complement(x));
}

Variant VarShl(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    if (x.IsNull() || y.IsNull()) return Variant::Null();
    // Only the low five bits of the count matter, since shifting by 32 or more is undefined: 33
    // shifts by 1 and -1 by 31. The result is an Integer whatever the operand types, so a Byte 255
    // shifted by 1 gives 510.
    const auto shifted = static_cast<std::uint32_t>(x.value) << (y.value & 31);
    return Variant(static_cast<std::int32_t>(shifted));
}

Variant VarShr(const Variant& a, const Variant& b, const FormatSettings& fs) {
    const Bits x = BitsOf(a, fs);
    const Bits y = BitsOf(b, fs);
    if (x.IsNull() || y.IsNull()) return Variant::Null();
    // Unsigned, so that zeros come in from the left and the sign is not kept: -8 shifted by 1
    // gives 2147483644. Narrow negative values are shifted in their 32-bit form.
    const auto shifted = static_cast<std::uint32_t>(x.value) >> (y.value & 31);
    return Variant(static_cast<std::int32_t>(shifted));
}

}  // namespace koralind::platform
