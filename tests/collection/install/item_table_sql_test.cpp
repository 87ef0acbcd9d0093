// The SQL an item table is made with: the type rule, character lengths and the exact texts.

#include "collection/install/item_table_sql.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace koralind::collection {
namespace {

// The field has no owning component, so the returned pointer is what keeps it alive. Tests that
// pass raw pointers on must hold it until the SQL text is built.
std::unique_ptr<tcmField> Field(const char* name, const char* type, int length) {
    auto field = std::make_unique<tcmField>(nullptr);
    field->FieldName = name;
    field->FieldType = type;
    field->Length = length;
    return field;
}

TEST(ItemTableSqlTest, TheTypeRuleMapsTheTemplateKindsAndLowerCasesTheRest) {
    // Only character types use the length: Text with 12 becomes CHARACTER(12), while Integer drops
    // its 7. Case in the result is part of the check, since Character falls through to its own
    // name in lower case but still gets its length.
    const struct {
        const char* type;
        int length;
        const char* definition;
    } cases[] = {
        {"picture", 0, "X BLOB(0,2)"},   {"Memo", 0, "X BLOB(0,1)"},
        {"Text", 12, "X CHARACTER(12)"}, {"Character", 12, "X character(12)"},
        {"MONEY", 0, "X Money"},         {"checkbox", 0, "X boolean"},
        {"Date", 0, "X timestamp"},      {"Integer", 7, "X integer"},
        {"Float", 0, "X float"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemColumnDefinition(*Field("X", c.type, c.length)), c.definition) << c.type;
    }
    EXPECT_TRUE(IsPictureColumn(*Field("X", "PICTURE", 0)));
    EXPECT_FALSE(IsPictureColumn(*Field("X", "memo", 0)));
}

TEST(ItemTableSqlTest, TheTableHasTheFixedColumnsThenTheTemplatesInOrder) {
    const auto title = Field("Title", "text", 50);
    const auto cover = Field("Cover", "picture", 0);
    const auto notes = Field("Notes", "memo", 0);
    EXPECT_EQ(CreateItemTableSql("Books", ItemColumnList({title.get(), cover.get(), notes.get()})),
              "CREATE TABLE Books(ITEMID AUTOINC,PARENTID INTEGER,CID INTEGER,kvFavorites Boolean,"
              "kvModifiedSincePublish Boolean,CachePreviewField CHARACTER(40),"
              "CachePreviewSize CHARACTER(10),CachedPreview BLOB(0,5),"
              "Temprecord boolean,Title CHARACTER(50),Cover BLOB(0,2),Notes BLOB(0,1))");
    // With no template fields the list must end without a trailing comma. The expected ending,
    // "Temprecord boolean)", is 19 characters long, which is where the offset comes from.
    const std::string noFields = CreateItemTableSql("Empty", ItemColumnList({}));
    EXPECT_EQ(noFields.substr(noFields.size() - 19), "Temprecord boolean)");
    EXPECT_EQ(CreateItemIdIndexSql("Books"),
              "CREATE UNIQUE INDEX itemid ON Books (ITEMID) COMPRESS FULL");
}

}  // namespace
}  // namespace koralind::collection
