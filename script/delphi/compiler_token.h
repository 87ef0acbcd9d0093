#pragma once

#include <cstdint>
#include <string>

namespace koralind::script::delphi {

// Token codes of the compiler. 0..102 are the Pascal reserved words by their position in the
// reserved-word list ("read" and "write" excepted: they are identifiers); 1024 + c a single
// character c; the rest below.
inline constexpr std::int32_t kTokCharBase = 1024;
inline constexpr std::int32_t kTokIdentifier = 1280;
inline constexpr std::int32_t kTokString = 1281;
inline constexpr std::int32_t kTokInteger = 1282;
inline constexpr std::int32_t kTokReal = 1283;
inline constexpr std::int32_t kTokEnd = 1284;

constexpr std::int32_t CharToken(char c) {
    return kTokCharBase + static_cast<unsigned char>(c);
}

struct CompilerToken {
    std::int32_t code = kTokEnd;
    std::int32_t integerValue = 0;
    double realValue = 0;
    // The token's text cut at 255 characters; a string literal's decoded value.
    std::string text;
    // A string literal's whole decoded value.
    std::string stringValue;
};

}  // namespace koralind::script::delphi
