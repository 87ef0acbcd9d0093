// CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE and DROP INDEX texts and the definitions
// they parse into.

#include <string>

#include "engine/format/field_types.h"
#include "sql_statement_fixture.h"

namespace koralind::sql::statement_test {
namespace {

using namespace engine;

// Returns the single column of a parsed definition. The size is checked with EXPECT_EQ because a
// fatal assertion returns without a value and would not compile in a function that returns a
// reference. The result refers into the statement, so callers keep that in a variable for as long
// as they use the column.
const TCreateField& OnlyColumn(const TQueryStatement& statement) {
    const auto& fields = statement.MainQuery().CreateFields;
    EXPECT_EQ(fields.size(), 1u);
    return *fields.front();
}

// Each SQL type is reduced to a field type, a subtype, a size and a scale. MONEY and AUTOINC have
// no field type of their own: they are a float and an integer with a subtype.
TEST_F(SqlStatementTest, ColumnTypesBecomeFieldTypes) {
    // Size is filled for character and byte columns, where BYTES without a length gets 10. DECIMAL
    // keeps its second argument as the scale, so DECIMAL(10,2) has scale 2 and size 0, while
    // NUMERIC(8,3) becomes a plain float and keeps neither number. For a BLOB the second argument
    // selects the subtype: 1 gives a memo and 5 a graphic.
    const struct {
        const char* type;
        std::uint8_t fieldType;
        std::uint8_t subtype;
        std::uint8_t size;
        std::uint8_t scale;
    } cases[] = {
        {"CHAR(10)", fldString, 0, 10, 0},
        {"CHARACTER(1)", fldString, 0, 1, 0},
        {"VARCHAR(250)", fldString, 0, 250, 0},
        {"BYTES", fldBytes, 0, 10, 0},
        {"BYTES(5)", fldBytes, 0, 5, 0},
        {"DECIMAL(10,2)", fldBCD, 0, 0, 2},
        {"DECIMAL(10)", fldBCD, 0, 0, 0},
        {"NUMERIC(8,3)", fldFloat, 0, 0, 0},
        {"FLOAT", fldFloat, 0, 0, 0},
        {"MONEY", fldFloat, fldstMoney, 0, 0},
        {"AUTOINC", fldInteger, fldstAutoInc, 0, 0},
        {"INTEGER", fldInteger, 0, 0, 0},
        {"SMALLINT", fldSmallInt, 0, 0, 0},
        {"WORD", fldWord, 0, 0, 0},
        {"DATE", fldDate, 0, 0, 0},
        {"TIME", fldTime, 0, 0, 0},
        {"TIMESTAMP", fldTimestamp, 0, 0, 0},
        {"BOOLEAN", fldBoolean, 0, 0, 0},
        {"BLOB(0,1)", fldBlob, fldstMemo, 0, 0},
        {"BLOB(1,5)", fldBlob, fldstGraphic, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto statement = Parse(std::string("CREATE TABLE t (a ") + c.type + ")");
        const TCreateField& field = OnlyColumn(*statement);
        EXPECT_EQ(field.ColumnName, "a");
        EXPECT_EQ(field.Type, c.fieldType);
        EXPECT_EQ(field.Subtype, c.subtype);
        EXPECT_EQ(field.Size, c.size);
        EXPECT_EQ(field.Scale, c.scale);
    }
}

// Attributes are optional but have a fixed order: description, NOT NULL, default, minimum,
// maximum, character case. MIN and MAX are accepted as short forms.
TEST_F(SqlStatementTest, ColumnAttributesInTheirOrder) {
    auto statement = Parse(
        "CREATE TABLE t ('first name' CHAR(20) DESCRIPTION 'Given name' NOT NULL DEFAULT 'Ann' "
        "MINIMUM 'A' MAXIMUM 'Z' CHARCASE UPPER, b INTEGER MIN '-5' MAX 10)");
    const auto& fields = statement->MainQuery().CreateFields;
    ASSERT_EQ(fields.size(), 2u);
    const TCreateField& name = *fields[0];
    EXPECT_EQ(name.ColumnName, "first name");
    EXPECT_EQ(name.Description, "Given name");
    EXPECT_TRUE(name.NotNull);
    EXPECT_EQ(name.DefaultValue, "Ann");
    EXPECT_EQ(name.MinValue, "A");
    EXPECT_EQ(name.MaxValue, "Z");
    EXPECT_EQ(name.CharCase, ccUpperCase);
    // Limits are stored as text whatever the column type. A negative one is written in quotes,
    // '-5', and arrives without them; a bare 10 becomes "10".
    EXPECT_EQ(fields[1]->MinValue, "-5");
    EXPECT_EQ(fields[1]->MaxValue, "10");
    // Description and default are optional values, so an attribute left out can be told from one
    // given as an empty text.
    EXPECT_FALSE(fields[1]->DefaultValue.has_value());
    EXPECT_FALSE(fields[1]->Description.has_value());
    EXPECT_FALSE(fields[1]->NotNull);
    // Out of their order attributes end the column list.
    EXPECT_EQ(ParseError("CREATE TABLE t (b INTEGER MAX 10 DEFAULT '-1')").Message,
              "SQL error - Right parentheses expected after CREATE TABLE statement, instead found "
              "'DEFAULT'");
}

// The two texts differ in a single comma, and that comma decides whether the description is stored
// with the column or with the table. The other place must stay unset in both cases.
TEST_F(SqlStatementTest, DescriptionBelongsToTheColumnUnlessACommaSeparatesIt) {
    auto column = Parse("CREATE TABLE t (a INTEGER DESCRIPTION 'x')");
    EXPECT_EQ(OnlyColumn(*column).Description, "x");
    EXPECT_FALSE(column->MainQuery().Given.Description);
    auto table = Parse("CREATE TABLE t (a INTEGER, DESCRIPTION 'x')");
    EXPECT_FALSE(OnlyColumn(*table).Description.has_value());
    EXPECT_TRUE(table->MainQuery().Given.Description);
    EXPECT_EQ(table->MainQuery().TableOptions.Description, "x");
}

// The key and the options stand inside the column parentheses. After the last column comes a
// comma, then the key, and the options follow it without further commas.
TEST_F(SqlStatementTest, CreateTablePrimaryKeyAndOptions) {
    auto statement = Parse(
        "CREATE TABLE MEMORY 'my items' (a INTEGER, \"b c\" CHAR(5), "
        "CONSTRAINT pk UNIQUE DESC NOCASE PRIMARY KEY (a, 'b c') COMPRESS FULL "
        "DESCRIPTION 'Items' BLOB BLOCK SIZE 1024 LANGUAGE 'German (Standard)' "
        "SORT 'German Phone Book Order' ENCRYPTED WITH 'pw' USER MAJOR VERSION 3 "
        "USER MINOR VERSION 4);");
    const TDataQuery& query = statement->MainQuery();
    EXPECT_EQ(query.TableName, "my items");
    EXPECT_TRUE(query.TargetInMemory);
    ASSERT_EQ(query.CreateIndexes.size(), 1u);
    const TCreateIndex& key = *query.CreateIndexes[0];
    EXPECT_TRUE(key.Unique);
    EXPECT_TRUE(key.Descending);
    EXPECT_TRUE(key.NoCase);
    EXPECT_EQ(key.Compression, icFull);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // between the braces. The key columns keep the order of the text, which a comparison of whole
    // vectors also checks.
    EXPECT_EQ(key.ColumnNames, (std::vector<std::string>{"a", "b c"}));
    const TTableOptions& options = query.TableOptions;
    EXPECT_EQ(options.Description, "Items");
    EXPECT_EQ(options.BlobBlockSize, 1024);
    EXPECT_EQ(options.LanguageID, 0x0407);
    EXPECT_EQ(options.SortID, 1);
    EXPECT_TRUE(options.Encrypted);
    EXPECT_EQ(options.Password, "pw");
    EXPECT_EQ(options.UserMajorVersion, 3);
    EXPECT_EQ(options.UserMinorVersion, 4);
    // Given records which options the text named. That keeps an option left out distinct from one
    // that was set to its default value.
    EXPECT_TRUE(query.Given.BlobBlockSize && query.Given.Language && query.Given.Sort &&
                query.Given.Encrypted && query.Given.UserMajorVersion &&
                query.Given.UserMinorVersion);

    // Sets one option and checks that the others keep their defaults: version 1.0, a last autoinc
    // value of -1, no encryption and no index compression.
    auto defaults = Parse("CREATE TABLE t (a INTEGER, PRIMARY KEY (a) BLOB BLOCK SIZE 2048)");
    const TTableOptions& plain = defaults->MainQuery().TableOptions;
    EXPECT_EQ(plain.BlobBlockSize, 2048);
    EXPECT_EQ(plain.UserMajorVersion, 1);
    EXPECT_EQ(plain.UserMinorVersion, 0);
    EXPECT_EQ(plain.LastAutoInc, -1);
    EXPECT_FALSE(plain.Encrypted);
    EXPECT_EQ(defaults->MainQuery().CreateIndexes[0]->Compression, icNone);
}

// In a column definition single quotes, brackets and double quotes all turn a keyword into a name,
// and the stored name has none of them.
TEST_F(SqlStatementTest, KeywordsAsColumnNamesMustBeQuoted) {
    auto statement = Parse("CREATE TABLE t ('primary' INTEGER, [user] CHAR(5), \"blob\" DATE)");
    const auto& fields = statement->MainQuery().CreateFields;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->ColumnName, "primary");
    EXPECT_EQ(fields[1]->ColumnName, "user");
    EXPECT_EQ(fields[2]->ColumnName, "blob");
}

// The words before INDEX come in the order unique, direction, case.
TEST_F(SqlStatementTest, CreateIndexOptions) {
    // ASC leaves Descending false, the same as no direction at all, and COMPRESS NONE gives the
    // same icNone as no COMPRESS clause. The last row also quotes the names and puts MEMORY before
    // the table, and it must still yield the table t, the index i and the columns a and b.
    const struct {
        const char* text;
        bool unique, descending, noCase;
        TIndexCompression compression;
    } cases[] = {
        {"CREATE INDEX i ON t (a, b)", false, false, false, icNone},
        {"CREATE UNIQUE INDEX i ON t (a, b)", true, false, false, icNone},
        {"CREATE ASC INDEX i ON t (a, b) COMPRESS NONE", false, false, false, icNone},
        {"CREATE DESCENDING NOCASE INDEX i ON t (a, b) COMPRESS DUPBYTE", false, true, true,
         icDuplicateByte},
        {"CREATE UNIQUE DESC NOCASE INDEX i ON t (a, b) COMPRESS TRAILBYTE", true, true, true,
         icTrailingByte},
        {"CREATE NOCASE INDEX \"i\" ON MEMORY t ('a', [b]) COMPRESS FULL;", false, false, true,
         icFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto statement = Parse(c.text);
        const TDataQuery& query = statement->MainQuery();
        EXPECT_EQ(query.TableName, "t");
        ASSERT_EQ(query.CreateIndexes.size(), 1u);
        const TCreateIndex& index = *query.CreateIndexes[0];
        EXPECT_EQ(index.IndexName, "i");
        EXPECT_EQ(index.ColumnNames, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(index.Unique, c.unique);
        EXPECT_EQ(index.Descending, c.descending);
        EXPECT_EQ(index.NoCase, c.noCase);
        EXPECT_EQ(index.Compression, c.compression);
    }
}

// One statement may hold several alterations separated by commas. Columns and primary keys go to
// separate lists, each in the order of the text, with Action telling what to do with an entry. The
// seven alterations here give four columns and two indexes; the last one, the description after a
// comma, goes to the table options.
TEST_F(SqlStatementTest, AlterTableAlterationsAndOptions) {
    auto statement = Parse(
        "ALTER TABLE t ADD COLUMN c INTEGER AT 1 NOT NULL, REDEFINE a CHAR(30) DESCRIPTION 'x' "
        "CHARCASE LOWER, DROP d, DROP COLUMN e INTEGER, DROP CONSTRAINT k PRIMARY KEY, "
        "ADD PRIMARY KEY (c) COMPRESS FULL, DESCRIPTION 'table' LAST AUTOINC 100 NOBACKUP");
    const TDataQuery& query = statement->MainQuery();
    const auto& fields = query.CreateFields;
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0]->Action, taAdd);
    EXPECT_EQ(fields[0]->ColumnName, "c");
    // The position comes after the type and before the other attributes, as in "INTEGER AT 1 NOT
    // NULL".
    EXPECT_EQ(fields[0]->AtPosition, 1);
    EXPECT_TRUE(fields[0]->NotNull);
    EXPECT_EQ(fields[1]->Action, taRedefine);
    EXPECT_EQ(fields[1]->Type, fldString);
    EXPECT_EQ(fields[1]->Size, 30);
    EXPECT_EQ(fields[1]->Description, "x");
    EXPECT_EQ(fields[1]->CharCase, ccLowerCase);
    EXPECT_EQ(fields[2]->Action, taDrop);
    EXPECT_EQ(fields[2]->ColumnName, "d");
    // The word COLUMN is optional, and a type after a dropped column is accepted, as in "DROP
    // COLUMN e INTEGER".
    EXPECT_EQ(fields[3]->ColumnName, "e");
    const auto& indexes = query.CreateIndexes;
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0]->Action, taDrop);
    EXPECT_EQ(indexes[1]->Action, taAdd);
    EXPECT_EQ(indexes[1]->ColumnNames, std::vector<std::string>{"c"});
    EXPECT_EQ(indexes[1]->Compression, icFull);
    EXPECT_EQ(query.TableOptions.Description, "table");
    EXPECT_EQ(query.TableOptions.LastAutoInc, 100);
    EXPECT_TRUE(query.TableOptions.NoBackup);
    // An option that the text does not name stays marked as not given.
    EXPECT_FALSE(query.Given.BlobBlockSize);
}

