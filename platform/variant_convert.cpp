/*
 * Converts Variants by resolving the source, refusing kinds without a simple value, reducing the
 * rest to a Number and fitting that to the target. The VarTo routines reach the shared helpers
 * directly, apart from VarToSmallint, which goes through VarAsType. VarAsType first settles equal
 * types, objects, arrays, Empty and Null, then hands simple values to SimpleAsType. Currency
 * amounts stay scaled integers for as long as the target allows. Unreadable text and unsuitable
 * types raise a cast error, values beyond the target's range an overflow error.
 */
#include "platform/variant_convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/convert_error.h"
#include "platform/date_time_text.h"
#include "platform/number_text.h"
#include "platform/variant_operand.h"

namespace koralind::platform {

namespace {

// Exclusive limits of a date: 0001-01-01 is day -693593, 9999-12-31 day 2958465.
constexpr double kDateBelowMin = -693594.0;
// The limits lie a whole day outside the valid dates, so that a time on the outermost days still
// passes: 2958465.75 is 18:00 on 9999-12-31, and -693593.75 is 18:00 on 0001-01-01.
constexpr double kDateAboveMax = 2958466.0;
// Significant digits of a Single in text, the ones it holds reliably.
constexpr int kSingleDigits = 7;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's characters, so it is valid as long as they are. A text of
// nothing but blanks becomes empty.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// word must be given in lower case, because text alone is folded. The folding covers A to Z and
// does not depend on the locale.
bool EqualsNoCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != word[i]) return false;
    }
    return true;
}

// "&H" hexadecimal or "&O" octal digits worth at most 32 bits, taken as two's complement.
bool TryRadixText(std::string_view text, std::int32_t& value) {
    text = TrimBlanks(text);
    // The two marker characters need at least one digit after them.
    if (text.size() < 3 || text[0] != '&') return false;
    const char marker = text[1];
    const int base = (marker == 'H' || marker == 'h')   ? 16
                     : (marker == 'O' || marker == 'o') ? 8
                                                        : 0;
    if (base == 0) return false;
    // Unsigned, so that all 32 bits are usable and a minus sign is refused. A ninth significant
    // digit, as in "&H100000000", makes from_chars report an error.
    std::uint32_t bits = 0;
    const char* first = text.data() + 2;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, bits, base);
    // Every character must have been used, so "&H1G" is refused instead of being read as 1.
    if (error != std::errc() || end != last) return false;
    // The sign comes from bit 31 alone: "&HFFFF" is 65535, while "&HFFFFFFFF" is -1.
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// text without the thousand separators of its integer part; empty unless it has some and they
// stand between groups of three digits ("1,234,567.5"), so that "2,5" is never read as 25.
std::string WithoutThousandSeparators(std::string_view text, const FormatSettings& fs) {
    const std::string& separator = fs.ThousandSeparator;
    // If both separators were the same, a decimal part of three digits could not be told from a
    // group.
    if (separator.empty() || separator == fs.DecimalSeparator) return {};
    const size_t decimal =
        fs.DecimalSeparator.empty() ? std::string_view::npos : text.find(fs.DecimalSeparator);
    // Separators after the decimal separator are not looked at here; they stay in the result for
    // the number parser to judge.
    const std::string_view integerPart = text.substr(0, decimal);
    size_t pos = integerPart.find(separator);
    if (pos == std::string_view::npos) return {};
    size_t groupStart = pos;
    while (groupStart > 0 && IsDigit(integerPart[groupStart - 1])) --groupStart;
    // The first group needs one to three digits, so ",234" and "1234,567" are refused.
    if (groupStart == pos || pos - groupStart > 3) return {};
    // Whatever stands before the first separator, such as a sign, is copied unchecked, because the
    // parser reads the result afterwards.
    std::string result(integerPart.substr(0, pos));
    // Each pass takes one separator and exactly three digits. "1,234,567.5" grows from "1" to
    // "1234" and "1234567", and ".5" follows after the loop. At the end of the integer part the
    // comparison meets an empty rest, which cannot equal the non-empty separator.
    while (integerPart.compare(pos, separator.size(), separator) == 0) {
        const size_t group = pos + separator.size();
        size_t end = group;
        while (end < integerPart.size() && IsDigit(integerPart[end])) ++end;
        if (end - group != 3) return {};
        result.append(integerPart.substr(group, 3));
        pos = end;
    }
    // Keeps what follows the last group, such as an exponent in a text without decimals.
    result.append(integerPart.substr(pos));
    if (decimal != std::string_view::npos) result += text.substr(decimal);
    return result;
}

