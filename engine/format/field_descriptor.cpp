// The field descriptor: 768 bytes per field, stored in field order right after the data header
// (descriptor i at 127 + 768 × (i - 1)). Little-endian; short strings are a length byte plus
// characters zero-filled to capacity.
//
//   offset size  meaning
//        0    2  field number, 1..F, equal to the descriptor's position
//        2   31  short string [30]: field name
//       33   51  short string [50]: field description
//       84    1  field type (engine/format/field_types.h)
//       85    1  subtype: 21 money, 29 auto-increment, 21 + kind on BLOB fields, else 0
//       86    1  declared size (types 1, 9, 15; at most 250), 0 for the others
//       87    1  decimals (BCD only)
//       88    1  stored size of the value in the record (SetStoredSize)
//       89    1  copy of the decimals
//       90    2  record offset of the field's null-flag byte (5 for auto-increment fields)
//       92    1  required: 1 when a value must be given
//       93    1  case conversion on write: 0 none, 1 lower, 2 upper
//       94   51  short string [50]: minimum value as text
//      145   51  short string [50]: maximum value as text
//      196   51  short string [50]: default value as text
//      247    1  calculated: 1 for a result-table column without a place in the record
//      248    4  reference of the SQL layer for calculated columns; 0 in files
//      252    1  hidden: counter columns of AVG in result tables
//      253    1  descending: sort-key descriptors only; 0 in files
//      254  101  short string [100]: qualified column name "table.field"
//      355  413  zero
//
// Every offset below is frozen by the format.

#include "engine/format/field_descriptor.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_settings.h"
#include "engine/format/scrambler.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kNumberAt = 0;
constexpr std::size_t kNameAt = kNumberAt + 2;
constexpr std::size_t kFieldDescriptionAt = kNameAt + 1 + kFieldNameLength;
constexpr std::size_t kTypeAt = kFieldDescriptionAt + 1 + kFieldDescriptionLength;
constexpr std::size_t kSubTypeAt = kTypeAt + 1;
constexpr std::size_t kSizeAt = kSubTypeAt + 1;
constexpr std::size_t kDecimalsAt = kSizeAt + 1;
constexpr std::size_t kStoredSizeAt = kDecimalsAt + 1;
constexpr std::size_t kStoredDecimalsAt = kStoredSizeAt + 1;
constexpr std::size_t kOffsetAt = kStoredDecimalsAt + 1;
constexpr std::size_t kRequiredAt = kOffsetAt + 2;
constexpr std::size_t kCaseConversionAt = kRequiredAt + 1;
constexpr std::size_t kMinValueAt = kCaseConversionAt + 1;
constexpr std::size_t kMaxValueAt = kMinValueAt + 1 + kFieldValueTextLength;
constexpr std::size_t kDefaultValueAt = kMaxValueAt + 1 + kFieldValueTextLength;
constexpr std::size_t kCalculatedAt = kDefaultValueAt + 1 + kFieldValueTextLength;
constexpr std::size_t kCalcReferenceAt = kCalculatedAt + 1;
constexpr std::size_t kHiddenAt = kCalcReferenceAt + 4;
constexpr std::size_t kDescendingAt = kHiddenAt + 1;
constexpr std::size_t kQualifiedNameAt = kDescendingAt + 1;
constexpr std::size_t kFieldReservedAt = kQualifiedNameAt + 1 + kQualifiedNameLength;

static_assert(kTypeAt == 84 && kOffsetAt == 90 && kMinValueAt == 94 && kCalculatedAt == 247);
static_assert(kFieldReservedAt == 355);

// A length byte can reach at most 255 bytes on; from every text's offset that stays inside the
// descriptor, so a damaged length reads what it claims and the name check can see it.
constexpr std::size_t kLongestShortString = 255;
static_assert(kQualifiedNameAt + 1 + kLongestShortString <= kFieldDescriptorSize);

std::string GetDescriptorText(std::span<const std::uint8_t> block, std::size_t offset) {
    return GetShortString(block, offset, kLongestShortString);
}

}  // namespace

void EncodeFieldDescriptor(const TFieldDescriptor& field, std::span<std::uint8_t> block) {
    CheckByteRange(block.size(), 0, kFieldDescriptorSize);
    PutU16(block, kNumberAt, field.FieldNumber);
    PutShortString(block, kNameAt, kFieldNameLength, field.FieldName);
    PutShortString(block, kFieldDescriptionAt, kFieldDescriptionLength, field.Description);
    PutU8(block, kTypeAt, field.FieldType);
    PutU8(block, kSubTypeAt, field.SubType);
    PutU8(block, kSizeAt, field.Size);
    PutU8(block, kDecimalsAt, field.Decimals);
    PutU8(block, kStoredSizeAt, field.StoredSize);
    PutU8(block, kStoredDecimalsAt, field.StoredDecimals);
    PutU16(block, kOffsetAt, field.Offset);
    PutU8(block, kRequiredAt, field.Required ? 1 : 0);
    PutU8(block, kCaseConversionAt, field.CaseConversion);
    PutShortString(block, kMinValueAt, kFieldValueTextLength, field.MinValue);
    PutShortString(block, kMaxValueAt, kFieldValueTextLength, field.MaxValue);
    PutShortString(block, kDefaultValueAt, kFieldValueTextLength, field.DefaultValue);
    PutU8(block, kCalculatedAt, field.Calculated ? 1 : 0);
    PutU32(block, kCalcReferenceAt, field.CalcReference);
    PutU8(block, kHiddenAt, field.Hidden ? 1 : 0);
    PutU8(block, kDescendingAt, field.Descending ? 1 : 0);
    PutShortString(block, kQualifiedNameAt, kQualifiedNameLength, field.QualifiedName);
    std::fill(block.begin() + kFieldReservedAt, block.begin() + kFieldDescriptorSize, 0);
}

