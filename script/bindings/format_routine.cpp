/*
 * Builds text from a format string and a list of Variants, in the manner of Delphi's Format.
 * TFormatter walks the format once, copying plain characters and turning each "%" specifier into
 * text in three steps: parse it, fetch and convert its argument, pad it to the width. Two cursors
 * carry the state, one in the format and one in the arguments, and parsing can move both because
 * "*" consumes an argument. A malformed specifier or a missing argument raises EConvertError, and
 * no partial text is returned.
 */
#include "script/bindings/format_routine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "platform/convert_error.h"
#include "platform/number_text.h"
#include "platform/variant_convert.h"

namespace koralind::script {
namespace {

using platform::Variant;

// One "%..." specifier as written.
struct TSpecifier {
    // Zero-based position of the argument; when absent, the argument after the last one used is
    // taken.
    std::optional<std::size_t> index;
    bool leftAlign = false;
    std::optional<std::size_t> width;
    std::optional<std::size_t> precision;
    // Stored in lower case by ReadSpecifier, so Convert and FixedPattern compare with lower-case
    // letters only.
    char type = 0;
};

// Good for one Run, since the cursors are not reset. It holds views of the format and the
// arguments, so both must outlive it.
class TFormatter {
public:
    TFormatter(std::string_view format, std::span<const Variant> args)
        : format_(format), args_(args) {}

    std::string Run() {
        std::string out;
        while (pos_ < format_.size()) {
            const char c = format_[pos_++];
            if (c != '%') {
                out += c;
                continue;
            }
            if (pos_ < format_.size() && format_[pos_] == '%') {
                out += '%';
                ++pos_;
                continue;
            }
            // Parsing must finish before the value is fetched, because "*" takes its arguments
            // first: "%*d" with 5 and 42 reads width 5, then formats 42 as "   42".
            const TSpecifier spec = ReadSpecifier();
            out += Pad(spec, Convert(spec, NextArgument(spec)));
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw platform::EConvertError("Format '" + std::string(format_) +
                                      "' invalid or incompatible with argument");
    }

    // Returns no value, and leaves the position alone, when neither a digit nor "*" comes next;
    // callers use that to tell an absent number from 0.
    std::optional<std::size_t> ReadNumber() {
        if (pos_ >= format_.size()) return std::nullopt;
        // "*" takes the number from the next argument.
        if (format_[pos_] == '*') {
            ++pos_;
            // The blank specifier has no index, so this takes the next argument in turn and moves
            // the cursor past it.
            const std::int32_t value = Integer(NextArgument(TSpecifier{}));
            if (value < 0) Invalid();
            return static_cast<std::size_t>(value);
        }
        if (format_[pos_] < '0' || format_[pos_] > '9') return std::nullopt;
        std::size_t value = 0;
        while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
            value = value * 10 + static_cast<std::size_t>(format_[pos_++] - '0');
            // Checked after each digit, so value stays small enough that multiplying by ten cannot
            // overflow, however long the digits run.
            if (value > 1'000'000) Invalid();
        }
        return value;
    }

    TSpecifier ReadSpecifier() {
        TSpecifier spec;
        // The first number may be an index or a width, and only a following ":" tells which. In
        // "%1:-8.3f" 1 is the index, "-" aligns left, 8 is the width and 3 the precision.
        std::optional<std::size_t> number = ReadNumber();
        if (number && pos_ < format_.size() && format_[pos_] == ':') {
            spec.index = number;
            ++pos_;
            number.reset();
        }
        // "-" counts only before the width. In "%5-d" it is left to be read as the type letter,
        // which Convert rejects.
        if (!number && pos_ < format_.size() && format_[pos_] == '-') {
            spec.leftAlign = true;
            ++pos_;
        }
        // Reuses a number already read; calling ReadNumber again would lose it and could consume
        // another argument through "*".
        spec.width = number ? number : ReadNumber();
        if (pos_ < format_.size() && format_[pos_] == '.') {
            ++pos_;
            spec.precision = ReadNumber();
            if (!spec.precision) Invalid();
        }
        if (pos_ >= format_.size()) Invalid();
        // The cast to unsigned char is required, because tolower is undefined for negative char
        // values.
        spec.type = static_cast<char>(std::tolower(static_cast<unsigned char>(format_[pos_++])));
        return spec;
    }

