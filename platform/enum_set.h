#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace koralind::platform {

// A set of enumeration values, one bit per ordinal, as the platform's sets are stored: bit n
// stands for the value whose ordinal is n, so a set travels to scripts and files as the integer
// of its bits. Enumerations used here have at most 32 values.
template <typename E>
class EnumSet {
    static_assert(std::is_enum_v<E>);

public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E value : values) Include(value);
    }

    static constexpr EnumSet FromBits(std::uint32_t bits) {
        EnumSet set;
        set.bits_ = bits;
        return set;
    }
    constexpr std::uint32_t Bits() const { return bits_; }

    constexpr bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr EnumSet& Include(E value) {
        bits_ |= Bit(value);
        return *this;
    }
    constexpr EnumSet& Exclude(E value) {
        bits_ &= ~Bit(value);
        return *this;
    }

    constexpr EnumSet operator+(EnumSet other) const { return FromBits(bits_ | other.bits_); }
    constexpr EnumSet operator-(EnumSet other) const { return FromBits(bits_ & ~other.bits_); }
    constexpr EnumSet operator*(EnumSet other) const { return FromBits(bits_ & other.bits_); }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E value) {
        return std::uint32_t{1} << static_cast<unsigned>(value);
    }

    std::uint32_t bits_ = 0;
};

}  // namespace koralind::platform
