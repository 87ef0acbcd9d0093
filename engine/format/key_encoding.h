#pragma once

// Order-preserving key encodings. Indexes and sorts compare keys as unsigned byte strings, so
// every value becomes bytes whose byte order is the value order: big-endian, with the sign bit
// flipped for signed integers and all bits of negative floats inverted. A key part is the field's
// null-flag byte followed by the encoded value in the field's stored size.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/format/field_descriptor.h"

namespace koralind::engine {

// Each writes its value's key bytes (4, 8, 2, 2, 8) at the start of dest.
void IntegerToKey(std::int32_t value, std::span<std::uint8_t> dest);
void Int64ToKey(std::int64_t value, std::span<std::uint8_t> dest);
void SmallIntToKey(std::int16_t value, std::span<std::uint8_t> dest);
void WordToKey(std::uint16_t value, std::span<std::uint8_t> dest);
// 0.0 and -0.0 give the same key.
void FloatToKey(double value, std::span<std::uint8_t> dest);
// Complements every byte, turning ascending order into descending.
void InvertKeyBytes(std::span<std::uint8_t> bytes);

// Writes the key part of a stored value (field.StoredSize bytes, as in the record) at keyPart:
// the encoding at keyPart[1..StoredSize]; keyPart[0], the null flag, is the caller's and must be
// written first. Strings are cut at their terminator and zero-filled, and upper-cased with the
// table's language when caseInsensitive. A descending part of a table without a language is
// inverted here, null flag included (strings leave their last byte, always the terminator);
// with a language the comparison reverses instead and the bytes stay ascending.
void ValueToKey(const TFieldDescriptor& field, std::span<const std::uint8_t> value,
                std::span<std::uint8_t> keyPart, std::uint16_t sortId, std::uint16_t languageId,
                bool descending, bool caseInsensitive);

}  // namespace koralind::engine