// Reads the amount straight into scaled units: "&H10" is 16 and gives 160000. The text is tried as
// it stands before any separators are removed. scaled is meaningful only when the result is true.
bool TryTextToCurrency(std::string_view text, std::int64_t& scaled, const FormatSettings& fs) {
    std::int32_t radix = 0;
    if (TryRadixText(text, radix)) {
        scaled = std::int64_t{radix} * kCurrencyScale;
        return true;
    }
    if (TryStrToCurr(text, scaled, fs)) return true;
    const std::string plain = WithoutThousandSeparators(text, fs);
    return !plain.empty() && TryStrToCurr(plain, scaled, fs);
}

// A simple value on its way to a number: exact integers, exact currency or a float.
struct Number {
    // Kept apart because a double holds whole numbers exactly only up to 2^53, while a currency
    // amount uses 64 bits.
    enum class Kind { Integer, Currency, Real };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;  // the value, or the currency amount × 10,000
    double real = 0;
};

Number IntegerNumber(std::int64_t value) {
    return {Number::Kind::Integer, value, 0};
}

Number RealNumber(double value) {
    return {Number::Kind::Real, 0, value};
}

// The target chooses the route. For currency the text becomes a scaled integer without passing
// through a double, so "0.1" is exactly 1000. For other targets "&H" and "&O" values stay integers
// and the rest becomes a float, which the caller rounds if it needs to.
Number TextNumber(const Variant& v, TVarType target, const FormatSettings& fs) {
    const std::string& text = v.StringValue();
    if (target == varCurrency) {
        std::int64_t scaled = 0;
        if (!TryTextToCurrency(text, scaled, fs)) RaiseVarCastError(v.VarType(), target);
        return {Number::Kind::Currency, scaled, 0};
    }
    std::int32_t radix = 0;
    if (TryRadixText(text, radix)) return IntegerNumber(radix);
    double value = 0;
    if (!TryVarTextToDouble(text, value, fs)) RaiseVarCastError(v.VarType(), target);
    return RealNumber(value);
}

// v is resolved (no reference, no object with a default value).
Number NumberOf(const Variant& v, TVarType target, const FormatSettings& fs) {
    switch (v.VarType()) {
        case varEmpty:
            return IntegerNumber(0);
        case varSmallint:
            return IntegerNumber(v.SmallintValue());
        case varInteger:
            return IntegerNumber(v.IntegerValue());
        case varByte:
            return IntegerNumber(v.ByteValue());
        case varBoolean:
            return IntegerNumber(v.BooleanValue() ? -1 : 0);
        case varSingle:
            return RealNumber(v.SingleValue());
        case varDouble:
            return RealNumber(v.DoubleValue());
        case varDate:
            return RealNumber(v.DateValue());
        case varCurrency:
            return {Number::Kind::Currency, v.CurrencyValue(), 0};
        case varString:
        case varOleStr:
            return TextNumber(v, target, fs);
        default:
            RaiseVarCastError(v.VarType(), target);
    }
}

// Currency amount rounded half to even to a whole number.
std::int64_t RoundCurrency(std::int64_t scaled) {
    // Division cuts toward zero, so rest carries the sign of the amount, which whole loses when it
    // is 0: -7500 has whole 0 and rest -7500 and becomes -1. Ties go to the even neighbour: 25000
    // stays 2, 35000 becomes 4 and -35000 becomes -4.
    std::int64_t whole = scaled / kCurrencyScale;
    const std::int64_t rest = scaled % kCurrencyScale;
    const std::int64_t half = kCurrencyScale / 2;
    const std::int64_t magnitude = rest < 0 ? -rest : rest;
    if (magnitude > half || (magnitude == half && whole % 2 != 0)) whole += rest < 0 ? -1 : 1;
    return whole;
}