    const Variant& NextArgument(const TSpecifier& spec) {
        // An index moves the cursor for good, so later specifiers continue from there: "%1:s %s"
        // uses arguments 1 and 2.
        if (spec.index) next_ = *spec.index;
        if (next_ >= args_.size()) {
            throw platform::EConvertError("No argument for format '" + std::string(format_) + "'");
        }
        return args_[next_++];
    }

    // Turns any conversion failure into the format error, so the caller sees the format string
    // that caused it.
    std::int32_t Integer(const Variant& value) const {
        try {
            return platform::VarToInteger(value);
        } catch (const std::exception&) {
            Invalid();
        }
    }

    double Float(const Variant& value) const {
        try {
            return platform::VarToDouble(value);
        } catch (const std::exception&) {
            Invalid();
        }
    }

    std::string Convert(const TSpecifier& spec, const Variant& value) const {
        switch (spec.type) {
            case 'd': {
                // Held in 64 bits so that -2147483648 can be negated.
                const std::int64_t number = Integer(value);
                std::string digits = std::to_string(number < 0 ? -number : number);
                // Zeros go in before the sign is added, so precision counts digits only: "%.5d"
                // with -42 gives "-00042".
                if (spec.precision && digits.size() < *spec.precision) {
                    digits.insert(0, *spec.precision - digits.size(), '0');
                }
                return number < 0 ? "-" + digits : digits;
            }
            case 'u':
                // A negative value wraps modulo 2^32, so -1 prints as 4294967295.
                return std::to_string(static_cast<std::uint32_t>(Integer(value)));
            case 'x': {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "%0*X",
                              static_cast<int>(spec.precision.value_or(0)),
                              static_cast<std::uint32_t>(Integer(value)));
                return buffer;
            }
            case 's': {
                std::string text = platform::VarToStr(value);
                // For text the precision is an upper limit that cuts, whereas for "d" it is a
                // minimum.
                if (spec.precision && text.size() > *spec.precision) text.resize(*spec.precision);
                return text;
            }
            case 'f':
            case 'n':
                return platform::FormatFloat(FixedPattern(spec), Float(value));
            case 'e':
                return platform::FormatFloat(ScientificPattern(spec), Float(value));
            case 'g':
                return platform::FloatToStr(Significant(Float(value), spec.precision.value_or(15)));
            default:
                Invalid();
        }
    }

    static std::string FixedPattern(const TSpecifier& spec) {
        std::string pattern = spec.type == 'n' ? "#,##0" : "0";
        // Two decimals unless stated; a precision of 0 leaves out the decimal point as well.
        const std::size_t decimals = spec.precision.value_or(2);
        if (decimals > 0) pattern += "." + std::string(decimals, '0');
        return pattern;
    }

    static std::string ScientificPattern(const TSpecifier& spec) {
        // Precision counts all significant digits, including the one before the point, so 3 gives
        // "0.00E+000" and 0 is treated as 1.
        const std::size_t digits = std::max<std::size_t>(spec.precision.value_or(15), 1);
        std::string pattern = "0";
        if (digits > 1) pattern += "." + std::string(digits - 1, '0');
        return pattern + "E+000";
    }

    // The value rounded to the given number of significant digits (1 to 15).
    static double Significant(double value, std::size_t digits) {
        if (!std::isfinite(value)) return value;
        char buffer[64];
        // "%e" counts only the digits after the point, hence the minus one. With 3 digits,
        // 1234.567 prints as 1.23e+03 and reads back as 1230.
        const int precision = static_cast<int>(std::clamp<std::size_t>(digits, 1, 15)) - 1;
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
        return std::strtod(buffer, nullptr);
    }

    static std::string Pad(const TSpecifier& spec, std::string text) {
        // Width is a minimum: longer text is returned whole, never cut.
        if (!spec.width || text.size() >= *spec.width) return text;
        const std::string fill(*spec.width - text.size(), ' ');
        return spec.leftAlign ? text + fill : fill + text;
    }

    std::string_view format_;
    std::span<const Variant> args_;
    std::size_t pos_ = 0;
    // Index of the argument to hand out next, shared by values and "*" numbers.
    std::size_t next_ = 0;
};

}  // namespace

std::string FormatText(std::string_view format, std::span<const Variant> args) {
    return TFormatter(format, args).Run();
}

}  // namespace koralind::script
