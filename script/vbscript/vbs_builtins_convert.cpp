// Conversion, math and type-test routines of the run-time library.

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/date_time_text.h"
#include "platform/number_text.h"
#include "platform/variant_array.h"
#include "platform/variant_ops.h"
#include "script/vbscript/vbs_builtin_args.h"
#include "script/vbscript/vbs_objects.h"

namespace koralind::script::vbscript {

namespace {

using platform::TVarType;
using platform::Variant;

// Implements the conversions, arithmetic, random numbers, type tests and array bounds that a
// script can call. The routines take their arguments from the BuiltinCall, through the argument
// helpers where a plain value is needed or straight from args where the raw variant matters, and
// hand back a Variant. Most conversions share one path into the platform's variant casts, while
// Int and Fix, Hex and Oct, and LBound and UBound are pairs over a common worker. Rnd and
// Randomize share one generator state that outlives the call. AddConversionBuiltins publishes the
// routines together with their argument limits.
Variant Convert(BuiltinCall& call, TVarType type) {
    return platform::VarAsType(NotNull(call, 0), type);
}

Variant CBool(BuiltinCall& call) {
    const Variant value = NotNull(call, 0);
    bool flag = false;
    // Text is first tried in the form TryHashBooleanText accepts. Text it turns down, and any
    // value that is not text, goes to the platform's ordinary Boolean conversion.
    if (platform::VarIsStr(value) && TryHashBooleanText(value.StringValue(), flag)) {
        return Variant(flag);
    }
    return platform::VarAsType(value, platform::varBoolean);
}
Variant CByte(BuiltinCall& call) {
    return Convert(call, platform::varByte);
}
Variant CCur(BuiltinCall& call) {
    return Convert(call, platform::varCurrency);
}
Variant CDate(BuiltinCall& call) {
    return Convert(call, platform::varDate);
}
Variant CDbl(BuiltinCall& call) {
    return Convert(call, platform::varDouble);
}
// The language's Integer has 16 bits, so the target is varSmallint; the platform's varInteger is
// the 32-bit Long that CLng gives.
Variant CInt(BuiltinCall& call) {
    return Convert(call, platform::varSmallint);
}
Variant CLng(BuiltinCall& call) {
    return Convert(call, platform::varInteger);
}
Variant CSng(BuiltinCall& call) {
    return Convert(call, platform::varSingle);
}
Variant CStr(BuiltinCall& call) {
    return TextValue(Text(call, 0));
}

// Whole numbers stay of their type; anything else is a Double.
Variant Rounded(BuiltinCall& call, double (*round)(double)) {
    // Null passes through as Null and is tested first, before the value is fetched and its type
    // examined.
    if (IsNullArg(call, 0)) return Variant::Null();
    const Variant v = Value(call, 0);
    // The stored type decides the result type, so Int and Fix differ only in the round function:
    // for -2.5 floor gives -3 and trunc gives -2.
    switch (v.VarType()) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varByte:
            return v;
        // True counts as -1 in the language, so Int(True) is the Integer -1, not 1.
        case platform::varBoolean:
            return Variant::FromSmallint(v.BooleanValue() ? -1 : 0);
        case platform::varEmpty:
            return Variant::FromSmallint(0);
        // Currency is rounded by way of a double and then turned back, so the script still gets a
        // Currency.
        case platform::varCurrency: {
            const double whole = round(platform::CurrToFloat(v.CurrencyValue()));
            return Variant::FromCurrency(platform::FloatToCurr(whole));
        }
        case platform::varDate:
            return Variant::FromDate(round(v.DateValue()));
        // Single, Double and text arrive here; text is converted to a number first, so Int("2.7")
        // is the Double 2.
        default:
            return Variant(round(platform::VarToDouble(v)));
    }
}

Variant Int(BuiltinCall& call) {
    return Rounded(call, [](double x) { return std::floor(x); });
}
Variant Fix(BuiltinCall& call) {
    return Rounded(call, [](double x) { return std::trunc(x); });
}

// Keeps the argument's own type where it can: a value that is not negative comes back unchanged,
// except that text becomes a Double and Empty becomes the Integer 0. A negative value, text
// included, is negated by VarNeg under the current format settings.
Variant Abs(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const Variant v = Value(call, 0);
    const bool negative = platform::VarToDouble(v) < 0;
    if (v.VarType() == platform::varEmpty) return Variant::FromSmallint(0);
    return negative ? platform::VarNeg(v, platform::CurrentFormatSettings())
                    : (platform::VarIsStr(v) ? Variant(platform::VarToDouble(v)) : v);
}

// Gives the sign as an Integer of -1, 0 or 1. There is no branch that returns Null, unlike Abs and
// Int.
Variant Sgn(BuiltinCall& call) {
    const double x = Number(call, 0);
    return Variant::FromSmallint(static_cast<std::int16_t>(x > 0 ? 1 : x < 0 ? -1 : 0));
}

// Round(number[, digits]): half to even, as the language does.
Variant Round(BuiltinCall& call) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const Variant v = Value(call, 0);
    const std::int32_t digits = IntegerOr(call, 1, 0);
    // The limit of 15 keeps the scale at or below 10^15, a power of ten that a double holds
    // exactly.
    Require(digits >= 0 && digits <= 15);
    // Whole types have no fraction to round, so they return with their type kept. Everything that
    // passes this point comes back as a Double.
    if (v.VarType() == platform::varSmallint || v.VarType() == platform::varInteger ||
        v.VarType() == platform::varByte) {
        return v;
    }
    const double scale = std::pow(10.0, digits);
    // The wanted digits are shifted to the left of the point, rounded there and shifted back: for
    // 1.25 with one digit, 12.5 becomes 12 and the result is 1.2.
    const double scaled = platform::VarToDouble(v) * scale;
    double whole = std::nearbyint(scaled);
    // An exact tie is settled by rounding half the value and doubling it, which can only give an
    // even number: 2.5 gives 1.25, then 1, then 2, while 3.5 gives 1.75, then 2, then 4.
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        whole = 2.0 * std::nearbyint(scaled / 2.0);
    }
    return Variant(whole / scale);
}