// Gives the value as a whole number within low..high, both included, or raises. Callers can
// therefore narrow the result to the target type without loss.
std::int64_t RangedInteger(const Variant& v, TVarType target, std::int64_t low, std::int64_t high,
                           const FormatSettings& fs) {
    const Number n = NumberOf(v, target, fs);
    std::int64_t result = 0;
    switch (n.kind) {
        case Number::Kind::Integer:
            result = n.integer;
            break;
        case Number::Kind::Currency:
            result = RoundCurrency(n.integer);
            break;
        case Number::Kind::Real:
            // A float that does not fit in 64 bits is an overflow before the target's own range is
            // even looked at.
            if (!TryRoundToInt64(n.real, result)) RaiseVarOverflowError(v.VarType(), target);
            break;
    }
    // Tested after rounding: 32767.4 still fits a Smallint, but 32767.5 rounds to 32768 and
    // overflows.
    if (result < low || result > high) RaiseVarOverflowError(v.VarType(), target);
    return result;
}

// The integer field means whole units or scaled currency depending on kind, so it must not be read
// without looking at kind.
double RealOf(const Number& n) {
    switch (n.kind) {
        case Number::Kind::Integer:
            return static_cast<double>(n.integer);
        case Number::Kind::Currency:
            return CurrToFloat(n.integer);
        case Number::Kind::Real:
            return n.real;
    }
    return 0;
}

// Widening a Single exposes digits it does not really hold: 0.1 would show as 0.100000001490116.
// Writing seven digits and reading them back gives the double nearest to the short decimal, which
// then prints as 0.1.
std::string SingleText(float value, const FormatSettings& fs) {
    // Infinities and NaN have no digits to round.
    if (!std::isfinite(value)) return FloatToStr(value, fs);
    char digits[32];
    // The precision counts digits after the point, and scientific form has one before it, hence
    // the minus one. The longest result, such as "-1.234567e+38", fits easily in the buffer.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, double{value},
                                            std::chars_format::scientific, kSingleDigits - 1);
    double rounded = 0;
    std::from_chars(digits, end, rounded);
    return FloatToStr(rounded, fs);
}

std::string DateText(double value, TVarType target, const FormatSettings& fs) {
    const double days = std::trunc(value);
    try {
        // Comes first, so that 0, which has neither a day nor a time, is written as a time. Values
        // such as -0.25 also cut to zero days and end here.
        if (days == 0) return TimeToStr(value, fs);
        if (value == days) return DateToStr(value, fs);
        return DateTimeToStr(value, fs);
    } catch (const EConvertError&) {
        // Callers get the same kind of error for an unprintable date as for any other failed
        // conversion.
        RaiseVarCastError(varDate, target);
    }
}

// v is resolved and not Null.
std::string TextOf(const Variant& v, TVarType target, const FormatSettings& fs) {
    switch (v.VarType()) {
        case varEmpty:
            return {};
        case varSmallint:
            return IntToStr(v.SmallintValue());
        case varInteger:
            return IntToStr(v.IntegerValue());
        case varByte:
            return IntToStr(v.ByteValue());
        case varSingle:
            return SingleText(v.SingleValue(), fs);
        case varDouble:
            return FloatToStr(v.DoubleValue(), fs);
        case varCurrency:
            return CurrToStr(v.CurrencyValue(), fs);
        case varDate:
            return DateText(v.DateValue(), target, fs);
        case varBoolean:
            // Fixed words whatever fs says, so that TryVarTextToBoolean can read them back.
            return v.BooleanValue() ? "True" : "False";
        case varString:
        case varOleStr:
            return v.StringValue();
        default:
            RaiseVarCastError(v.VarType(), target);
    }
}

// Refuses sources with no simple value. An object that gets this far after resolving has no
// default value to read. Arrays carry varArray as a flag beside the element type, so it is tested
// as a bit. Empty passes and converts as zero.
void RequireSimpleSource(const Variant& v, TVarType target) {
    const TVarType from = v.VarType();
    if (from == varNull || from == varError || from == varDispatch || from == varUnknown ||
        (from & varArray) != 0) {
        RaiseVarCastError(from, target);
    }
}

float SingleOf(const Variant& v, const FormatSettings& fs) {
    const double value = RealOf(NumberOf(v, varSingle, fs));
    // Infinities and NaN go through, because a float has them too. A finite value such as 1e39
    // would otherwise be cast out of range.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        RaiseVarOverflowError(v.VarType(), varSingle);
    }
    return static_cast<float>(value);
}

