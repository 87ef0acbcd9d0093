// The binary form file, as written by the platform's component streaming:
//
//   "TPF0"                     signature
//   component:
//     [0xF0 | flags]           only when flags are set: 1 inherited, 2 child position follows
//                              (one value), 4 inline
//     class name, object name  short strings (a length byte and the bytes)
//     property*                a short-string name (dotted for sub-objects) and one value
//     0                        end of the properties
//     component*               the owned components
//     0                        end of the components
//   value:                     a type byte and its data, little-endian:
//     2 int8, 3 int16, 4 int32, 19 int64, 5 extended (10 bytes), 15 single, 16 currency
//     (int64 / 10000), 17 date (double), 6 string (length byte), 12 long string and 20 UTF-8
//     string (32-bit length), 18 wide string (32-bit count of UTF-16 units), 7 identifier
//     (length byte), 8 False, 9 True, 13 nil; 1 list (values up to a 0), 10 binary (32-bit
//     length and the bytes), 11 set (short strings up to an empty one), 14 collection (items up
//     to a 0, each an optional order value, a 1 and properties up to an empty name).

#include "script/scripter/form_binary.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/component_value_type.h"
#include "script/script_error.h"
#include "script/scripter/form_text.h"
#include "script/unicode_text.h"

namespace koralind::script {
namespace {

constexpr std::string_view kSignature = "TPF0";
constexpr std::uint8_t kFlagsMarker = 0xF0;
constexpr std::uint8_t kInherited = 1;
constexpr std::uint8_t kChildPos = 2;
constexpr std::uint8_t kInline = 4;

class BinaryFormReader {
public:
    explicit BinaryFormReader(std::string_view bytes) : bytes_(bytes), pos_(kSignature.size()) {}

    std::string Convert() {
        Component(0);
        return text_;
    }

private:
    [[noreturn]] static void Invalid() { throw EScriptError("Invalid binary form file"); }

    std::uint8_t Byte() {
        if (pos_ >= bytes_.size()) Invalid();
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }

    std::uint64_t Unsigned(int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return value;
    }

    std::string Bytes(std::size_t count) {
        if (count > bytes_.size() - pos_) Invalid();
        std::string text(bytes_.substr(pos_, count));
        pos_ += count;
        return text;
    }

    std::string ShortString() { return Bytes(Byte()); }

    void Indent(int depth) { text_.append(static_cast<std::size_t>(depth) * 2, ' '); }

    void Component(int depth) {
        std::uint8_t flags = 0;
        if ((static_cast<std::uint8_t>(bytes_.size() > pos_ ? bytes_[pos_] : 0) & 0xF0) ==
            kFlagsMarker) {
            flags = Byte() & 0x0F;
            if (flags & kChildPos) Value();
        }
        std::string className = ShortString();
        std::string name = ShortString();
        Indent(depth);
        text_ += (flags & kInherited) ? "inherited " : (flags & kInline) ? "inline " : "object ";
        text_ += name.empty() ? className : name + ": " + className;
        text_ += '\n';
        for (std::string property = ShortString(); !property.empty(); property = ShortString()) {
            Indent(depth + 1);
            text_ += property + " = " + Value() + "\n";
        }
        while (pos_ < bytes_.size() && bytes_[pos_] != 0) Component(depth + 1);
        if (Byte() != vaNull) Invalid();
        Indent(depth);
        text_ += "end\n";
    }

    std::string Value() {
        std::uint8_t type = Byte();
        switch (type) {
            case vaInt8:
                return std::to_string(static_cast<std::int8_t>(Unsigned(1)));
            case vaInt16:
                return std::to_string(static_cast<std::int16_t>(Unsigned(2)));
            case vaInt32:
                return std::to_string(static_cast<std::int32_t>(Unsigned(4)));
            case vaInt64:
                return std::to_string(static_cast<std::int64_t>(Unsigned(8)));
            case vaExtended:
                return FormNumber(Extended());
            case vaSingle: {
                auto bits = static_cast<std::uint32_t>(Unsigned(4));
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return FormNumber(value);
            }
            case vaDate: {
                std::uint64_t bits = Unsigned(8);
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return FormNumber(value);
            }
            case vaCurrency:
                return FormNumber(static_cast<double>(static_cast<std::int64_t>(Unsigned(8))) /
                                  10000.0);
            case vaString:
                return FormQuoted(ShortString());
            case vaLString:
            case vaUTF8String:
                return FormQuoted(Bytes(static_cast<std::size_t>(Unsigned(4))));
            case vaWString:
                return FormQuoted(WideString(static_cast<std::size_t>(Unsigned(4))));
            case vaIdent:
                return ShortString();
            case vaFalse:
                return "False";
            case vaTrue:
                return "True";
            case vaNil:
                return "nil";
            case vaList:
                return List();
            case vaBinary:
                return FormBinary(Bytes(static_cast<std::size_t>(Unsigned(4))), 0);
            case vaSet:
                return Set();
            case vaCollection:
                return Collection();
            default:
                Invalid();
        }
    }

    // Values up to a null type byte.
    std::string List() {
        std::string text = "(";
        while (Peek() != vaNull) text += (text.size() > 1 ? " " : "") + Value();
        ++pos_;
        return text + ")";
    }

    // Element names up to an empty one.
    std::string Set() {
        std::string text = "[";
        for (std::string element = ShortString(); !element.empty(); element = ShortString()) {
            text += (text.size() > 1 ? ", " : "") + element;
        }
        return text + "]";
    }

    // Items up to a null type byte; each may carry an order value, then a list marker and its
    // properties up to an empty name.
    std::string Collection() {
        std::string text = "<";
        while (Peek() != vaNull) {
            if (Peek() != vaList) Value();
            if (Byte() != vaList) Invalid();
            text += "\nitem\n";
            for (std::string property = ShortString(); !property.empty();
                 property = ShortString()) {
                text += property + " = " + Value() + "\n";
            }
            text += "end";
        }
        ++pos_;
        return text + ">";
    }

    std::uint8_t Peek() const {
        if (pos_ >= bytes_.size()) Invalid();
        return static_cast<std::uint8_t>(bytes_[pos_]);
    }

    // The 80-bit extended format: 64-bit mantissa with explicit integer bit, 15-bit exponent
    // biased by 16383, sign bit.
    double Extended() {
        std::uint64_t mantissa = Unsigned(8);
        auto signAndExponent = static_cast<std::uint16_t>(Unsigned(2));
        int exponent = signAndExponent & 0x7FFF;
        if (exponent == 0x7FFF) Invalid();
        double value = exponent == 0 && mantissa == 0
                           ? 0.0
                           : std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
        return (signAndExponent & 0x8000) ? -value : value;
    }

    std::string WideString(std::size_t count) {
        if (count > (bytes_.size() - pos_) / 2) Invalid();
        std::u16string units(count, u'\0');
        for (char16_t& unit : units) unit = static_cast<char16_t>(Unsigned(2));
        return Utf16ToUtf8(units);
    }

    std::string_view bytes_;
    std::size_t pos_;
    std::string text_;
};

}  // namespace

bool IsBinaryForm(std::string_view bytes) {
    return bytes.substr(0, kSignature.size()) == kSignature;
}

std::string BinaryFormToText(std::string_view bytes) {
    if (!IsBinaryForm(bytes)) throw EScriptError("Invalid binary form file");
    return BinaryFormReader(bytes).Convert();
}

}  // namespace koralind::script