// Turns an infinite or NaN result into the script's overflow error, so that it does not reach a
// variable. Exp(710), for example, is beyond the range of a double.
double Checked(double value) {
    if (!std::isfinite(value)) RaiseRuntime(kErrOverflow);
    return value;
}

Variant Sqr(BuiltinCall& call) {
    const double x = Number(call, 0);
    Require(x >= 0);
    return Variant(std::sqrt(x));
}

Variant Log(BuiltinCall& call) {
    const double x = Number(call, 0);
    // Zero is refused as well as negatives, since std::log would give minus infinity for it. The
    // comparison is also false for NaN.
    Require(x > 0);
    return Variant(std::log(x));
}

Variant Exp(BuiltinCall& call) {
    return Variant(Checked(std::exp(Number(call, 0))));
}
Variant Sin(BuiltinCall& call) {
    return Variant(std::sin(Number(call, 0)));
}
Variant Cos(BuiltinCall& call) {
    return Variant(std::cos(Number(call, 0)));
}
Variant Tan(BuiltinCall& call) {
    return Variant(std::tan(Number(call, 0)));
}
Variant Atn(BuiltinCall& call) {
    return Variant(std::atan(Number(call, 0)));
}

// Builds the text from the last digit to the first, putting each remainder in front: 255 in radix
// 16 gives F, then FF. The radix must lie between 2 and 16, the span of the digit table.
std::string Digits(std::uint32_t value, unsigned radix) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The test comes after the first pass so that zero yields "0" and not an empty text.
    do {
        out.insert(out.begin(), kDigits[value % radix]);
        value /= radix;
    } while (value != 0);
    return out;
}

// A negative Integer shows its 16 bits, a negative Long its 32.
Variant InRadix(BuiltinCall& call, unsigned radix) {
    if (IsNullArg(call, 0)) return Variant::Null();
    const Variant v = Value(call, 0);
    std::int32_t value = platform::VarToInteger(v);
    // The width follows the type of the argument, not its size, so the same number can print in
    // two ways: -1 as an Integer is FFFF in hexadecimal, and as a Long it is FFFFFFFF.
    const bool sixteenBits = v.VarType() == platform::varSmallint ||
                             v.VarType() == platform::varByte ||
                             v.VarType() == platform::varBoolean;
    if (value < 0 && sixteenBits)
        return TextValue(Digits(static_cast<std::uint16_t>(value), radix));
    return TextValue(Digits(static_cast<std::uint32_t>(value), radix));
}

Variant Hex(BuiltinCall& call) {
    return InRadix(call, 16);
}
Variant Oct(BuiltinCall& call) {
    return InRadix(call, 8);
}

// Rnd and Randomize: the classic 24-bit generator of the language.
struct RandomState {
    // The fixed start value makes a script that never calls Randomize see the same sequence in
    // each new process; the first number drawn is about 0.7055475.
    std::uint32_t seed = 0x50000;
    float last = 0;
};

// The state is a function-local static, so all interpreters in the process draw from one sequence,
// and a Randomize in one script moves the numbers of the others.
RandomState& Random() {
    static RandomState state;
    return state;
}

float NextRandom() {
    RandomState& r = Random();
    // The product may wrap at 32 bits without harm, because only the low 24 bits are kept. From
    // 0x50000 the next seed is 0xB49EC3.
    r.seed = (r.seed * 1140671485u + 12820163u) & 0xFFFFFFu;
    // A seed of 24 bits fits a float exactly, so dividing by 2^24 gives a number from 0 up to, but
    // not including, 1.
    r.last = static_cast<float>(r.seed) / 16777216.0f;
    return r.last;
}

