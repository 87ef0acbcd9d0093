#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace koralind::script::tokenizer {

// A set of the 256 byte values, usable in constant expressions. Bytes of UTF-8 sequences (128
// and up) are ordinary members like any other code.
class CharSet {
public:
    constexpr CharSet() = default;
    constexpr explicit CharSet(std::string_view chars) {
        for (char c : chars) Add(static_cast<unsigned char>(c));
    }
    static constexpr CharSet Range(unsigned first, unsigned last) {
        CharSet set;
        for (unsigned c = first; c <= last; ++c) set.Add(c);
        return set;
    }

    constexpr bool Contains(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1u; }
    constexpr void Add(unsigned c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
    constexpr CharSet operator|(const CharSet& other) const {
        CharSet result;
        for (int i = 0; i < 4; ++i) result.bits_[i] = bits_[i] | other.bits_[i];
        return result;
    }
    constexpr CharSet operator-(const CharSet& other) const {
        CharSet result;
        for (int i = 0; i < 4; ++i) result.bits_[i] = bits_[i] & ~other.bits_[i];
        return result;
    }
    // The set's first four bytes (codes 0 to 31) as one integer: what scripts see of a set.
    constexpr std::int32_t LowBits() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits_[0] & 0xFFFFFFFFu));
    }

private:
    std::array<std::uint64_t, 4> bits_{};
};

inline constexpr CharSet cAnyChar = CharSet::Range(0, 255);
inline constexpr CharSet cDigit = CharSet::Range('0', '9');
inline constexpr CharSet cFirstIdentChar =
    CharSet::Range('A', 'Z') | CharSet::Range('a', 'z') | CharSet("_");
inline constexpr CharSet cOtherIdentChars = cFirstIdentChar | cDigit;
inline constexpr CharSet cHexDigit = cDigit | CharSet::Range('A', 'F') | CharSet::Range('a', 'f');
inline constexpr CharSet cFloatDigit = cDigit | CharSet("+-.Ee");
inline constexpr CharSet cWhiteChar = CharSet::Range(33, 255);
inline constexpr CharSet cOtherWhiteChar = CharSet::Range(34, 255);
inline constexpr CharSet cFirstAsmIdentChar =
    CharSet::Range('@', 'Z') | CharSet::Range('a', 'z') | CharSet("$_");
// The characters that can stand inside a line; any other one ends it.
inline constexpr CharSet cValidChar = CharSet::Range(32, 255) | CharSet("\t");

}  // namespace koralind::script::tokenizer
