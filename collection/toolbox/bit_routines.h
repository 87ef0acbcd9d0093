#pragma once

#include <cstdint>

namespace koralind::collection::toolbox {

// Flags packed into one 32-bit value. Bit numbers are taken modulo 32.

// The value with bit n (0 = least significant) set when on is true. With on false the value comes
// back as it was: the routine never clears a bit, and scripts written for it rely on that.
std::uint32_t setbit(std::uint32_t value, std::int32_t n, bool on);
bool getbit(std::uint32_t value, std::int32_t n);
// setbit with bits counted from the most significant end: n = 0 is bit 31, n = 31 is bit 0.
std::uint32_t setbitr(std::uint32_t value, std::int32_t n, bool on);

}  // namespace koralind::collection::toolbox
