#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "collection/template/template_fields.h"

namespace koralind::collection {

// The SQL of an item table: the table a template's Table becomes, shared by every collection made
// from the template, its rows told apart by CID. Names and types reach these texts only after
// template_checks.h has passed them.

// The column type of a template field: its Type lower-cased, then picture -> BLOB(0,2),
// memo -> BLOB(0,1), text -> CHARACTER, money -> Money, checkbox -> boolean, date -> timestamp;
// any other word as written in lower case ("integer", "float").
std::string ItemColumnType(std::string_view fieldType);
// Name, a blank and the type; a character column takes its Length ("Title CHARACTER(50)",
// "Code character(12)").
std::string ItemColumnDefinition(const tcmField& field);
// The definitions of fields in order, separated by commas.
std::string ItemColumnList(const std::vector<const tcmField*>& fields);
// Whether the field keeps a picture, which the search bar cannot search.
bool IsPictureColumn(const tcmField& field);

// CREATE TABLE with the fixed columns (ITEMID ... Temprecord) and then columnList, the template's
// column definitions separated by commas.
std::string CreateItemTableSql(std::string_view tableName, std::string_view columnList);
std::string CreateItemIdIndexSql(std::string_view tableName);
std::string CreateItemCidIndexSql(std::string_view tableName);
std::string DropItemTableSql(std::string_view tableName);

// The names of the fixed columns CreateItemTableSql writes, in table order.
inline constexpr std::array<std::string_view, 9> kFixedItemColumns = {"ITEMID",
                                                                      "PARENTID",
                                                                      "CID",
                                                                      "kvFavorites",
                                                                      "kvModifiedSincePublish",
                                                                      "CachePreviewField",
                                                                      "CachePreviewSize",
                                                                      "CachedPreview",
                                                                      "Temprecord"};

}  // namespace koralind::collection
