/*
 * Compares two Variants by value under the general rules, giving either a relationship or the
 * Boolean outcome of an operator. Compare answers Null for a Null operand and otherwise passes the
 * resolved values to VarCompareValue. That sorts each type into a Kind, settles Null, objects and
 * errors by equality alone, and sends texts to CompareText and numbers to CompareNumbers. The
 * order of its tests matters, because Empty counts as "" beside a text but as 0 beside a number.
 */
#include "platform/variant_compare.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/number_text.h"
#include "platform/variant_operand.h"

namespace koralind::platform {

namespace {

// Bytes that are no valid UTF-8 sort after every code point, by their value.
constexpr std::int32_t kInvalidByteBase = 0x110000;

using variant_compare_detail::Order;

// Decodes one code point and moves pos past it; pos must be below the text's length on entry.
// U8_NEXT has already moved pos when it reports a bad sequence, so start is kept to find the first
// byte: a stray 0xFF gives 0x1100FF, above the last code point 0x10FFFF.
std::int32_t NextFoldedCodePoint(std::string_view text, std::int32_t& pos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    const std::int32_t start = pos;
    UChar32 c = 0;
    U8_NEXT(bytes, pos, length, c);
    if (c < 0) return kInvalidByteBase + bytes[start];
    return static_cast<std::int32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

// Each text has its own position, because characters that fold alike may differ in length: the
// Kelvin sign takes three bytes and "k" one. The folding maps one code point to one, so "ß" does
// not match "ss".
TVariantRelationship CompareFolded(std::string_view x, std::string_view y) {
    std::int32_t px = 0;
    std::int32_t py = 0;
    const auto endX = static_cast<std::int32_t>(x.size());
    const auto endY = static_cast<std::int32_t>(y.size());
    while (px < endX && py < endY) {
        const std::int32_t cx = NextFoldedCodePoint(x, px);
        const std::int32_t cy = NextFoldedCodePoint(y, py);
        if (cx != cy) return Order(cx, cy);
    }
    // At least one text is used up here, and the one with something left is the greater: "ab"
    // beside "abc" gives Order(false, true), vrLessThan.
    return Order(px < endX, py < endY);
}

TVariantRelationship CompareText(std::string_view x, std::string_view y, bool ignoreCase) {
    if (ignoreCase) return CompareFolded(x, y);
    const int result = x.compare(y);  // unsigned bytes: code point order for UTF-8
    return Order(result, 0);
}

bool IsText(TVarType t) {
    return t == varString || t == varOleStr;
}

// Types of one Kind are read and compared alike. Whatever falls under Other ends in the error of
// VarCompareValue, unless it stands beside a Null.
enum class Kind { Empty, Null, Text, Exact, Currency, Real, Object, Error, Other };

Kind KindOf(TVarType t) {
    switch (t) {
        case varEmpty:
            return Kind::Empty;
        case varNull:
            return Kind::Null;
        case varString:
        case varOleStr:
            return Kind::Text;
        case varSmallint:
        case varInteger:
        case varByte:
        case varBoolean:
            return Kind::Exact;
        case varCurrency:
            return Kind::Currency;
        case varSingle:
        case varDouble:
        case varDate:
            return Kind::Real;
        case varDispatch:
        case varUnknown:
            return Kind::Object;
        case varError:
            return Kind::Error;
        default:
            return Kind::Other;
    }
}

bool IsNumber(Kind k) {
    return k == Kind::Empty || k == Kind::Exact || k == Kind::Currency || k == Kind::Real;
}

std::int64_t ExactOf(const Variant& v) {
    switch (v.VarType()) {
        case varSmallint:
            return v.SmallintValue();
        case varInteger:
            return v.IntegerValue();
        case varByte:
            return v.ByteValue();
        case varBoolean:
            return v.BooleanValue() ? -1 : 0;
        default:
            return 0;
    }
}

// Integers have at most 32 bits here, so the double holds them exactly.
double RealOf(const Variant& v) {
    switch (v.VarType()) {
        case varSingle:
            return v.SingleValue();
        case varDouble:
            return v.DoubleValue();
        case varDate:
            return v.DateValue();
        case varCurrency:
            return CurrToFloat(v.CurrencyValue());
        default:
            return static_cast<double>(ExactOf(v));
    }
}

// Brings integers to the scale of currency: 3 becomes 30000 and is greater than 2.5, held as
// 25000. A 32-bit value times the scale fits in 64 bits.
std::int64_t ScaledOf(const Variant& v) {
    return v.VarType() == varCurrency ? v.CurrencyValue() : ExactOf(v) * kCurrencyScale;
}

// A float on either side makes both doubles; otherwise currency and integers are compared as whole
// numbers, free of rounding.
TVariantRelationship CompareNumbers(const Variant& x, Kind kx, const Variant& y, Kind ky) {
    if (kx == Kind::Real || ky == Kind::Real) {
        const double a = RealOf(x);
        const double b = RealOf(y);
        // Order would call a NaN equal to anything, since both of its "less than" tests fail.
        if (std::isnan(a) || std::isnan(b)) return TVariantRelationship::vrNotEqual;
        return Order(a, b);
    }
    if (kx == Kind::Currency || ky == Kind::Currency) return Order(ScaledOf(x), ScaledOf(y));
    return Order(ExactOf(x), ExactOf(y));
}

const std::string& TextOf(const Variant& v) {
    // Static, because a reference to it leaves the function.
    static const std::string kEmpty;
    return IsText(v.VarType()) ? v.StringValue() : kEmpty;
}

}  // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b, bool ignoreCase) {
    const VarOperand x(a);
    const VarOperand y(b);
    const Kind kx = KindOf(x.Type());
    const Kind ky = KindOf(y.Type());
    if (kx == Kind::Null || ky == Kind::Null) {
        return kx == ky ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
    }
    if (kx == Kind::Object && ky == Kind::Object) {
        return x->ObjectValue() == y->ObjectValue() ? TVariantRelationship::vrEqual
                                                    : TVariantRelationship::vrNotEqual;
    }
    if (kx == Kind::Error && ky == Kind::Error) {
        return x->ErrorValue() == y->ErrorValue() ? TVariantRelationship::vrEqual
                                                  : TVariantRelationship::vrNotEqual;
    }
    const bool textX = kx == Kind::Text;
    const bool textY = ky == Kind::Text;
    // One side must be a real text. Two Empties fail this test and meet in CompareNumbers as 0 and
    // 0, which makes them equal.
    if ((textX || kx == Kind::Empty) && (textY || ky == Kind::Empty) && (textX || textY)) {
        return CompareText(TextOf(*x), TextOf(*y), ignoreCase);
    }
    // The text is not read as a number: "1" is greater than 9 too. Empty beside a text has been
    // dealt with above.
    if (textX && IsNumber(ky)) return TVariantRelationship::vrGreaterThan;
    if (textY && IsNumber(kx)) return TVariantRelationship::vrLessThan;
    if (IsNumber(kx) && IsNumber(ky)) return CompareNumbers(*x, kx, *y, ky);
    RaiseVariantError(VariantErrorKind::InvalidOperation);
}

Variant variant_compare_detail::Compare(VarCompareOp op, const Variant& a, const Variant& b,
                                        bool ignoreCase) {
    const VarOperand x(a);
    const VarOperand y(b);
    // Tested on the resolved operands, so that a Null behind a reference or a default value counts
    // as well.
    if (x.Type() == varNull || y.Type() == varNull) return Variant::Null();
    return Variant(Holds(op, VarCompareValue(*x, *y, ignoreCase)));
}

}  // namespace koralind::platform
