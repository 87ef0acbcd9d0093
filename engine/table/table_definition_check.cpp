#include "engine/table/table_definition_check.h"

#include <algorithm>
#include <map>

#include "engine/base/bcd.h"
#include "engine/base/engine_error.h"
#include "engine/base/string_helpers.h"
#include "engine/format/blob_format.h"
#include "engine/format/data_file_check.h"
#include "engine/format/index_format.h"
#include "engine/format/index_header.h"
#include "engine/format/record_layout.h"
#include "engine/lang/language_support.h"
#include "engine/lang/language_table.h"
#include "platform/utf8.h"

namespace koralind::engine {
namespace {

// Types past this one have no stored size rule of their own: their values would take the
// declared size, which is forced to 0, and so have no bytes in the record.
constexpr std::uint8_t kLastStorableType = fldRawDeclared;

// Trimmed and cut to the name's stored capacity at a character boundary: the name that is
// stored, so the one that must be valid and unique.
std::string CleanName(std::string_view name, std::size_t capacity) {
    return platform::Utf8Prefix(TrimBlanks(name), capacity);
}

bool HasDeclaredSize(std::uint8_t fieldType) {
    return fieldType == fldString || fieldType == fldBytes || fieldType == fldRawDeclared;
}

// ---- table options ----

void CheckPassword(TTableDefinitionRequest& definition, std::string_view tableName) {
    if (!definition.Encrypted) return;
    // Counted in bytes: the header keeps 15 bytes, and a password cut there would lock the
    // table with a password nobody gave.
    definition.Password = std::string(TrimBlanks(definition.Password));
    if (definition.Password.empty() || definition.Password.size() > kTablePasswordLength)
        RaiseEngineError(errInvalidPassword, tableName);
}

void CheckTableOptions(TTableDefinitionRequest& definition, std::string_view tableName) {
    CheckPassword(definition, tableName);
    if (!IsValidLanguage(definition.LanguageID, definition.SortID))
        RaiseEngineError(errLanguageNotAvailable, tableName);
    // A table without fields could be created but never opened again: the header check wants
    // at least one.
    if (definition.Fields.empty() || definition.Fields.size() > kMaxFieldCount ||
        definition.LastAutoIncValue < kKeepLastAutoInc)
        RaiseEngineError(errFieldLimits, tableName);
    // The index file holds 30 secondary slots; a 31st index would fail half-way through
    // creating the files.
    if (definition.Indexes.size() > 1 + static_cast<std::size_t>(kMaxSecondaryIndexes))
        RaiseEngineError(errIndexLimits, tableName);
    if (definition.BlobBlockSize < kMinBlobBlockSize ||
        definition.BlobBlockSize > kMaxBlobBlockSize)
        RaiseEngineError(errBlobBlockSize, tableName);
}

// ---- fields ----

std::map<std::string, int> CountFieldNames(std::span<const TFieldDescriptor> fields) {
    std::map<std::string, int> counts;
    for (const TFieldDescriptor& field : fields)
        ++counts[FieldNameKey(CleanName(field.FieldName, kFieldNameLength))];
    return counts;
}

std::map<std::uint16_t, int> CountFieldNumbers(std::span<const TFieldDescriptor> fields) {
    std::map<std::uint16_t, int> counts;
    for (const TFieldDescriptor& field : fields) ++counts[field.FieldNumber];
    return counts;
}

[[noreturn]] void RaiseFieldError(std::uint16_t code, const TFieldDescriptor& field,
                                  std::string_view tableName) {
    RaiseEngineError(code, tableName, field.FieldName);
}

void CheckFieldName(TFieldDescriptor& field, const std::map<std::string, int>& nameCounts,
                    std::string_view tableName) {
    field.FieldName = CleanName(field.FieldName, kFieldNameLength);
    if (!IsValidFieldName(field.FieldName) || nameCounts.at(FieldNameKey(field.FieldName)) > 1)
        RaiseFieldError(errInvalidFieldName, field, tableName);
}

void CheckFieldType(TFieldDescriptor& field, std::string_view tableName) {
    if (field.FieldType == fldUnknown || field.FieldType > kLastStorableType)
        RaiseFieldError(errInvalidFieldDefinition, field, tableName);
    if (!HasDeclaredSize(field.FieldType))
        field.Size = 0;
    else if (field.Size > kMaxDeclaredSize)
        RaiseFieldError(errInvalidFieldDefinition, field, tableName);
    // Byte fields store exactly their declared size: with none they would have no bytes at all.
    if (field.FieldType != fldString && HasDeclaredSize(field.FieldType) && field.Size == 0)
        RaiseFieldError(errInvalidFieldDefinition, field, tableName);
    // The stored BCD form keeps the scale in one decimal digit; a larger one could hold no value.
    if (field.FieldType != fldBCD)
        field.Decimals = 0;
    else if (field.Decimals > kMaxBCDScale)
        RaiseFieldError(errInvalidFieldDefinition, field, tableName);
}

// The texts are checked as they will be stored, cut to their 50 bytes: a text valid only whole
// would make the table fail its header check on every open.
void CheckValueTexts(TFieldDescriptor& field, std::string_view tableName,
                     const platform::FormatSettings& fs) {
    for (std::string* text : {&field.DefaultValue, &field.MinValue, &field.MaxValue})
        *text = platform::Utf8Prefix(*text, kFieldValueTextLength);
    if (!IsValidDefaultValue(field, fs) || !IsValidMinValue(field, fs) ||
        !IsValidMaxValue(field, fs))
        RaiseFieldError(errInvalidValidityCheck, field, tableName);
}

// ---- indexes ----

std::map<std::string, int> CountSecondaryNames(std::span<const TIndexDefinition> indexes) {
    std::map<std::string, int> counts;
    for (std::size_t i = 1; i < indexes.size(); ++i)
        ++counts[TIndexHeader::IndexNameKey(CleanName(indexes[i].Name, kIndexNameLength))];
    return counts;
}

void CheckSecondaryName(TIndexDefinition& index, const std::map<std::string, int>& nameCounts,
                        std::string_view tableName) {
    index.Name = CleanName(index.Name, kIndexNameLength);
    if (index.Name.empty() || !IsIdentStartChar(index.Name.front()))
        RaiseEngineError(errInvalidIndexName, tableName, {}, index.Name);
    if (nameCounts.at(TIndexHeader::IndexNameKey(index.Name)) > 1)
        RaiseEngineError(errIndexExists, tableName, {}, index.Name);
}

const TFieldDescriptor* FindField(std::span<const TFieldDescriptor> fields, std::uint16_t number) {
    const auto found = std::find_if(fields.begin(), fields.end(), [number](const auto& field) {
        return field.FieldNumber == number;
    });
    return found == fields.end() ? nullptr : &*found;
}

// The sum of the key fields' stored sizes + 1 (their not-null bytes). The list is cut at its
// first 0 and, when mayEndAtUnknown, at the first number that names no field.
std::uint32_t CheckKeyFields(TIndexDefinition& index, bool mayEndAtUnknown,
                             std::span<const TFieldDescriptor> fields, std::string_view tableName,
                             std::string_view indexName) {
    std::vector<std::uint16_t>& numbers = index.FieldNumbers;
    numbers.erase(std::find(numbers.begin(), numbers.end(), 0), numbers.end());
    if (numbers.size() > static_cast<std::size_t>(kMaxIndexFields))
        RaiseEngineError(errIndexLimits, tableName, {}, indexName);
    std::uint32_t keyLength = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const TFieldDescriptor* field = FindField(fields, numbers[i]);
        if (field == nullptr && mayEndAtUnknown) {
            numbers.resize(i);
            break;
        }
        if (field == nullptr)
            RaiseEngineError(errInvalidIndexField, tableName, std::to_string(numbers[i]),
                             indexName);
        if (field->FieldType == fldBlob)
            RaiseEngineError(errInvalidIndexFieldType, tableName, {}, indexName);
        keyLength += field->StoredSize + 1u;
    }
    if (index.FieldDescending.size() > numbers.size()) index.FieldDescending.resize(numbers.size());
    return keyLength;
}

void CheckIndex(TIndexDefinition& index, bool primary, bool allowNoPrimaryIndex,
                std::span<const TFieldDescriptor> fields, std::string_view tableName) {
    const std::string indexName = primary ? std::string(kPrimaryIndexDisplayName) : index.Name;
    std::uint32_t keyLength =
        CheckKeyFields(index, primary && allowNoPrimaryIndex, fields, tableName, indexName);
    if (keyLength == 0 && !(primary && allowNoPrimaryIndex))
        RaiseEngineError(errInvalidKeySize, tableName, {}, indexName);
    // Keys are built in buffers of 524 bytes, the logical id a non-unique key ends with
    // included.
    if (!index.Unique && keyLength > 0) keyLength += kLogicalIdKeySize;
    if (keyLength > static_cast<std::uint32_t>(kMaxKeyLength))
        RaiseEngineError(errInvalidKeySize, tableName, {}, indexName);
    index.KeyLength = static_cast<std::uint16_t>(keyLength);
}

}  // namespace