std::int64_t CurrencyOf(const Variant& v, const FormatSettings& fs) {
    const Number n = NumberOf(v, varCurrency, fs);
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kCurrencyScale;
    std::int64_t scaled = 0;
    switch (n.kind) {
        case Number::Kind::Currency:
            return n.integer;
        case Number::Kind::Integer:
            // Tested before multiplying, because signed overflow is undefined. kLimit is the
            // largest whole amount whose scaled form fits in 64 bits.
            if (n.integer > kLimit || n.integer < -kLimit) {
                RaiseVarOverflowError(v.VarType(), varCurrency);
            }
            return n.integer * kCurrencyScale;
        case Number::Kind::Real:
            if (!TryFloatToCurr(n.real, scaled)) RaiseVarOverflowError(v.VarType(), varCurrency);
            return scaled;
    }
    return 0;
}

double DateOf(const Variant& v, const FormatSettings& fs) {
    // Text goes to the date parser alone and is not tried as a number of days.
    if (v.VarType() == varString || v.VarType() == varOleStr) {
        TDateTime value = 0;
        if (!TryStrToDateTime(v.StringValue(), value, fs)) RaiseVarCastError(v.VarType(), varDate);
        return value;
    }
    const double value = RealOf(NumberOf(v, varDate, fs));
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(value > kDateBelowMin && value < kDateAboveMax)) {
        RaiseVarOverflowError(v.VarType(), varDate);
    }
    return value;
}

bool BooleanOf(const Variant& v, const FormatSettings& fs) {
    if (v.VarType() == varString || v.VarType() == varOleStr) {
        bool value = false;
        // Text that is neither word falls through to the number rules: "0" is False, "-2.5" is
        // True, and "yes" raises a cast error.
        if (TryVarTextToBoolean(v.StringValue(), value)) return value;
    }
    const Number n = NumberOf(v, varBoolean, fs);
    // The scaled amount serves as well as the value here: 0.0001 is held as 1 and counts as True.
    return n.kind == Number::Kind::Real ? n.real != 0 : n.integer != 0;
}

std::uint8_t ByteOf(const Variant& v, const FormatSettings& fs) {
    // A Boolean's 16 bits cut to 8: True is 255.
    if (v.VarType() == varBoolean) return v.BooleanValue() ? 255 : 0;
    // Other types get no such cut: the Integer -1 raises an overflow although True gives 255.
    return static_cast<std::uint8_t>(RangedInteger(v, varByte, 0, 255, fs));
}

// Expects the type without its array flag. varVariant lies within the OLE run from varEmpty to
// varUnknown, and VarAsType needs it to pass.
bool IsValidBaseType(TVarType type) {
    return (type >= varEmpty && type <= varUnknown) || type == varByte || type == varString;
}

// Rewraps the same reference under the other type; no default value is read. Empty becomes a null
// reference, while Null raises like any other type.
Variant ObjectAsType(const Variant& v, TVarType type) {
    const TVarType from = v.VarType();
    if (from != varDispatch && from != varUnknown && from != varEmpty)
        RaiseVarCastError(from, type);
    VariantObjectRef object = from == varEmpty ? nullptr : v.ObjectValue();
    return type == varDispatch ? Variant::FromDispatch(std::move(object))
                               : Variant::FromUnknown(std::move(object));
}

// v must already be resolved, and not an array. Each result is built with exactly the requested
// type, which VarToSmallint relies on.
Variant SimpleAsType(const Variant& v, TVarType type, const FormatSettings& fs) {
    RequireSimpleSource(v, type);
    switch (type) {
        case varSmallint:
            return Variant::FromSmallint(static_cast<std::int16_t>(
                RangedInteger(v, type, std::numeric_limits<std::int16_t>::min(),
                              std::numeric_limits<std::int16_t>::max(), fs)));
        case varInteger:
            return Variant(VarToInteger(v, fs));
        case varByte:
            return Variant::FromByte(ByteOf(v, fs));
        case varSingle:
            return Variant(SingleOf(v, fs));
        case varDouble:
            return Variant(RealOf(NumberOf(v, type, fs)));
        case varCurrency:
            return Variant::FromCurrency(CurrencyOf(v, fs));
        case varDate:
            return Variant::FromDate(DateOf(v, fs));
        case varBoolean:
            return Variant(BooleanOf(v, fs));
        case varString:
            return Variant(TextOf(v, type, fs));
        case varOleStr:
            return Variant::FromOleStr(TextOf(v, type, fs));
        default:
            // Reached by targets that are valid types but have no conversion from simple values,
            // such as varError.
            RaiseVarCastError(v.VarType(), type);
    }
}

}  // namespace

