/*
 * Writes strings, floats and binary data in the notation that the form lexer reads back.
 */
#include "script/scripter/form_text.h"

#include <charconv>

namespace koralind::script {

std::string FormQuoted(const std::string& value) {
    std::string text;
    bool open = false;
    for (char c : value) {
        auto code = static_cast<unsigned char>(c);
        // A control character closes the open run, so a, line feed, b'c becomes 'a'#10'b''c';
        // bytes from 128 up stay inside the quotes unchanged.
        if (code < 32) {
            if (open) text += '\'';
            open = false;
            text += "#" + std::to_string(code);
            continue;
        }
        if (!open) text += '\'';
        open = true;
        text += c == '\'' ? std::string("''") : std::string(1, c);
    }
    if (open) text += '\'';
    return text.empty() ? "''" : text;
}

std::string FormNumber(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // The value 3 comes out as 3 and needs the .0, or the reader would take it for an Integer;
    // 1e+30 has its exponent already.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::string FormBinary(const std::string& bytes, int indent) {
    // 32 bytes a line, as form files have always been laid out.
    constexpr std::size_t kBytesPerLine = 32;
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The break comes before bytes 0, 32, 64 and so on, so empty data gives plain {}.
        if (i % kBytesPerLine == 0) {
            text += '\n';
            text.append(static_cast<std::size_t>(indent), ' ');
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text + "}";
}

}  // namespace koralind::script
