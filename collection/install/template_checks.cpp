/*
 * Refuses template values that cannot serve as file names, table names or column definitions. The
 * public functions take values already read from the template and either return silently or throw
 * ETemplateError at the first fault. Field checks build on the type rule of item_table_sql.h, so
 * they judge the type the column will really get and not the word the template wrote.
 */
#include "collection/install/template_checks.h"

#include <algorithm>
#include <array>
#include <string>

#include "collection/install/item_table_sql.h"
#include "collection/install/system_tables.h"
#include "collection/template/template_error.h"
#include "platform/text_compare.h"

namespace koralind::collection {
namespace {

// The messages below spell these limits out as 80, 30 and 250, so a changed limit needs its
// message changed too.
constexpr std::size_t kMaxTableNameBytes = 80;
constexpr std::size_t kMaxColumnNameBytes = 30;
constexpr std::int32_t kMaxCharacterLength = 250;

// The type words a column may end up with: the dialect's words that need no arguments, and the
// forms the type rule writes with them.
constexpr std::array<std::string_view, 16> kColumnTypes = {
    "smallint", "word", "integer",   "autoinc", "decimal", "numeric",   "float",     "money",
    "date",     "time", "timestamp", "boolean", "bytes",   "character", "blob(0,1)", "blob(0,2)"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

// Builds one sentence from its parts, so why has to begin with a verb: a field called CID gives
// 'The Name attribute of the template's Field element "CID" is the name of a fixed column.'
[[noreturn]] void Refuse(std::string_view element, std::string_view elementName,
                         std::string_view attribute, std::string_view why) {
    throw ETemplateError("The " + std::string(attribute) + " attribute of the template's " +
                         std::string(element) + " element \"" + std::string(elementName) + "\" " +
                         std::string(why));
}

// Case is ignored, so "cid" clashes with CID just as "CID" does.
bool IsFixedColumn(std::string_view name) {
    return std::any_of(kFixedItemColumns.begin(), kFixedItemColumns.end(),
                       [name](std::string_view fixed) { return platform::SameText(fixed, name); });
}

void CheckItemField(const tcmField& field) {
    const std::string& name = field.FieldName;
    if (!platform::IsValidIdent(name) || name.size() > kMaxColumnNameBytes) {
        Refuse("Field", name, "Name",
               "is not a column name: letters, digits and \"_\", not beginning with a digit, at "
               "most 30 of them.");
    }
    if (IsFixedColumn(name)) Refuse("Field", name, "Name", "is the name of a fixed column.");
    // ItemColumnType answers in mixed case while kColumnTypes is in lower case: "Picture" becomes
    // "BLOB(0,2)" and then "blob(0,2)", which is found.
    const std::string type = Lower(ItemColumnType(field.FieldType));
    // The whole word must match, because an unknown type goes unchanged into CREATE TABLE.
    // "integer, x integer" is refused, and so is "character(20)", since the length has to come
    // from the Length attribute.
    if (std::find(kColumnTypes.begin(), kColumnTypes.end(), type) == kColumnTypes.end()) {
        Refuse("Field", name, "Type", "is no column type: '" + field.FieldType + "'.");
    }
    // Lengths 1 and 250 pass, 0 and 251 do not. Other types ignore Length, so it is not looked at
    // for them.
    if (type == "character" && (field.Length < 1 || field.Length > kMaxCharacterLength)) {
        Refuse("Field", name, "Length", "of a text column must be from 1 to 250.");
    }
}

void CheckTableName(std::string_view name, std::string_view element, std::string_view elementName,
                    std::string_view attribute) {
    if (!platform::IsValidIdent(name) || name.size() > kMaxTableNameBytes) {
        Refuse(element, elementName, attribute,
               "is not a table name: letters, digits and \"_\", not beginning with a digit, at "
               "most 80 of them.");
    }
    if (IsSystemTableName(name)) Refuse(element, elementName, attribute, "names a system table.");
}

}  // namespace

void CheckTemplateId(std::string_view uid) {
    const bool control = std::any_of(uid.begin(), uid.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    // Dots are refused only when they are the whole id: "a..b" passes, as it names an ordinary
    // file.
    if (control || uid.find_first_of("/\\") != std::string_view::npos || uid == "." ||
        uid == "..") {
        throw ETemplateError(
            "The UID attribute of the template's Vesk element names files and may not hold \"/\", "
            "\"\\\" or control characters, nor be \".\" or \"..\".");
    }
}

void CheckItemTableName(std::string_view name) {
    CheckTableName(name, "Table", name, "Name");
}

void CheckMainTableName(std::string_view collectionName, std::string_view mainTable) {
    // The message names the collection, since the faulty value is an attribute of that element and
    // not its name.
    CheckTableName(mainTable, "Collection", collectionName, "MainTable");
}

void CheckItemFields(std::string_view tableName, const std::vector<const tcmField*>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        CheckItemField(*fields[i]);
        // Each field is compared with the earlier ones only, which covers each pair once. With
        // Title, Year and title, the third field (i = 2) meets Title at j = 0 and is refused. An
        // empty list passes.
        for (std::size_t j = 0; j < i; ++j) {
            if (platform::SameText(fields[j]->FieldName, fields[i]->FieldName)) {
                Refuse("Field", fields[i]->FieldName, "Name",
                       "is taken by another field of the table " + std::string(tableName) + ".");
            }
        }
    }
}

}  // namespace koralind::collection
