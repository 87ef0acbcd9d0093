/*
 * Turns field and index definitions into the engine's descriptor structures. Plain and restructure
 * definitions share one base builder for fields and one for indexes, and the public functions
 * differ in where the field number comes from, which list resolves key names, and which extra
 * attributes they add. Data flows one way, from definition to returned value, and no state is kept
 * between calls. Index definitions refer to fields by number, so the field list passed in must
 * carry the same numbers as the field descriptors it goes with.
 */
#include "sql/table_descriptors.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "platform/db/database_error.h"
#include "platform/utf8.h"
#include "sql/field_type_map.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

// The last engine type a table stores values of.
constexpr std::uint8_t kLastStorableEngineType = engine::fldRawDeclared;
// The declared size and the scale are single bytes; a larger size must reach the engine's check
// as too large rather than wrapped around into a small one.
constexpr std::size_t kLargestSizeByte = 255;
constexpr std::size_t kKeyFieldLimit = engine::kMaxIndexFields;

// A size of 300 becomes 255, where a bare cast would give 44.
std::uint8_t SizeByte(std::size_t size) {
    return static_cast<std::uint8_t>(std::min(size, kLargestSizeByte));
}

engine::TFieldDescriptor BaseFieldDesc(const std::string& name, TFieldType type, std::size_t size,
                                       bool required, std::int32_t number) {
    // Checked before anything is built, so an unsupported type raises with the field's full, uncut
    // name.
    if (!IsStorableFieldType(type)) DatabaseErrorFmt(SUnknownFieldType, {name});
    engine::TFieldDescriptor field;
    field.FieldName = platform::Utf8Prefix(name, engine::kFieldNameLength);
    field.FieldNumber = static_cast<std::uint16_t>(number);
    const TEngineFieldType engineType = EngineTypeOfFieldType(type);
    field.FieldType = engineType.Type;
    field.SubType = engineType.SubType;
    // Other types leave Size at the descriptor's default, whatever the definition declares. For
    // BCD the declared size is the scale and goes to Decimals instead.
    if (type == ftString || type == ftBytes || type == ftVarBytes) field.Size = SizeByte(size);
    if (type == ftBCD) field.Decimals = SizeByte(size);
    field.Required = required;
    return field;
}

// Splits at semicolons, trims spaces only, and drops empty parts: "A; B;;" gives "A" and "B", and
// an empty text gives an empty list.
std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= names.size()) {
        // Without a further semicolon, find returns npos and min turns it into the text's length;
        // start then becomes length + 1, which ends the loop.
        const std::size_t end = std::min(names.find(';', start), names.size());
        std::string_view name = names.substr(start, end - start);
        const std::size_t first = name.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            name = name.substr(first, name.find_last_not_of(' ') - first + 1);
            result.emplace_back(name);
        }
        start = end + 1;
    }
    return result;
}

template <typename FindNumber>
engine::TIndexDefinition BaseIndexDesc(const std::string& name, const std::string& fieldNames,
                                       TIndexOptions options, TIndexCompression compression,
                                       FindNumber findNumber) {
    engine::TIndexDefinition index;
    index.Name = platform::Utf8Prefix(name, engine::kIndexNameLength);
    index.Descending = options.Contains(ixDescending);
    // Filled to the full key limit, not to the number of fields actually named.
    if (index.Descending) index.FieldDescending.assign(engine::kMaxIndexFields, true);
    index.CaseInsensitive = options.Contains(ixCaseInsensitive);
    index.Unique = options.Contains(ixUnique);
    index.Compression = compression;
    for (const std::string& field : SplitFieldNames(fieldNames)) {
        // Names past the limit are dropped before the lookup, so an unknown name there raises
        // nothing.
        if (index.FieldNumbers.size() == kKeyFieldLimit) break;
        index.FieldNumbers.push_back(static_cast<std::uint16_t>(findNumber(field)));
    }
    return index;
}

}  // namespace

bool IsStorableFieldType(TFieldType type) {
    const std::uint8_t engineType = EngineTypeOfFieldType(type).Type;
    // Relies on the engine's type numbers being ordered, with the storable ones ending at
    // kLastStorableEngineType.
    return engineType != engine::fldUnknown && engineType <= kLastStorableEngineType;
}

engine::TFieldDescriptor EncodeFieldDesc(const TFieldDef& def, std::size_t position) {
    return BaseFieldDesc(def.Name(), def.DataType(), def.Size(), def.Required(),
                         static_cast<std::int32_t>(position + 1));
}

engine::TFieldDescriptor EncodeRestructureFieldDesc(const TRestructureFieldDef& def) {
    engine::TFieldDescriptor field =
        BaseFieldDesc(def.Name(), def.DataType(), def.Size(), def.Required(), def.FieldNo());
    field.CaseConversion = def.CharCase();
    field.Description = platform::Utf8Prefix(def.Description(), engine::kFieldDescriptionLength);
    field.MinValue = platform::Utf8Prefix(def.MinValue(), engine::kFieldValueTextLength);
    field.MaxValue = platform::Utf8Prefix(def.MaxValue(), engine::kFieldValueTextLength);
    field.DefaultValue = platform::Utf8Prefix(def.DefaultValue(), engine::kFieldValueTextLength);
    return field;
}

// Key fields take the FieldNo found in the list, while EncodeFieldDesc numbers by position + 1;
// the two must agree for the key to reach the intended columns.
engine::TIndexDefinition EncodeIndexDesc(const TIndexDef& def, const TFieldDefs& fields) {
    return BaseIndexDesc(
        def.Name(), def.Fields(), def.Options(), engine::icNone,
        [&fields](const std::string& name) { return fields.Find(name).FieldNo(); });
}

engine::TIndexDefinition EncodeRestructureIndexDesc(const TRestructureIndexDef& def,
                                                    const TRestructureFieldDefs& fields) {
    return BaseIndexDesc(
        def.Name(), def.Fields(), def.Options(), def.Compression(),
        [&fields](const std::string& name) { return fields.Find(name).FieldNo(); });
}

}  // namespace koralind::sql