TFieldDescriptor DecodeFieldDescriptor(std::span<const std::uint8_t> block) {
    CheckByteRange(block.size(), 0, kFieldDescriptorSize);
    TFieldDescriptor field;
    field.FieldNumber = GetU16(block, kNumberAt);
    field.FieldName = GetDescriptorText(block, kNameAt);
    field.Description = GetDescriptorText(block, kFieldDescriptionAt);
    field.FieldType = GetU8(block, kTypeAt);
    field.SubType = GetU8(block, kSubTypeAt);
    field.Size = GetU8(block, kSizeAt);
    field.Decimals = GetU8(block, kDecimalsAt);
    field.StoredSize = GetU8(block, kStoredSizeAt);
    field.StoredDecimals = GetU8(block, kStoredDecimalsAt);
    field.Offset = GetU16(block, kOffsetAt);
    field.Required = GetU8(block, kRequiredAt) != 0;
    field.CaseConversion = GetU8(block, kCaseConversionAt);
    field.MinValue = GetDescriptorText(block, kMinValueAt);
    field.MaxValue = GetDescriptorText(block, kMaxValueAt);
    field.DefaultValue = GetDescriptorText(block, kDefaultValueAt);
    field.Calculated = GetU8(block, kCalculatedAt) != 0;
    field.CalcReference = GetU32(block, kCalcReferenceAt);
    field.Hidden = GetU8(block, kHiddenAt) != 0;
    field.Descending = GetU8(block, kDescendingAt) != 0;
    field.QualifiedName = GetDescriptorText(block, kQualifiedNameAt);
    return field;
}

std::uint8_t StoredSizeOf(std::uint8_t fieldType, std::uint8_t declaredSize) {
    // A declared size above 250 is refused by the header check; the byte cannot hold 256.
    if (fieldType == fldString) return static_cast<std::uint8_t>(declaredSize + 1);
    const std::uint8_t fixed = FixedStoredSize(fieldType);
    return fixed != 0 ? fixed : declaredSize;
}

void SetStoredSize(TFieldDescriptor& field) {
    field.StoredSize = StoredSizeOf(field.FieldType, field.Size);
    field.StoredDecimals = field.Decimals;
}

bool IsAutoIncField(const TFieldDescriptor& field) {
    return field.FieldType == fldInteger && field.SubType == fldstAutoInc;
}

bool HasRecordPlace(const TFieldDescriptor& field) {
    return !IsAutoIncField(field) && !field.Calculated;
}

std::size_t DescriptorAreaSize(std::size_t fieldCount) {
    return fieldCount * kFieldDescriptorSize;
}

void EncodeDescriptorArea(std::span<const TFieldDescriptor> fields, std::span<std::uint8_t> area) {
    CheckByteRange(area.size(), 0, DescriptorAreaSize(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i)
        EncodeFieldDescriptor(fields[i],
                              area.subspan(i * kFieldDescriptorSize, kFieldDescriptorSize));
}

std::vector<TFieldDescriptor> DecodeDescriptorArea(std::span<const std::uint8_t> area) {
    if (area.size() % kFieldDescriptorSize != 0) RaiseEngineError(errHeaderCorrupt);
    std::vector<TFieldDescriptor> fields;
    fields.reserve(area.size() / kFieldDescriptorSize);
    for (std::size_t at = 0; at < area.size(); at += kFieldDescriptorSize)
        fields.push_back(DecodeFieldDescriptor(area.subspan(at, kFieldDescriptorSize)));
    return fields;
}

void ScrambleDescriptorArea(std::span<std::uint8_t> area) {
    ScrambleBuffer(area.data(), static_cast<std::uint32_t>(area.size()),
                   CurrentEngineSettings().dataSeed);
}

void UnscrambleDescriptorArea(std::span<std::uint8_t> area, std::int64_t engineStamp) {
    std::uint32_t length = static_cast<std::uint32_t>(area.size());
    if (engineStamp == 0) length &= 0xFFFF;
    UnscrambleBuffer(area.data(), length, CurrentEngineSettings().dataSeed);
}

}  // namespace koralind::engine