Variant Rnd(BuiltinCall& call) {
    if (Given(call, 0)) {
        const float x = platform::VarToSingle(NotNull(call, 0));
        // Rnd(0) repeats the last number and leaves the sequence where it is. Before the first
        // draw that number is 0.
        if (x == 0) return Variant(Random().last);
        // A negative argument sets the seed from its own bits and then draws, so the same negative
        // number gives the same result each time. A positive one simply draws the next number.
        if (x < 0) {
            std::uint32_t bits;
            static_assert(sizeof bits == sizeof x);
            std::memcpy(&bits, &x, sizeof bits);
            // The top byte is added in because the mask would drop it: -1 and -4 differ only in
            // that byte, and give the seeds 0x8000BF and 0x8000C0.
            Random().seed = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    return Variant(NextRandom());
}

Variant Randomize(BuiltinCall& call) {
    double seed = 0;
    if (Given(call, 0)) {
        seed = Number(call, 0);
    } else {
        // The remainder stays below 86,400,000, which a double holds exactly.
        seed = static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count() %
                                   86400000);
    }
    std::uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    // The upper half is folded into the lower because small whole numbers have only zero bits
    // there; 1.0 gives 0xF00000 where the lower half alone would give 0. The seed is replaced
    // outright, so Randomize with the same number restarts the same sequence, while the value that
    // Rnd(0) repeats is left alone.
    Random().seed = static_cast<std::uint32_t>((bits ^ (bits >> 32)) & 0xFFFFFFu);
    return Variant();
}

// --- type tests ---

Variant IsArray(BuiltinCall& call) {
    // The argument is read directly, since the question is which kind of variant was passed and
    // not what it converts to. The minimum of one argument in the table makes the index valid.
    return Variant(platform::VarIsArray(call.args[0]));
}
Variant IsEmpty(BuiltinCall& call) {
    return Variant(platform::VarIsEmpty(call.args[0]));
}
Variant IsNull(BuiltinCall& call) {
    return Variant(platform::VarIsNull(call.args[0]));
}
Variant IsObject(BuiltinCall& call) {
    return Variant(platform::VarIsObject(call.args[0]));
}

// An object is numeric when its default value is; one without a default value is not.
Variant IsNumeric(BuiltinCall& call) {
    Variant v = platform::GetRefVariant(call.args[0]);
    // A reference to Nothing skips the default-value call and ends in the default case below as
    // not numeric.
    if (platform::VarIsObject(v) && v.ObjectValue()) {
        try {
            v = call.interpreter.DefaultValue(v);
        } catch (const VbsError&) {
            return Variant(false);
        }
    }
    // Empty counts as numeric, while Null, dates and arrays do not. Text counts when it parses
    // under the current format settings.
    switch (v.VarType()) {
        case platform::varEmpty:
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varSingle:
        case platform::varDouble:
        case platform::varCurrency:
        case platform::varBoolean:
        case platform::varByte:
            return Variant(true);
        case platform::varString:
        case platform::varOleStr: {
            double ignored = 0;
            return Variant(platform::TryVarTextToDouble(v.StringValue(), ignored,
                                                        platform::CurrentFormatSettings()));
        }
        default:
            return Variant(false);
    }
}

Variant IsDate(BuiltinCall& call) {
    // No conversion is tried on numbers: only a stored Date, or text that reads as a date, answers
    // True.
    const Variant& v = platform::GetRefVariant(call.args[0]);
    if (v.VarType() == platform::varDate) return Variant(true);
    if (!platform::VarIsStr(v)) return Variant(false);
    return Variant(IsDateText(v.StringValue()));
}

std::string BaseTypeName(TVarType type) {
    switch (type) {
        case platform::varEmpty:
            return "Empty";
        case platform::varNull:
            return "Null";
        case platform::varSmallint:
            return "Integer";
        case platform::varInteger:
            return "Long";
        case platform::varSingle:
            return "Single";
        case platform::varDouble:
            return "Double";
        case platform::varCurrency:
            return "Currency";
        case platform::varDate:
            return "Date";
        case platform::varString:
        case platform::varOleStr:
            return "String";
        case platform::varDispatch:
            return "Object";
        case platform::varError:
            return "Error";
        case platform::varBoolean:
            return "Boolean";
        case platform::varVariant:
            return "Variant";
        case platform::varUnknown:
            return "Unknown";
        case platform::varByte:
            return "Byte";
        default:
            return "Unknown";
    }
}

Variant TypeName(BuiltinCall& call) {
    const Variant& v = platform::GetRefVariant(call.args[0]);
    // Arrays are tested first because the array flag is part of the type. Masking it off leaves
    // the element type, so an array of Variants is named "Variant()".
    if (platform::VarIsArray(v))
        return TextValue(BaseTypeName(v.VarType() & platform::varTypeMask) + "()");
    if (platform::VarIsObject(v)) {
        if (!v.ObjectValue()) return TextValue("Nothing");
        // An instance of a script class reports the name from its declaration. An object that
        // matches neither cast is named after its variant type.
        if (const auto* instance = dynamic_cast<const ClassInstance*>(v.ObjectValue().get())) {
            return TextValue(instance->Decl().name);
        }
        if (dynamic_cast<const ErrObject*>(v.ObjectValue().get()) != nullptr)
            return TextValue("ErrObject");
    }
    return TextValue(BaseTypeName(v.VarType()));
}

Variant VarType(BuiltinCall& call) {
    const Variant& v = platform::GetRefVariant(call.args[0]);
    TVarType type = v.VarType();
    // The platform's own string type is reported as varOleStr, so that a script can compare the
    // result with vbString. Only the type bits change; flags such as the array flag stay.
    if ((type & platform::varTypeMask) == platform::varString) {
        type = static_cast<TVarType>((type & ~platform::varTypeMask) | platform::varOleStr);
    }
    return Variant(static_cast<std::int32_t>(type));
}

// --- arrays ---

Variant ArrayOf(BuiltinCall& call) {
    std::vector<Variant> values;
    // A reference is followed and its value copied, so that the array does not hold links to the
    // caller's variables.
    for (const Variant& arg : call.args) values.push_back(platform::VarCopyIndirect(arg));
    return platform::VarArrayOf(values);
}

Variant Bound(BuiltinCall& call, bool upper) {
    if (!platform::VarIsArray(call.args[0])) RaiseRuntime(kErrTypeMismatch);
    // Dimensions count from 1, which is also the default. One outside the array's range raises the
    // subscript error, and an argument that is not an array has already raised a type mismatch.
    const std::int32_t dim = IntegerOr(call, 1, 1);
    if (dim < 1 || dim > platform::VarArrayDimCount(call.args[0])) RaiseRuntime(kErrSubscript);
    return Variant(upper ? platform::VarArrayHighBound(call.args[0], dim)
                         : platform::VarArrayLowBound(call.args[0], dim));
}

Variant LBound(BuiltinCall& call) {
    return Bound(call, false);
}
Variant UBound(BuiltinCall& call) {
    return Bound(call, true);
}

}  // namespace

