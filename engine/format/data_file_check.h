#pragma once

// The validity rules of a data file's header and field descriptors. The data file handler runs
// them on open (CheckDataFile) and its repair runs the per-field rules one by one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/format/data_header.h"
#include "engine/format/field_descriptor.h"
#include "platform/format_settings.h"

namespace koralind::engine {

// 1..30 bytes, beginning with "A".."Z", "a".."z", "_" or a byte 129..254 (the lead byte of every
// non-ASCII character).
bool IsValidFieldName(std::string_view name);
// The name as field names compare: upper-cased under language 0, so that names are unique
// without regard to case.
std::string FieldNameKey(std::string_view name);
// At most 250 for string, byte and type-15 fields, 0 for every other type.
bool HasValidDeclaredSize(const TFieldDescriptor& field);
// Decimals only on BCD fields.
bool HasValidDecimals(const TFieldDescriptor& field);
// The stored size the type's rule gives.
bool HasValidStoredSize(const TFieldDescriptor& field);
// Minimum, maximum and default texts valid for the type under the format settings given (the
// table's language's, for a table).
bool IsValidMinValue(const TFieldDescriptor& field,
                     const platform::FormatSettings& fs = platform::CurrentFormatSettings());
bool IsValidMaxValue(const TFieldDescriptor& field,
                     const platform::FormatSettings& fs = platform::CurrentFormatSettings());
bool IsValidDefaultValue(const TFieldDescriptor& field,
                         const platform::FormatSettings& fs = platform::CurrentFormatSettings());
// Fields of type 3.
std::uint16_t CountBlobFields(std::span<const TFieldDescriptor> fields);

// 0 when header, descriptors and file size make a valid file; else the negated code of the first
// rule broken: errWrongVersion for a version other than 4, errLanguageNotAvailable for a language
// (with its sort id) that has no installed locale, errHeaderCorrupt for everything else. The
// value texts are checked with the table's language settings installed.
int CheckDataFile(const TDataHeader& header, std::span<const TFieldDescriptor> fields,
                  std::uint64_t fileSize);

}  // namespace koralind::engine
