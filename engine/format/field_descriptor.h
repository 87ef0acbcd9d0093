#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/format/field_types.h"

namespace koralind::engine {

// Frozen by the data file format (layout table atop field_descriptor.cpp).
inline constexpr std::size_t kFieldDescriptorSize = 768;
inline constexpr std::size_t kFieldNameLength = 30;
inline constexpr std::size_t kFieldDescriptionLength = 50;
inline constexpr std::size_t kFieldValueTextLength = 50;  // minimum, maximum, default
inline constexpr std::size_t kQualifiedNameLength = 100;
// Largest declared size of string, byte and type-15 fields.
inline constexpr std::uint8_t kMaxDeclaredSize = 250;

// Applied to string values when they are written, with the table's language.
enum TCaseConversion : std::uint8_t { ccNone = 0, ccLowerCase = 1, ccUpperCase = 2 };

// One field definition: the stored descriptor, also the definition the cursor hands to the SQL
// and dataset layers. Texts are UTF-8; a text read from a file may be longer than its capacity
// when the file is damaged (the header check refuses such names), writing cuts it.
struct TFieldDescriptor {
    std::uint16_t FieldNumber = 0;  // 1..F, equal to the descriptor's position
    std::string FieldName;
    std::string Description;
    std::uint8_t FieldType = fldUnknown;
    std::uint8_t SubType = fldstNone;
    std::uint8_t Size = 0;            // declared size: string characters, byte-field bytes, else 0
    std::uint8_t Decimals = 0;        // scale of BCD fields
    std::uint8_t StoredSize = 0;      // bytes of the value in the record (SetStoredSize)
    std::uint8_t StoredDecimals = 0;  // the copy of Decimals kept beside StoredSize
    std::uint16_t Offset = 0;         // of the null-flag byte in the record; 5 for auto-increment
    bool Required = false;
    std::uint8_t CaseConversion = ccNone;
    std::string MinValue;
    std::string MaxValue;
    std::string DefaultValue;
    bool Calculated = false;  // result-table columns that have no place in the stored record
    std::uint32_t CalcReference = 0;
    bool Hidden = false;
    bool Descending = false;  // sort-key descriptors only
    std::string QualifiedName;

    bool operator==(const TFieldDescriptor&) const = default;
};

// block must hold at least kFieldDescriptorSize bytes; exactly those are written.
void EncodeFieldDescriptor(const TFieldDescriptor& field, std::span<std::uint8_t> block);
TFieldDescriptor DecodeFieldDescriptor(std::span<const std::uint8_t> block);

// The stored size of a value of the type with that declared size.
std::uint8_t StoredSizeOf(std::uint8_t fieldType, std::uint8_t declaredSize);
// Sets StoredSize by the type's rule and copies Decimals into StoredDecimals.
void SetStoredSize(TFieldDescriptor& field);

// An integer field that shows the record's logical record id (record offset 5) and has no place
// of its own.
bool IsAutoIncField(const TFieldDescriptor& field);
// Whether the field occupies a null flag and a value in the stored record.
bool HasRecordPlace(const TFieldDescriptor& field);

// The descriptor area: fieldCount descriptors of kFieldDescriptorSize bytes, in field order.
std::size_t DescriptorAreaSize(std::size_t fieldCount);
// area must be exactly DescriptorAreaSize(fields.size()) bytes.
void EncodeDescriptorArea(std::span<const TFieldDescriptor> fields, std::span<std::uint8_t> area);
// area's size must be a whole number of descriptors; another size raises errHeaderCorrupt.
std::vector<TFieldDescriptor> DecodeDescriptorArea(std::span<const std::uint8_t> area);

// Scrambled tables keep the area scrambled with the data seed, as one buffer. The scrambler
// leaves a buffer whose length is a multiple of 65,536 plain, so does the area of 256, 512, 768
// or 1,024 fields. Writers always scramble the whole area (and stamp the header); a file whose
// header has engine stamp 0 was scrambled with the length cut to its low 16 bits.
void ScrambleDescriptorArea(std::span<std::uint8_t> area);
void UnscrambleDescriptorArea(std::span<std::uint8_t> area, std::int64_t engineStamp);

}  // namespace koralind::engine
