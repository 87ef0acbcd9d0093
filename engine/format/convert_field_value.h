#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/format/field_types.h"
#include "platform/format_settings.h"

namespace koralind::engine {

// The value buffer of a field conversion: the largest stored value (a string of 250 bytes) and its
// terminating zero.
inline constexpr size_t kConvertBufferSize = 251;

// Converts, in place, a stored field value (type, size, decimals) to the stored form of another
// field type in the target size and decimals. Stored forms: date int32 day number (0001-01-01 is
// day 1), time int32 milliseconds of the day, timestamp double day number × 86,400,000 + ms, BCD
// int64 sign × (digits × 10 + scale), Boolean int16 0 or 1, all little-endian; strings are
// zero-terminated. A stored BCD carries its own scale, so sourceDecimals is not needed to read it.
//
// Equal types: a string is cut to the smaller size (at a character boundary), bytes (9, 15) keep
// the smaller size, anything else stays. Sources of type 3 (BLOB), 13 and 14 are left as they are.
// Text results are written zero-terminated, not cut to the target size (the caller stores at most
// the field's size). Never raises: a value that does not convert, or does not fit the target's
// range (70000 into a 16-bit field, -1 into a word), answers false and leaves the buffer zeroed;
// so does a pair of types with no conversion. Texts are read and written under the format
// settings given (the process's current ones by default).
bool ConvertFieldValue(FieldType sourceType, int sourceSize, int sourceDecimals,
                       std::span<std::uint8_t, kConvertBufferSize> value, int targetDecimals,
                       int targetSize, FieldType targetType,
                       const platform::FormatSettings& fs = platform::CurrentFormatSettings());

}  // namespace koralind::engine
