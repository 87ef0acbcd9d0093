#pragma once

// The layout of a test table (fields, indexes, language, password) and the table definition it
// makes, for the suites that create tables below the cursor.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/format/field_descriptor.h"
#include "engine/table/table_definition.h"

namespace koralind::engine::test {

// An index over fields (numbers), its key length computed from the fields.
struct IndexLayout {
    IndexLayout(std::string name, std::vector<std::uint16_t> fields, bool unique = true,
                bool descending = false, bool caseInsensitive = false)
        : Name(std::move(name)),
          Fields(std::move(fields)),
          Unique(unique),
          Descending(descending),
          CaseInsensitive(caseInsensitive) {}

    std::string Name;
    std::vector<std::uint16_t> Fields;
    bool Unique = true;
    bool Descending = false;
    bool CaseInsensitive = false;
    std::vector<bool> FieldDescending;
};

struct TableLayout {
    TableLayout(std::vector<TFieldDescriptor> fields = {},
                std::optional<IndexLayout> primary = std::nullopt,
                std::vector<IndexLayout> secondaries = {})
        : Fields(std::move(fields)),
          Primary(std::move(primary)),
          Secondaries(std::move(secondaries)) {}

    std::vector<TFieldDescriptor> Fields;
    std::optional<IndexLayout> Primary;
    std::vector<IndexLayout> Secondaries;
    std::uint16_t LanguageID = 0;
    std::string Password;  // non-empty: a scrambled table with this password
};

// The definition that creates the table: the fields as numbered, with their offsets assigned.
TTableDefinition MakeTableDefinition(const TableLayout& layout);

}  // namespace koralind::engine::test