void CheckTableDefinition(TTableDefinitionRequest& definition, std::string_view tableName,
                          bool resultTable) {
    CheckTableOptions(definition, tableName);
    CheckFieldDefinitions(definition.LanguageID, definition.SortID, definition.Fields, true,
                          tableName, resultTable);
    CheckIndexDefinitions(definition.AllowNoPrimaryIndex, definition.Indexes, definition.Fields,
                          tableName);
}

void CheckFieldDefinitions(std::uint16_t languageID, std::uint16_t sortID,
                           std::span<TFieldDescriptor> fields, bool assignOffsets,
                           std::string_view tableName, bool resultTable) {
    const std::map<std::string, int> nameCounts = CountFieldNames(fields);
    const std::map<std::uint16_t, int> numberCounts = CountFieldNumbers(fields);
    // The value texts are constants in the table's language (dates, decimal separator).
    TLanguageSettings settings;
    GetLanguageSettings(languageID, sortID, settings);
    std::uint32_t running = kFirstFieldOffset;
    for (TFieldDescriptor& field : fields) {
        CheckFieldName(field, nameCounts, tableName);
        if (numberCounts.at(field.FieldNumber) > 1)
            RaiseFieldError(errInvalidFieldDefinition, field, tableName);
        CheckFieldType(field, tableName);
        CheckValueTexts(field, tableName, settings);
        SetStoredSize(field);
        if (!resultTable) field.Calculated = false;
        if (!assignOffsets) continue;
        field.Offset = static_cast<std::uint16_t>(ExpectedFieldOffset(field, running));
        if (HasRecordPlace(field)) running += field.StoredSize + 1u;
    }
}

void CheckIndexDefinitions(bool allowNoPrimaryIndex, std::vector<TIndexDefinition>& indexes,
                           std::span<const TFieldDescriptor> fields, std::string_view tableName) {
    if (indexes.empty()) indexes.emplace_back();
    const std::map<std::string, int> nameCounts = CountSecondaryNames(indexes);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        TIndexDefinition& index = indexes[i];
        const bool primary = i == 0;
        if (primary) {
            index.Name.clear();
            index.Unique = true;
        } else {
            CheckSecondaryName(index, nameCounts, tableName);
        }
        CheckIndex(index, primary, allowNoPrimaryIndex, fields, tableName);
    }
}

}  // namespace koralind::engine
