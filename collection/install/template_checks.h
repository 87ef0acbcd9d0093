#pragma once

#include <string_view>
#include <vector>

#include "collection/template/template_fields.h"

namespace koralind::collection {

// The checks of template values that name files or become part of SQL texts, made before
// anything is written. Templates come from other people (the online library among them), so a
// value that could reach another folder or change what a statement does is refused, with an
// ETemplateError that names the element and the attribute.

// The template id names files (the icon in "icons", the sample data in "sam"): it may hold no
// "/", "\" or control character and may not be "." or "..". An empty id is a template's own
// choice and passes.
void CheckTemplateId(std::string_view uid);

// An item table's name: an identifier (letters, digits and "_", not beginning with a digit) that
// fits the 80 bytes the system tables keep it in and names no system table. The first form
// checks a Table's Name, the second the main collection's MainTable, which names the table the
// program opens for the collection.
void CheckItemTableName(std::string_view name);
void CheckMainTableName(std::string_view collectionName, std::string_view mainTable);

// The fields of one item table: each Name an identifier of at most 30 bytes (the engine's
// longest column name), different from the fixed columns and from the fields before it (without
// regard to case); each Type one of the dialect's type words after the type rule
// (item_table_sql.h); a character column's Length from 1 to 250.
void CheckItemFields(std::string_view tableName, const std::vector<const tcmField*>& fields);

}  // namespace koralind::collection
