#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/format/field_types.h"
#include "platform/format_settings.h"

namespace koralind::engine {

// Try-conversions: true when the text converts under the format settings given (the process's
// current ones by default). They never raise.
bool IsWord(std::string_view text);      // an integer 0..65,535
bool IsInteger(std::string_view text);   // a 32-bit integer
bool IsSmallInt(std::string_view text);  // an integer -32,768..32,767
bool IsBoolean(std::string_view text);   // "TRUE" or "FALSE" without regard to case
bool IsFloat(std::string_view text);
bool IsFloat(std::string_view text, const platform::FormatSettings& fs);
bool IsCurrency(std::string_view text);
bool IsCurrency(std::string_view text, const platform::FormatSettings& fs);
bool IsDate(std::string_view text);
bool IsDate(std::string_view text, const platform::FormatSettings& fs);
bool IsDateTime(std::string_view text);
bool IsDateTime(std::string_view text, const platform::FormatSettings& fs);
bool IsTime(std::string_view text);
bool IsTime(std::string_view text, const platform::FormatSettings& fs);

// "True" or "False".
std::string BooleanToText(bool value);
// "TRUE" and "FALSE" without regard to case; any other text raises the platform's EConvertError
// "'text' is not a valid boolean value".
bool TextToBoolean(std::string_view text);

// Converts the zero-terminated text in buffer to the stored value of a date, time or timestamp
// field and writes it over the text. For text that does not convert it writes the value of
// 1899-12-30 00:00 and answers false. Other field types answer true and leave the buffer as it is.
// A buffer too short for the stored value (4 bytes, 8 for a timestamp) is left as it is and
// answers false.
bool StrToDateTimeValue(std::span<std::uint8_t> buffer, FieldType fieldType,
                        const platform::FormatSettings& fs = platform::CurrentFormatSettings());

// The check of a field's default, minimum and maximum texts against its type.
bool IsValidFieldText(std::string_view text, FieldType fieldType,
                      const platform::FormatSettings& fs = platform::CurrentFormatSettings());

}  // namespace koralind::engine
