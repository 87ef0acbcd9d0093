/*
 * Sets and tests single bits of a 32-bit word, with every bit number going through one mask
 * helper.
 */
#include "collection/toolbox/bit_routines.h"

namespace koralind::collection::toolbox {
namespace {

std::uint32_t BitMask(std::int32_t n) {
    // Wrapping n keeps the shift below 32, where it is defined: 33 selects bit 1, -1 bit 31.
    return std::uint32_t{1} << (static_cast<std::uint32_t>(n) & 31u);
}

}  // namespace

std::uint32_t setbit(std::uint32_t value, std::int32_t n, bool on) {
    return on ? value | BitMask(n) : value;
}

bool getbit(std::uint32_t value, std::int32_t n) {
    return (value & BitMask(n)) != 0;
}

std::uint32_t setbitr(std::uint32_t value, std::int32_t n, bool on) {
    return setbit(value, static_cast<std::int32_t>(31 - (static_cast<std::uint32_t>(n) & 31u)), on);
}

}  // namespace koralind::collection::toolbox
