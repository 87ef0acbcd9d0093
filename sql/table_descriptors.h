#pragma once

// The engine's field and index definitions built from the table component's definitions, for
// creating a table, adding an index and restructuring. The engine writes them as the stored
// 768-byte field and 120-byte index descriptors.

#include <cstddef>
#include <vector>

#include "engine/format/field_descriptor.h"
#include "engine/format/index_descriptor.h"
#include "platform/db/field_defs.h"
#include "platform/db/index_defs.h"
#include "sql/restructure_defs.h"

namespace koralind::sql {

// Whether a table can store a column of the type: the type maps to an engine type with bytes.
bool IsStorableFieldType(platform::db::TFieldType type);

// From the field definition at position (from 0) of the table's FieldDefs: name cut to 30 bytes,
// number position + 1, engine type and subtype, declared size (strings and byte fields) or
// scale (BCD), required. "Field '%s' is of an unknown type" for a type no table can store.
engine::TFieldDescriptor EncodeFieldDesc(const platform::db::TFieldDef& def, std::size_t position);

// As EncodeFieldDesc, numbered by FieldNo, with the character case, the description and the
// minimum, maximum and default value texts (each cut to 50 bytes).
engine::TFieldDescriptor EncodeRestructureFieldDesc(const TRestructureFieldDef& def);

// Name cut to 30 bytes; descending (every key field then descending), case-insensitive and
// unique from the options; the key fields are the first 16 names of Fields, each the number of
// the field definition of that name ("Field '%s' not found" for a name the list lacks). The
// primary option is left to the caller, which decides the slot.
engine::TIndexDefinition EncodeIndexDesc(const platform::db::TIndexDef& def,
                                         const platform::db::TFieldDefs& fields);
engine::TIndexDefinition EncodeRestructureIndexDesc(const TRestructureIndexDef& def,
                                                    const TRestructureFieldDefs& fields);

// The engine's slots from a list whose primary definition (if any) stands first: with a
// primary definition first, it takes slot 0; otherwise slot 0 stays empty (no primary index)
// and every definition is a secondary index.
template <typename Defs, typename Encode>
std::vector<engine::TIndexDefinition> IndexSlots(const Defs& defs, Encode encode) {
    std::vector<engine::TIndexDefinition> slots;
    const bool primaryFirst =
        defs.Count() > 0 && defs[0].Options().Contains(platform::db::ixPrimary);
    if (!primaryFirst) slots.emplace_back();
    for (std::size_t i = 0; i < defs.Count(); ++i) slots.push_back(encode(defs[i]));
    return slots;
}

}  // namespace koralind::sql
