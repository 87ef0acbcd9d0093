// The maps between engine field types and platform field types, and what a table definition
// made through them may hold.

#include "sql/field_type_map.h"

#include <gtest/gtest.h>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/field_types.h"
#include "engine/table/table_definition_check.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

// Checks the type maps in both directions against tables written out here, then runs through the
// platform types to compare the maps with the engine's own rules. The literal tables pin each
// pairing. The later loops start from EngineTypeOfFieldType and ask whether the result has the
// same fixed size in the engine and whether CheckTableDefinition accepts a column of it.
TEST(FieldTypeMapTest, EngineTypesShowAsPlatformTypes) {
    // The position in the array is the engine type number, 0 to 23. The map is not one to one: 6
    // and 13 both give ftInteger, 18 and 19 both ftLargeint.
    const TFieldType byNumber[] = {
        ftUnknown,  ftString,   ftDate,    ftBlob,     ftBoolean,   ftSmallint,
        ftInteger,  ftFloat,    ftBCD,     ftBytes,    ftTime,      ftDateTime,
        ftWord,     ftInteger,  ftUnknown, ftVarBytes, ftUnknown,   ftUnknown,
        ftLargeint, ftLargeint, ftADT,     ftArray,    ftReference, ftDataSet,
    };
    for (std::uint8_t type = 0; type < std::size(byNumber); ++type) {
        SCOPED_TRACE(int(type));
        EXPECT_EQ(FieldTypeOfEngineType(type, 0), byNumber[type]);
    }
    // 24 is the first number past the table and 255 the largest a byte holds; both ends must fall
    // back to ftUnknown.
    for (int type : {24, 100, 255}) {
        EXPECT_EQ(FieldTypeOfEngineType(static_cast<std::uint8_t>(type), 0), ftUnknown);
    }
    // Subtype 29 matters only with integer 6 and subtype 21 only with float 7. With another base
    // type, such as 5/29 or 8/21, the subtype is ignored.
    EXPECT_EQ(FieldTypeOfEngineType(6, 29), ftAutoInc);
    EXPECT_EQ(FieldTypeOfEngineType(7, 21), ftCurrency);
    EXPECT_EQ(FieldTypeOfEngineType(5, 29), ftSmallint);
    EXPECT_EQ(FieldTypeOfEngineType(8, 21), ftBCD);
}

TEST(FieldTypeMapTest, BlobSubtypesGiveTheBlobKind) {
    // Subtypes without a kind of their own, including 21 and 29 on either side of the blob range,
    // give a plain ftBlob.
    const struct {
        std::uint8_t subType;
        TFieldType type;
    } cases[] = {{22, ftMemo}, {23, ftBlob},        {24, ftFmtMemo}, {25, ftBlob}, {26, ftGraphic},
                 {27, ftBlob}, {28, ftTypedBinary}, {0, ftBlob},     {21, ftBlob}, {29, ftBlob}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.subType));
        EXPECT_EQ(FieldTypeOfEngineType(3, c.subType), c.type);
    }
}

