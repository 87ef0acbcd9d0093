/*
 * Judges whether a decoded header, its field descriptors and the length of the file agree with one
 * another; it reads nothing from disk and changes nothing. CheckDataFile settles version and
 * language first, then runs the remaining rules as one chain that stops at the first failure. The
 * order counts, because later rules compute sizes from descriptors that earlier ones have
 * accepted. The rules of a single field keep no state and can be called alone, while the running
 * offset and the set of names that tie the fields together live in AreSoundFields.
 */
#include "engine/format/data_file_check.h"

#include <set>

#include "engine/base/engine_error_codes.h"
#include "engine/base/string_helpers.h"
#include "engine/format/record_layout.h"
#include "engine/format/value_text.h"
#include "engine/lang/language_support.h"
#include "engine/lang/language_table.h"

namespace koralind::engine {
namespace {

bool IsValidValueText(const std::string& text, const TFieldDescriptor& field,
                      const platform::FormatSettings& fs) {
    return IsValidFieldText(text, static_cast<FieldType>(field.FieldType), fs);
}

bool HasValidFieldCount(const TDataHeader& header, std::span<const TFieldDescriptor> fields) {
    return header.FieldCount >= 1 && header.FieldCount <= kMaxFieldCount &&
           fields.size() == header.FieldCount;
}

// Every rule of one field that needs no format settings and no other field.
bool IsSoundField(const TFieldDescriptor& field, std::size_t position,
                  std::uint32_t runningOffset) {
    // The test for fldUnknown is needed beside the size rule, because HasValidDeclaredSize lets a
    // type outside its list pass with size 0. Positions count from 1.
    return IsValidFieldName(field.FieldName) && field.FieldNumber == position &&
           field.FieldType != fldUnknown && HasValidDeclaredSize(field) &&
           HasValidStoredSize(field) && HasValidDecimals(field) &&
           field.Offset == ExpectedFieldOffset(field, runningOffset);
}

bool AreSoundFields(std::span<const TFieldDescriptor> fields) {
    std::set<std::string> names;
    std::uint32_t running = kFirstFieldOffset;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldDescriptor& field = fields[i];
        if (!IsSoundField(field, i + 1, running)) return false;
        // insert answers false in second when the key is already there, so of "Name" and "NAME"
        // the later field fails.
        if (!names.insert(FieldNameKey(field.FieldName)).second) return false;
        // The next field is expected StoredSize + 1 bytes further on, so 5 bytes after a field of
        // stored size 4. Fields without a place in the record do not move the offset.
        if (HasRecordPlace(field)) running += field.StoredSize + 1u;
    }
    return true;
}

bool HaveValidValueTexts(const TDataHeader& header, std::span<const TFieldDescriptor> fields) {
    TLanguageSettings settings;
    GetLanguageSettings(header.LanguageID, header.SortID, settings);
    for (const TFieldDescriptor& field : fields)
        if (!IsValidMinValue(field, settings) || !IsValidMaxValue(field, settings) ||
            !IsValidDefaultValue(field, settings))
            return false;
    return true;
}

bool RecordsFitFile(const TDataHeader& header, std::size_t fieldCount, std::uint64_t fileSize) {
    const std::uint64_t base = DataAreaOffset(fieldCount);
    // Both tests guard the arithmetic below: a file shorter than base would wrap the unsigned
    // subtraction, and a record size of 0 would divide by zero.
    if (fileSize < base || header.RecordSize == 0) return false;
    const std::uint64_t bytes = fileSize - base;
    // With RecordSize 100 and NextRecord 4, exactly 300 bytes must follow base: 350 fails on the
    // remainder, 400 on the count. An empty table has NextRecord 1 and no bytes.
    return bytes % header.RecordSize == 0 && static_cast<std::int64_t>(bytes / header.RecordSize) ==
                                                 static_cast<std::int64_t>(header.NextRecord) - 1;
}

}  // namespace

bool IsValidFieldName(std::string_view name) {
    // The length counts bytes, not characters. The empty test must come first, as front() needs at
    // least one character.
    return !name.empty() && name.size() <= kFieldNameLength && IsIdentStartChar(name.front());
}

std::string FieldNameKey(std::string_view name) {
    return UpperCaseByLanguage(0, 0, name);
}

bool HasValidDeclaredSize(const TFieldDescriptor& field) {
    switch (field.FieldType) {
        case fldString:
        case fldBytes:
        case fldRawDeclared:
            return field.Size <= kMaxDeclaredSize;
        default:
            return field.Size == 0;
    }
}

bool HasValidDecimals(const TFieldDescriptor& field) {
    return field.FieldType == fldBCD || field.Decimals == 0;
}

bool HasValidStoredSize(const TFieldDescriptor& field) {
    return field.StoredSize == StoredSizeOf(field.FieldType, field.Size);
}

bool IsValidMinValue(const TFieldDescriptor& field, const platform::FormatSettings& fs) {
    return IsValidValueText(field.MinValue, field, fs);
}

bool IsValidMaxValue(const TFieldDescriptor& field, const platform::FormatSettings& fs) {
    return IsValidValueText(field.MaxValue, field, fs);
}

bool IsValidDefaultValue(const TFieldDescriptor& field, const platform::FormatSettings& fs) {
    return IsValidValueText(field.DefaultValue, field, fs);
}

std::uint16_t CountBlobFields(std::span<const TFieldDescriptor> fields) {
    std::uint16_t count = 0;
    for (const TFieldDescriptor& field : fields)
        if (field.FieldType == fldBlob) ++count;
    return count;
}

int CheckDataFile(const TDataHeader& header, std::span<const TFieldDescriptor> fields,
                  std::uint64_t fileSize) {
    if (header.Version != kDataFileVersion) return -errWrongVersion;
    // Must precede HaveValidValueTexts, which reads the value texts under the settings of this
    // language.
    if (!IsValidLanguage(header.LanguageID, header.SortID)) return -errLanguageNotAvailable;
    const bool valid = HasValidFieldCount(header, fields) && AreSoundFields(fields) &&
                       HaveValidValueTexts(header, fields) &&
                       header.RecordSize == ComputeRecordSize(fields) &&
                       header.BlobFieldCount == CountBlobFields(fields) &&
                       RecordsFitFile(header, fields.size(), fileSize);
    return valid ? 0 : -errHeaderCorrupt;
}

}  // namespace koralind::engine
