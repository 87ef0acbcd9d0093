/*
 * Writes values as VBScript text and recognises texts that stand for Booleans or dates. VbsText
 * formats Double and Single itself and leaves other types to the platform, while the two readers
 * answer by their return value and do not throw for a text that fails to match. The decimal
 * separator and the number test follow the current format settings.
 */
#include "script/vbscript/vbs_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/date_time_text.h"
#include "platform/format_settings.h"
#include "platform/number_text.h"
#include "platform/variant_convert.h"
#include "platform/variant_operand.h"

namespace koralind::script::vbscript {

namespace {

// Fifteen digits hide binary rounding noise: 0.1 + 0.2 is written 0.3, not 0.30000000000000004.
constexpr int kDoubleDigits = 15;
constexpr int kSingleDigits = 7;

// The "general" form with the given significant digits, which is what VBScript's conversion
// writes; a negative zero is written "0".
template <typename Float>
std::string GeneralNumberText(Float value, int digits) {
    if (!std::isfinite(value)) return platform::FloatToStr(value);
    if (value == 0) return "0";
    // Ample room: with 15 digits the longest form, such as -1.23456789012345e-300, takes 22
    // characters.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, error == std::errc() ? end : buffer);
    const std::string& separator = platform::CurrentFormatSettings().DecimalSeparator;
    std::string out;
    for (char c : text) {
        // std::to_chars writes a point whatever the locale, so the separator, which may be longer
        // than one character, is put in here. Upper-casing affects only the exponent's e.
        if (c == '.') {
            out += separator;
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace

std::string VbsText(const platform::Variant& value) {
    const platform::VarOperand v(value);
    switch (v.Type()) {
        case platform::varDouble:
            return GeneralNumberText(v->DoubleValue(), kDoubleDigits);
        case platform::varSingle:
            return GeneralNumberText(v->SingleValue(), kSingleDigits);
        default:
            return platform::VarToStr(*v);
    }
}

namespace {

// Only a is upper-cased, so b must be given in upper case or its letters never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
}

}  // namespace

bool TryHashBooleanText(std::string_view text, bool& value) {
    if (EqualsNoCase(text, "#TRUE#")) {
        value = true;
        return true;
    }
    if (EqualsNoCase(text, "#FALSE#")) {
        value = false;
        return true;
    }
    // value is left untouched here.
    return false;
}

bool IsDateText(std::string_view text) {
    double number = 0;
    // The number test comes first, so a text that reads as a number is refused even if the date
    // reader would take it.
    if (platform::TryVarTextToDouble(text, number, platform::CurrentFormatSettings())) return false;
    return platform::TryStrToDateTime(text, number);
}

}  // namespace koralind::script::vbscript
