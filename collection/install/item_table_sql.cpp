/*
 * Writes the SQL texts of item tables without running them. A field's type word goes through
 * ItemColumnType, ItemColumnDefinition adds the name and any length, ItemColumnList joins the
 * definitions, and CreateItemTableSql sets the result behind the fixed columns. Names and types
 * are pasted in unquoted, so they must have been checked beforehand.
 */
#include "collection/install/item_table_sql.h"

#include <algorithm>

namespace koralind::collection {
namespace {

constexpr std::string_view kPictureType = "BLOB(0,2)";

std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    // Changes A to Z only, whatever the locale, and leaves other bytes, such as those of UTF-8
    // letters, as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

}  // namespace

std::string ItemColumnType(std::string_view fieldType) {
    const std::string type = AsciiLowerCase(fieldType);
    if (type == "picture") return std::string(kPictureType);
    if (type == "memo") return "BLOB(0,1)";
    if (type == "text") return "CHARACTER";
    if (type == "money") return "Money";
    if (type == "checkbox") return "boolean";
    if (type == "date") return "timestamp";
    // A word outside the rule is not refused here; CheckItemFields compares the outcome with its
    // list of column types.
    return type;
}

std::string ItemColumnDefinition(const tcmField& field) {
    const std::string type = ItemColumnType(field.FieldType);
    std::string definition = field.FieldName + " " + type;
    // Lower-cased once more because the type comes as "CHARACTER" from "text" but as "character"
    // when the template writes that word itself; both need the length. A "Memo" field named Notes
    // skips this and gives "Notes BLOB(0,1)", whatever its Length.
    if (AsciiLowerCase(type) == "character") definition += "(" + std::to_string(field.Length) + ")";
    return definition;
}

std::string ItemColumnList(const std::vector<const tcmField*>& fields) {
    std::string columns;
    for (const tcmField* field : fields) {
        if (!columns.empty()) columns += ",";
        columns += ItemColumnDefinition(*field);
    }
    return columns;
}

bool IsPictureColumn(const tcmField& field) {
    return ItemColumnType(field.FieldType) == kPictureType;
}

std::string CreateItemTableSql(std::string_view tableName, std::string_view columnList) {
    // The fixed names must match kFixedItemColumns, which the template checks use to refuse a
    // field of the same name. An empty columnList adds no comma, so a table without template
    // fields is still a well-formed statement.
    return "CREATE TABLE " + std::string(tableName) +
           "(ITEMID AUTOINC,PARENTID INTEGER,CID INTEGER,kvFavorites Boolean,"
           "kvModifiedSincePublish Boolean,CachePreviewField CHARACTER(40),"
           "CachePreviewSize CHARACTER(10),CachedPreview BLOB(0,5),Temprecord boolean" +
           (columnList.empty() ? std::string() : "," + std::string(columnList)) + ")";
}

std::string CreateItemIdIndexSql(std::string_view tableName) {
    return "CREATE UNIQUE INDEX itemid ON " + std::string(tableName) + " (ITEMID) COMPRESS FULL";
}

// Every collection's records are read through "cid=" filters, and a table is shared by the
// collections of its template: without this index each open, count and delete reads the table.
std::string CreateItemCidIndexSql(std::string_view tableName) {
    // Not unique, unlike the index on ITEMID: a collection's CID repeats in each of its rows.
    return "CREATE INDEX cid ON " + std::string(tableName) + " (CID)";
}

std::string DropItemTableSql(std::string_view tableName) {
    return "drop table " + std::string(tableName);
}

}  // namespace koralind::collection