// The two numbers are the least and greatest argument counts. Routines that index args[0] without
// a test rely on a minimum of 1, so lowering one here means adding a test there.
void AddConversionBuiltins(void (*add)(BuiltinInfo info)) {
    add({"CBool", CBool, 1, 1, {}});
    add({"CByte", CByte, 1, 1, {}});
    add({"CCur", CCur, 1, 1, {}});
    add({"CDate", CDate, 1, 1, {}});
    add({"CDbl", CDbl, 1, 1, {}});
    add({"CInt", CInt, 1, 1, {}});
    add({"CLng", CLng, 1, 1, {}});
    add({"CSng", CSng, 1, 1, {}});
    add({"CStr", CStr, 1, 1, {}});
    add({"Int", Int, 1, 1, {}});
    add({"Fix", Fix, 1, 1, {}});
    add({"Abs", Abs, 1, 1, {}});
    add({"Sgn", Sgn, 1, 1, {}});
    add({"Round", Round, 1, 2, {}});
    add({"Sqr", Sqr, 1, 1, {}});
    add({"Log", Log, 1, 1, {}});
    add({"Exp", Exp, 1, 1, {}});
    add({"Sin", Sin, 1, 1, {}});
    add({"Cos", Cos, 1, 1, {}});
    add({"Tan", Tan, 1, 1, {}});
    add({"Atn", Atn, 1, 1, {}});
    add({"Hex", Hex, 1, 1, {}});
    add({"Oct", Oct, 1, 1, {}});
    add({"Rnd", Rnd, 0, 1, {}});
    add({"Randomize", Randomize, 0, 1, {}});
    add({"IsArray", IsArray, 1, 1, {}});
    add({"IsDate", IsDate, 1, 1, {}});
    add({"IsEmpty", IsEmpty, 1, 1, {}});
    add({"IsNull", IsNull, 1, 1, {}});
    add({"IsNumeric", IsNumeric, 1, 1, {}});
    add({"IsObject", IsObject, 1, 1, {}});
    add({"TypeName", TypeName, 1, 1, {}});
    add({"VarType", VarType, 1, 1, {}});
    add({"Array", ArrayOf, 0, 1024, {}});
    add({"LBound", LBound, 1, 2, {}});
    add({"UBound", UBound, 1, 2, {}});
}

}  // namespace koralind::script::vbscript