TEST(FieldTypeMapTest, PlatformTypesAreStoredAsEngineTypes) {
    // The way back can lose detail: ftParadoxOle is stored as {3, 0} and reads back as ftBlob,
    // ftGuid as {1, 0} and reads back as ftString.
    const struct {
        TFieldType type;
        TEngineFieldType engine;
    } cases[] = {
        {ftUnknown, {0, 0}},      {ftString, {1, 0}},     {ftSmallint, {5, 0}},
        {ftInteger, {6, 0}},      {ftWord, {12, 0}},      {ftBoolean, {4, 0}},
        {ftFloat, {7, 0}},        {ftCurrency, {7, 21}},  {ftBCD, {8, 0}},
        {ftDate, {2, 0}},         {ftTime, {10, 0}},      {ftDateTime, {11, 0}},
        {ftBytes, {9, 0}},        {ftVarBytes, {15, 0}},  {ftAutoInc, {6, 29}},
        {ftBlob, {3, 0}},         {ftMemo, {3, 22}},      {ftGraphic, {3, 26}},
        {ftFmtMemo, {3, 24}},     {ftParadoxOle, {3, 0}}, {ftDBaseOle, {3, 0}},
        {ftTypedBinary, {3, 28}}, {ftCursor, {17, 0}},    {ftFixedChar, {1, 31}},
        {ftWideString, {1, 32}},  {ftLargeint, {18, 0}},  {ftADT, {20, 0}},
        {ftArray, {21, 0}},       {ftReference, {22, 0}}, {ftDataSet, {23, 0}},
        {ftOraBlob, {3, 0}},      {ftOraClob, {3, 0}},    {ftVariant, {0, 0}},
        {ftInterface, {0, 0}},    {ftIDispatch, {0, 0}},  {ftGuid, {1, 0}},
    };
    // A platform type added without a row here stops the test at this line instead of going
    // unchecked.
    ASSERT_EQ(std::size(cases), std::size_t(kFieldTypeCount));
    for (const auto& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        EXPECT_EQ(EngineTypeOfFieldType(c.type), c.engine);
    }
}

// The dataset copies a fixed-size value between its record buffer and the engine's record in the
// dataset's size: the two size tables must agree on every type that has one.
TEST(FieldTypeMapTest, FixedSizesAgreeWithTheEnginesStoredSizes) {
    for (int type = 0; type < kFieldTypeCount; ++type) {
        const auto platformType = static_cast<TFieldType>(type);
        const std::size_t size = FixedDataSize(platformType);
        // Size 0 means the type has no fixed size, as with text or blobs, so there is nothing to
        // compare.
        if (size == 0) continue;
        SCOPED_TRACE(FieldTypeName(platformType));
        EXPECT_EQ(engine::FixedStoredSize(EngineTypeOfFieldType(platformType).Type), size);
    }
}

// A field of a type the engine has no stored form for would be a column without bytes: the
// table definition refuses it instead.
TEST(FieldTypeMapTest, UnstorableTypesAreRefusedWhenATableIsDefined) {
    for (int type = 0; type < kFieldTypeCount; ++type) {
        const auto platformType = static_cast<TFieldType>(type);
        SCOPED_TRACE(FieldTypeName(platformType));
        const TEngineFieldType engineType = EngineTypeOfFieldType(platformType);
        engine::TTableDefinitionRequest definition;
        engine::TFieldDescriptor field;
        field.FieldNumber = 1;
        field.FieldName = "Value";
        field.FieldType = engineType.Type;
        field.SubType = engineType.SubType;
        // These three types take their length from the declaration, so they get a size of 10; the
        // others must pass with 0.
        const bool declaredSize = engineType.Type == engine::fldString ||
                                  engineType.Type == engine::fldBytes ||
                                  engineType.Type == engine::fldRawDeclared;
        field.Size = declaredSize ? 10 : 0;
        definition.Fields.push_back(field);
        // The definition has one field and no index, so it must allow a missing primary key, or a
        // refusal could have that cause instead of the type.
        definition.AllowNoPrimaryIndex = true;
        // The code stays 0 when the check throws nothing, which stands for acceptance below.
        int code = 0;
        try {
            engine::CheckTableDefinition(definition, "Kinds");
        } catch (const engine::EOSTRELEngineError& error) {
            code = error.ErrorCode();
        }
        // Type 0 and the numbers above fldRawDeclared have no stored form, for example ftCursor
        // with 17 or ftDataSet with 23.
        const bool storable = engineType.Type >= 1 && engineType.Type <= engine::fldRawDeclared;
        EXPECT_EQ(code, storable ? 0 : engine::errInvalidFieldDefinition);
        if (storable) {
            // StoredSize was not set above; the check works it out and writes it into the
            // definition it was given.
            EXPECT_GT(definition.Fields[0].StoredSize, 0);
            // A storable type must read back as some known type, though not always the one it
            // started from.
            EXPECT_NE(FieldTypeOfEngineType(engineType.Type, engineType.SubType), ftUnknown);
        }
    }
}

}  // namespace
}  // namespace koralind::sql