// After the column name REDEFINE may take a new name, a type or both, so the parser has to tell a
// name from a type keyword. In "REDEFINE a b INTEGER" the b is the new name and INTEGER the type,
// while "REDEFINE a b" renames the column and gives no type.
TEST_F(SqlStatementTest, RedefineNamesAndTypes) {
    const struct {
        const char* alteration;
        const char* newName;
        std::uint8_t type;  // 0: the column keeps its type
    } cases[] = {
        {"REDEFINE a b", "b", 0},
        {"REDEFINE a INTEGER;", "", fldInteger},
        {"REDEFINE a INTEGER", "", fldInteger},
        {"REDEFINE a INTEGER b", "b", 0},
        {"REDEFINE a b INTEGER", "b", fldInteger},
        {"REDEFINE COLUMN a 'new name' CHAR(5) AT 2", "new name", fldString},
        {"REDEFINE a NOT NULL", "", 0},
        {"REDEFINE a, ADD b INTEGER", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alteration);
        auto statement = Parse(std::string("ALTER TABLE t ") + c.alteration);
        // Takes the first column instead of calling OnlyColumn, because "REDEFINE a, ADD b
        // INTEGER" yields more than one.
        const TCreateField& field = *statement->MainQuery().CreateFields.front();
        EXPECT_EQ(field.ColumnName, "a");
        EXPECT_EQ(field.NewName, c.newName);
        // Type is read only when the text gave one; otherwise 0 stands in, to match the marker
        // used in the table.
        EXPECT_EQ(field.TypeGiven() ? field.Type : 0, c.type);
    }
}

// With a dot, the part before it is the table and the part after it the index.
TEST_F(SqlStatementTest, DropTableAndDropIndexNames) {
    auto table = Parse("DROP TABLE MEMORY 'old items';");
    EXPECT_EQ(table->MainQuery().TableName, "old items");
    EXPECT_TRUE(table->MainQuery().TargetInMemory);
    auto index = Parse("DROP INDEX t.byName");
    EXPECT_EQ(index->MainQuery().TableName, "t");
    EXPECT_EQ(index->MainQuery().IndexName, "byName");
    // The primary key is dropped under the bare word PRIMARY, which is kept as the index name.
    auto primary = Parse("DROP INDEX MEMORY \"t\".PRIMARY");
    EXPECT_EQ(primary->MainQuery().TableName, "t");
    EXPECT_EQ(primary->MainQuery().IndexName, "PRIMARY");
    EXPECT_TRUE(primary->MainQuery().TargetInMemory);
    // A name without a dot is taken as the index, not as the table.
    auto bare = Parse("DROP INDEX byName");
    EXPECT_EQ(bare->MainQuery().TableName, "");
    EXPECT_EQ(bare->MainQuery().IndexName, "byName");
}

}  // namespace
}  // namespace koralind::sql::statement_test
