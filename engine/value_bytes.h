/*
 * Moves fixed-width numbers between memory and a byte buffer through two templates that work on
 * unsigned integers, with a thin wrapper for each stored type. Signed values and doubles pass as
 * the unsigned type of the same size, so a store followed by the matching load gives back the same
 * bits.
 */
#pragma once

#include <bit>
#include <cstdint>

namespace koralind::engine {

// Stored values are little-endian whatever the host's order: these read and write them byte by
// byte at any alignment.

template <typename Unsigned>
inline Unsigned LoadLittleEndian(const std::uint8_t* bytes) {
    // The buffer must hold sizeof(Unsigned) bytes. The bytes 34 12 (hex) load as 0x34 | 0x1200 =
    // 0x1234. Each byte is widened before the shift, as an int has no room for shifts of up to 56.
    Unsigned value = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
    return value;
}

template <typename Unsigned>
inline void StoreLittleEndian(std::uint8_t* bytes, Unsigned value) {
    // The cast keeps the low eight bits: 0x1234 stores 34, then 12.
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::int16_t LoadInt16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(LoadLittleEndian<std::uint16_t>(bytes));
}
inline std::uint16_t LoadUInt16(const std::uint8_t* bytes) {
    return LoadLittleEndian<std::uint16_t>(bytes);
}
inline std::int32_t LoadInt32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(LoadLittleEndian<std::uint32_t>(bytes));
}
inline std::int64_t LoadInt64(const std::uint8_t* bytes) {
    return static_cast<std::int64_t>(LoadLittleEndian<std::uint64_t>(bytes));
}
inline double LoadDouble(const std::uint8_t* bytes) {
    return std::bit_cast<double>(LoadLittleEndian<std::uint64_t>(bytes));
}

inline void StoreInt16(std::uint8_t* bytes, std::int16_t value) {
    StoreLittleEndian(bytes, static_cast<std::uint16_t>(value));
}
inline void StoreUInt16(std::uint8_t* bytes, std::uint16_t value) {
    StoreLittleEndian(bytes, value);
}
inline void StoreInt32(std::uint8_t* bytes, std::int32_t value) {
    StoreLittleEndian(bytes, static_cast<std::uint32_t>(value));
}
inline void StoreInt64(std::uint8_t* bytes, std::int64_t value) {
    StoreLittleEndian(bytes, static_cast<std::uint64_t>(value));
}
inline void StoreDouble(std::uint8_t* bytes, double value) {
    StoreLittleEndian(bytes, std::bit_cast<std::uint64_t>(value));
}

}  // namespace koralind::engine
