/*
 * Decodes Base64 by collecting six bits per character and emitting a byte whenever eight are
 * waiting.
 */
#include "collection/template/base64_text.h"

#include <cstdint>

namespace koralind::collection {
namespace {

constexpr int kNotInAlphabet = -1;

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return kNotInAlphabet;
}

}  // namespace

std::string DecodeBase64Text(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : text) {
        if (c == '=') break;
        const int sextet = SextetOf(c);
        if (sextet == kNotInAlphabet) continue;
        // Only the lowest bitCount bits are still pending; older ones shift out harmlessly. For
        // "TQ==", 19 and 16 give 1232 with 12 bits; 1232 >> 4 is 77, "M", and four bits are
        // dropped.
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace koralind::collection
