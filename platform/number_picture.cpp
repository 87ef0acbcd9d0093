/*
 * Formats a decimal number by a picture pattern. FormatDecimal splits the pattern into sections
 * and picks one by sign, Analyze counts what that section can show, and RoundFor rounds the number
 * to it. FixedDigits or ScientificDigits then makes the integer and fraction text, TrimFraction
 * settles the trailing zeros, and PictureWriter walks the section again to place the digits among
 * the literals. The writer relies on the counts from Analyze, so both must read the syntax alike.
 * Sections and pictures are views into the caller's pattern.
 */
#include "platform/number_picture.h"

#include <algorithm>
#include <vector>

namespace koralind::platform {
namespace {

constexpr int kMaxExponentDigits = 4;

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}
bool IsPlaceholder(char c) {
    return c == '0' || c == '#';
}

bool IsExponentMark(std::string_view text, size_t pos) {
    return (text[pos] == 'E' || text[pos] == 'e') && pos + 1 < text.size() &&
           (text[pos + 1] == '+' || text[pos + 1] == '-');
}

// The text of the quoted literal that starts at pos; an unclosed quote runs to the end.
std::string_view QuotedText(std::string_view text, size_t pos) {
    const size_t close = text.find(text[pos], pos + 1);
    return text.substr(pos + 1, close == std::string_view::npos ? close : close - pos - 1);
}

// Position just after the quoted literal that starts at pos.
size_t SkipQuoted(std::string_view text, size_t pos) {
    // The 2 counts both quotes. An unclosed 'ab at position 0 would give 4 for a text of 3
    // characters, hence the cap.
    return std::min(text.size(), pos + QuotedText(text, pos).size() + 2);
}

// Quoted semicolons do not split. The result holds at least one section, even for an empty
// pattern, so sections[0] is valid.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t pos = 0; pos < pattern.size();) {
        if (IsQuote(pattern[pos])) {
            pos = SkipQuoted(pattern, pos);
        } else if (pattern[pos] == ';') {
            sections.push_back(pattern.substr(start, pos - start));
            start = ++pos;
        } else {
            ++pos;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

struct Picture {
    std::string_view text;
    int integerPlaceholders = 0;
    // Counted from the first "0" of the integer part to its last placeholder, so "0##" asks for
    // three digits.
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool thousands = false;
    bool scientific = false;
};

// "#,##0.00#" gives 4 integer placeholders, at least 1 integer digit, 2 to 3 decimals and thousand
// separators. The scan stops at the exponent mark, so that the zeros after it do not count as
// placeholders.
Picture Analyze(std::string_view text) {
    Picture picture{text};
    bool beforePoint = true;
    int firstZero = -1;
    for (size_t pos = 0; pos < text.size() && !picture.scientific;) {
        const char c = text[pos];
        if (IsQuote(c)) {
            pos = SkipQuoted(text, pos);
            continue;
        }
        if (IsPlaceholder(c) && beforePoint) {
            if (c == '0' && firstZero < 0) firstZero = picture.integerPlaceholders;
            ++picture.integerPlaceholders;
        } else if (IsPlaceholder(c)) {
            ++picture.maxDecimals;
            if (c == '0') picture.minDecimals = picture.maxDecimals;
        } else if (c == '.') {
            beforePoint = false;
        } else if (c == ',' && beforePoint) {
            picture.thousands = true;
        } else if (IsExponentMark(text, pos)) {
            picture.scientific = true;
        }
        ++pos;
    }
    if (firstZero >= 0) picture.minIntegerDigits = picture.integerPlaceholders - firstZero;
    return picture;
}

// The digits a picture shows for a number already rounded for it: integer digits, fraction digits
// and the decimal exponent of the scientific form.
struct ShownDigits {
    std::string integer;
    std::string fraction;
    int exponent = 0;
};

// number stands for 0.digits times ten to the exponent: "12345" with exponent 3 splits into "123"
// and "45", "12" with 4 becomes "1200", and "5" with -2 has the fraction "005".
ShownDigits FixedDigits(const Picture& picture, const DecimalDigits& number) {
    ShownDigits shown;
    const std::string& digits = number.digits;
    if (number.exponent > 0) {
        const size_t count = static_cast<size_t>(number.exponent);
        shown.integer = digits.substr(0, count);
        shown.integer.append(count - std::min(count, digits.size()), '0');
        shown.fraction = digits.size() > count ? digits.substr(count) : "";
    } else {
        shown.fraction = std::string(static_cast<size_t>(-number.exponent), '0') + digits;
    }
    const size_t minInteger = static_cast<size_t>(picture.minIntegerDigits);
    if (shown.integer.size() < minInteger) {
        shown.integer.insert(0, minInteger - shown.integer.size(), '0');
    }
    return shown;
}

// Puts as many digits before the point as the picture has integer placeholders, at least one. For
// "00.0E+0" 12345 is rounded to "123" with exponent 5, which gives "12", "3" and exponent 5 - 2 =
// 3.
ShownDigits ScientificDigits(const Picture& picture, const DecimalDigits& number) {
    const int integerDigits = std::max(picture.integerPlaceholders, 1);
    std::string mantissa = number.digits;
    // A mantissa shorter than the integer part is filled up with zeros; the second substr below
    // would throw past its end.
    mantissa.resize(std::max(mantissa.size(), static_cast<size_t>(integerDigits)), '0');
    ShownDigits shown;
    shown.integer = mantissa.substr(0, static_cast<size_t>(integerDigits));
    shown.fraction = mantissa.substr(static_cast<size_t>(integerDigits));
    shown.exponent = number.IsZero() ? 0 : number.exponent - integerDigits;
    return shown;
}

// The first resize cuts zeros but keeps minDecimals places, the second fills up to them: with a
// minimum of 3 "1500" becomes "150", and with 2 "5" becomes "50".
void TrimFraction(const Picture& picture, std::string& fraction) {
    const size_t last = fraction.find_last_not_of('0');
    fraction.resize(std::max(last == std::string::npos ? 0 : last + 1,
                             std::min(fraction.size(), static_cast<size_t>(picture.minDecimals))));
    fraction.resize(std::max(fraction.size(), static_cast<size_t>(picture.minDecimals)), '0');
}

// Writes a picture, filling its placeholders with the shown digits.
class PictureWriter {
public:
    PictureWriter(const Picture& picture, const ShownDigits& shown, const FormatSettings& fs)
        : picture_(picture), shown_(shown), fs_(fs) {}

    std::string Write(bool minus) {
        if (minus) out_ += '-';
        const std::string_view text = picture_.text;
        for (size_t pos = 0; pos < text.size();) {
            const char c = text[pos];
            if (IsQuote(c)) {
                out_.append(QuotedText(text, pos));
                pos = SkipQuoted(text, pos);
            } else if (picture_.scientific && IsExponentMark(text, pos)) {
                pos = WriteExponent(text, pos);
            } else {
                WriteChar(c);
                ++pos;
            }
        }
        // A section without placeholders or a point still shows the integer digits, after its
        // literals.
        if (beforePoint_) WriteIntegerIfNoPlaceholders();
        return std::move(out_);
    }

private:
    void WriteChar(char c) {
        if (IsPlaceholder(c) && beforePoint_) {
            WriteIntegerPlaceholder();
        } else if (IsPlaceholder(c)) {
            if (fractionIndex_ < shown_.fraction.size()) out_ += shown_.fraction[fractionIndex_];
            ++fractionIndex_;
        } else if (c == '.') {
            if (beforePoint_) {
                WriteIntegerIfNoPlaceholders();
                // No fraction left means no separator either: "0.##" shows 3 as "3".
                if (!shown_.fraction.empty()) out_ += fs_.DecimalSeparator;
                beforePoint_ = false;
            }
        } else if (c != ',') {
            out_ += c;
        }
    }

    // The leftmost placeholder takes every digit the picture has no room for.
    void WriteIntegerPlaceholder() {
        // excess shifts placeholders onto digits. "00-00" with 12345 has excess 1: the first
        // placeholder writes digits 0 and 1, the others one each, giving "123-45". With too few
        // digits excess is negative and the leading placeholders write nothing.
        const int length = static_cast<int>(shown_.integer.size());
        const int excess = length - picture_.integerPlaceholders;
        const int last = integerIndex_ + excess;
        const int first = integerIndex_ == 0 ? 0 : last;
        for (int i = std::max(first, 0); i <= last; ++i) WriteIntegerDigit(i, length);
        ++integerIndex_;
    }

    void WriteIntegerIfNoPlaceholders() {
        if (picture_.integerPlaceholders > 0 || integerWritten_) return;
        const int length = static_cast<int>(shown_.integer.size());
        for (int i = 0; i < length; ++i) WriteIntegerDigit(i, length);
        integerWritten_ = true;
    }

    void WriteIntegerDigit(int index, int length) {
        out_ += shown_.integer[static_cast<size_t>(index)];
        // Groups count from the right end of the number, wherever the comma stood: 1234567 gets
        // separators with 6 and 3 digits left.
        const int rest = length - 1 - index;
        if (picture_.thousands && rest > 0 && rest % 3 == 0) out_ += fs_.ThousandSeparator;
    }

    // Returns the position after the sign and the zeros it used. Exponent 3 comes out as "E+03"
    // for "E+00" and as "E3" for "E-0".
    size_t WriteExponent(std::string_view text, size_t pos) {
        out_ += text[pos];
        const bool alwaysSign = text[pos + 1] == '+';
        pos += 2;
        int minDigits = 0;
        while (pos < text.size() && text[pos] == '0' && minDigits < kMaxExponentDigits) {
            ++minDigits;
            ++pos;
        }
        const int exponent = shown_.exponent;
        if (exponent < 0) {
            out_ += '-';
        } else if (alwaysSign) {
            out_ += '+';
        }
        std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        if (digits.size() < static_cast<size_t>(minDigits)) {
            digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
        }
        out_ += digits;
        return pos;
    }

    const Picture& picture_;
    const ShownDigits& shown_;
    const FormatSettings& fs_;
    std::string out_;
    bool beforePoint_ = true;
    bool integerWritten_ = false;
    int integerIndex_ = 0;
    size_t fractionIndex_ = 0;
};

// Rounding can add an integer digit, as 9.96 does with "0.0", so FormatDecimal checks the length
// on the rounded number.
DecimalDigits RoundFor(const Picture& picture, DecimalDigits number) {
    if (picture.scientific) {
        number.RoundToSignificant(std::max(picture.integerPlaceholders, 1) + picture.maxDecimals);
    } else {
        number.RoundToDecimals(picture.maxDecimals);
    }
    return number;
}

std::string WritePicture(const Picture& picture, const DecimalDigits& rounded, bool minus,
                         const FormatSettings& fs) {
    ShownDigits shown =
        picture.scientific ? ScientificDigits(picture, rounded) : FixedDigits(picture, rounded);
    TrimFraction(picture, shown.fraction);
    return PictureWriter(picture, shown, fs).Write(minus);
}

}  // namespace

std::optional<std::string> FormatDecimal(std::string_view pattern, const DecimalDigits& number,
                                         int maxFixedIntegerDigits, const FormatSettings& fs) {
    const std::vector<std::string_view> sections = SplitSections(pattern);
    // The negative section brings its own sign: "0;(0)" shows -5 as "(5)".
    const bool useNegativeSection = number.negative && sections.size() >= 2 && !sections[1].empty();
    const Picture picture = Analyze(sections[useNegativeSection ? 1 : 0]);
    const DecimalDigits rounded = RoundFor(picture, number);
    if (!picture.scientific && rounded.exponent > maxFixedIntegerDigits) return std::nullopt;
    if (rounded.IsZero()) {
        // A value that shows as zero is zero: no minus sign, and the zero section when there is
        // one.
        const bool useZeroSection = sections.size() >= 3 && !sections[2].empty();
        // The first section serves here even if the negative one did the rounding: with "0.00;0"
        // -0.4 rounds to zero and is written by "0.00".
        const Picture zeroPicture = useZeroSection ? Analyze(sections[2]) : Analyze(sections[0]);
        return WritePicture(zeroPicture, DecimalDigits{}, false, fs);
    }
    return WritePicture(picture, rounded, number.negative && !useNegativeSection, fs);
}

}  // namespace koralind::platform
