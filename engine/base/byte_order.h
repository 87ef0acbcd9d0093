#pragma once

// Field-by-field access to the engine's binary formats. Stored integers are little-endian; index
// and sort keys are big-endian so that their unsigned byte order is the value order. Every access
// is checked against the buffer: offsets come from the formats' constants and from sizes the
// headers give, so a miss means a damaged header (or a fault of ours) and raises the engine's
// errHeaderCorrupt instead of touching memory it does not own.

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/engine_error.h"
#include "platform/utf8.h"

namespace koralind::engine {

inline void CheckByteRange(std::size_t size, std::size_t offset, std::size_t count) {
    if (offset > size || count > size - offset) RaiseEngineError(errHeaderCorrupt);
}

template <std::unsigned_integral U>
U GetLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    CheckByteRange(bytes.size(), offset, sizeof(U));
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value | static_cast<U>(bytes[offset + i]) << (8 * i));
    return value;
}

template <std::unsigned_integral U>
void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, U value) {
    CheckByteRange(bytes.size(), offset, sizeof(U));
    for (std::size_t i = 0; i < sizeof(U); ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral U>
U GetBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    CheckByteRange(bytes.size(), offset, sizeof(U));
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value << 8 | static_cast<U>(bytes[offset + i]));
    return value;
}

template <std::unsigned_integral U>
void PutBigEndian(std::span<std::uint8_t> bytes, std::size_t offset, U value) {
    CheckByteRange(bytes.size(), offset, sizeof(U));
    for (std::size_t i = 0; i < sizeof(U); ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(U) - 1 - i)));
}

inline std::uint8_t GetU8(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return GetLittleEndian<std::uint8_t>(bytes, offset);
}
inline std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return GetLittleEndian<std::uint16_t>(bytes, offset);
}
inline std::int16_t GetI16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(GetLittleEndian<std::uint16_t>(bytes, offset));
}
inline std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return GetLittleEndian<std::uint32_t>(bytes, offset);
}
inline std::int32_t GetI32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(bytes, offset));
}
inline std::int64_t GetI64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int64_t>(GetLittleEndian<std::uint64_t>(bytes, offset));
}
inline double GetF64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<double>(GetLittleEndian<std::uint64_t>(bytes, offset));
}

inline void PutU8(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t value) {
    PutLittleEndian(bytes, offset, value);
}
inline void PutU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    PutLittleEndian(bytes, offset, value);
}
inline void PutI16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
    PutLittleEndian(bytes, offset, static_cast<std::uint16_t>(value));
}
inline void PutU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    PutLittleEndian(bytes, offset, value);
}
inline void PutI32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    PutLittleEndian(bytes, offset, static_cast<std::uint32_t>(value));
}
inline void PutI64(std::span<std::uint8_t> bytes, std::size_t offset, std::int64_t value) {
    PutLittleEndian(bytes, offset, static_cast<std::uint64_t>(value));
}
inline void PutF64(std::span<std::uint8_t> bytes, std::size_t offset, double value) {
    PutLittleEndian(bytes, offset, std::bit_cast<std::uint64_t>(value));
}

// A short string of capacity n occupies n + 1 bytes: a length byte, the characters and zeros
// beyond the length. Reading takes at most capacity bytes whatever the length byte claims.
inline std::string GetShortString(std::span<const std::uint8_t> bytes, std::size_t offset,
                                  std::size_t capacity) {
    CheckByteRange(bytes.size(), offset, capacity + 1);
    const std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
    const auto* first = reinterpret_cast<const char*>(bytes.data() + offset + 1);
    return std::string(first, length);
}

// Writes text cut to the capacity at a character boundary and zero-fills the rest; returns the
// number of character bytes written.
inline std::size_t PutShortString(std::span<std::uint8_t> bytes, std::size_t offset,
                                  std::size_t capacity, std::string_view text) {
    CheckByteRange(bytes.size(), offset, capacity + 1);
    const std::size_t length =
        platform::Utf8PrefixLength(text, std::min<std::size_t>(capacity, 255));
    bytes[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + capacity), 0);
    return length;
}

}  // namespace koralind::engine