// The text is tried as it stands first, then without thousand separators. An empty plain means
// there were none to remove or they were misplaced, so no second attempt is made.
bool TryVarTextToDouble(std::string_view text, double& value, const FormatSettings& fs) {
    std::int32_t radix = 0;
    if (TryRadixText(text, radix)) {
        value = radix;
        return true;
    }
    if (TryStrToFloat(text, value, fs)) return true;
    const std::string plain = WithoutThousandSeparators(text, fs);
    return !plain.empty() && TryStrToFloat(plain, value, fs);
}

// value is left untouched when the text is neither word, and callers then go on to read the text
// as a number.
bool TryVarTextToBoolean(std::string_view text, bool& value) {
    text = TrimBlanks(text);
    if (EqualsNoCase(text, "true")) {
        value = true;
        return true;
    }
    if (EqualsNoCase(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

Variant VarAsType(const Variant& value, TVarType type, const FormatSettings& fs) {
    // Besides the base type, a target may carry the array flag and nothing else; a by-reference
    // target is refused.
    const bool isArrayType = (type & ~varTypeMask) == varArray;
    if ((type & ~varTypeMask) != 0 && !isArrayType) RaiseVariantError(VariantErrorKind::BadType);
    if (!IsValidBaseType(type & varTypeMask)) RaiseVariantError(VariantErrorKind::BadType);
    // Looks through a reference but leaves an object as it is, so that asking for an object type
    // returns the object and not its default value.
    const Variant& held = GetRefVariant(value);
    if (held.VarType() == type || type == varVariant) return held;
    if (type == varDispatch || type == varUnknown) return ObjectAsType(held, type);
    // From here on an object is replaced by its default value, so the type has to be compared with
    // the target once more.
    const VarOperand operand(held);
    const Variant& v = *operand;
    const TVarType from = v.VarType();
    if (from == type) return v;
    // An array wanted as its own type has returned by now; what is left would need a conversion of
    // its elements.
    if (isArrayType || (from & varArray) != 0) RaiseVarCastError(from, type);
    if (type == varEmpty || type == varNull) {
        // Equal types have returned above, so this lets through just Empty to Null and Null to
        // Empty.
        if (from != varEmpty && from != varNull) RaiseVarCastError(from, type);
        return type == varNull ? Variant::Null() : Variant();
    }
    return SimpleAsType(v, type, fs);
}

// VarAsType returns a Smallint or raises, so the value can be read without a check.
std::int16_t VarToSmallint(const Variant& value, const FormatSettings& fs) {
    return VarAsType(value, varSmallint, fs).SmallintValue();
}

std::int32_t VarToInteger(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    // Saves an Integer the trip through Number and the range test.
    if (v.Type() == varInteger) return v->IntegerValue();
    RequireSimpleSource(*v, varInteger);
    return static_cast<std::int32_t>(RangedInteger(*v, varInteger,
                                                   std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max(), fs));
}

// This routine and those down to VarToBoolean take the same steps: resolve the operand, refuse
// Null, errors, objects and arrays, then call the helper for the type.
std::uint8_t VarToByte(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    RequireSimpleSource(*v, varByte);
    return ByteOf(*v, fs);
}

float VarToSingle(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    RequireSimpleSource(*v, varSingle);
    return SingleOf(*v, fs);
}

double VarToDouble(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    RequireSimpleSource(*v, varDouble);
    // No range test is needed, since a double covers the range of every source. A date gives its
    // day count.
    return RealOf(NumberOf(*v, varDouble, fs));
}

std::int64_t VarToCurrency(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    RequireSimpleSource(*v, varCurrency);
    return CurrencyOf(*v, fs);
}

TDateTime VarToDateTime(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    RequireSimpleSource(*v, varDate);
    return DateOf(*v, fs);
}

bool VarToBoolean(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    RequireSimpleSource(*v, varBoolean);
    return BooleanOf(*v, fs);
}

std::string VarToStr(const Variant& value, const FormatSettings& fs) {
    const VarOperand v(value);
    // Must come before RequireSimpleSource, which raises for Null.
    if (v.Type() == varNull) return {};
    RequireSimpleSource(*v, varString);
    return TextOf(*v, varString, fs);
}

}  // namespace koralind::platform
