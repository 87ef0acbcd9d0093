/*
 * Walks a condition's tree once to list the byte ranges of the record its columns read, then
 * compares two record images over just those ranges; one node that cannot be tied to such bytes
 * makes the whole answer unknown.
 */
#include "engine/cursor/condition_fields.h"

#include <algorithm>
#include <cstring>

#include "engine/data/data_file.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {

TConditionFields::TConditionFields(const TExpToken& condition, const TDataFile& file) {
    Collect(condition, file);
    if (!known_) places_.clear();
}

void TConditionFields::Collect(const TExpToken& node, const TDataFile& file) {
    if (!known_) return;
    if (node.Kind == ekSubSelect || node.SubQuery != nullptr) {
        known_ = false;
        return;
    }
    if (node.Kind == ekColumn) {
        if (node.FieldNumber < 1 || node.FieldNumber > file.FieldCount()) {
            known_ = false;
            return;
        }
        const TFieldDescriptor& field =
            file.GetFieldDescriptor(static_cast<std::uint16_t>(node.FieldNumber));
        if (IsAutoIncField(field)) {
            places_.push_back({kRecordIdOffset, sizeof(std::int32_t)});
        } else if (field.Calculated || field.FieldType == fldBlob) {
            known_ = false;
        } else {
            // The range runs one byte past StoredSize: a field at offset 10 with StoredSize 4 is
            // compared over bytes 10 to 14.
            places_.push_back({field.Offset, field.StoredSize + std::size_t{1}});
        }
        return;
    }
    for (const TExpToken* operand : {node.First, node.Second, node.Third}) {
        if (operand != nullptr) Collect(*operand, file);
    }
}

// A condition without columns leaves places_ empty but known, so any two images count as the same.
bool TConditionFields::SameIn(const std::uint8_t* a, const std::uint8_t* b) const {
    return known_ && std::all_of(places_.begin(), places_.end(), [&](const Place& place) {
               return std::memcmp(a + place.Offset, b + place.Offset, place.Length) == 0;
           });
}

}  // namespace koralind::engine
