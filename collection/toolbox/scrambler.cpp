/*
 * Scrambles bytes and undoes the scrambling with one loop that serves all four routines. The key
 * for each byte depends on the pass text and on the scrambled bytes before it, so a text has to be
 * undone from its first byte onwards.
 */
#include "collection/toolbox/scrambler.h"

#include <cstdint>

namespace koralind::collection::toolbox {
namespace {

// The running key's constants, shared by both directions: every step computes
// key = (cipher byte + key) * kMultiplier + kAddend, modulo 65536.
constexpr std::uint16_t kSeed = 0x4B52;
constexpr std::uint16_t kMultiplier = 0x5DB5;
constexpr std::uint16_t kAddend = 0x3A7B;

std::uint16_t NextKey(std::uint16_t key, std::uint8_t cipherByte) {
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(cipherByte) + key) * kMultiplier +
                                      kAddend);
}

enum class TDirection { Scramble, Unscramble };

std::string Run(std::string_view text, std::string_view pass, TDirection direction) {
    std::uint16_t key = kSeed;
    for (char c : pass) key = NextKey(key, static_cast<std::uint8_t>(c));
    std::string result(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto in = static_cast<std::uint8_t>(text[i]);
        // The test for an empty pass text avoids a modulo by zero; XOR with 0 changes nothing.
        const auto passByte =
            pass.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(pass[i % pass.size()]);
        // Without a pass text, a leading "A" (0x41) meets the key's high byte 0x4B and becomes
        // 0x0A.
        const auto out = static_cast<std::uint8_t>(in ^ (key >> 8) ^ passByte);
        result[i] = static_cast<char>(out);
        // Both directions feed the scrambled byte, so their keys stay in step; feeding the plain
        // byte on one side would garble what follows.
        key = NextKey(key, direction == TDirection::Scramble ? out : in);
    }
    return result;
}

}  // namespace

std::string StrEncrypt(std::string_view text) {
    return Run(text, {}, TDirection::Scramble);
}

std::string StrDecrypt(std::string_view text) {
    return Run(text, {}, TDirection::Unscramble);
}

std::string StrEncryptpw(std::string_view text, std::string_view pass) {
    return Run(text, pass, TDirection::Scramble);
}

std::string StrDecryptpw(std::string_view text, std::string_view pass) {
    return Run(text, pass, TDirection::Unscramble);
}

}  // namespace koralind::collection::toolbox
