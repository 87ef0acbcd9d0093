// The restructure definition lists: their checks, their out-of-date rule, the lookups, and the
// descriptors built from them, byte for byte at the stored offsets.

#include "sql/restructure_defs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "platform/class_info.h"
#include "platform/variant_convert.h"
#include "sql/table_descriptors.h"
#include "table_fixture.h"

namespace koralind::sql::table_test {
namespace {

using namespace platform::db;
using dataset_test::ErrorText;

// Arguments are in the order name, type, size, field number, so Values("ID", ftInteger, 0, 1) is
// size 0 and field number 1. Properties without a parameter here keep the defaults of the struct;
// a test that needs them sets them on the result.
TRestructureFieldValues Values(const std::string& name, TFieldType type, std::uint16_t size = 0,
                               std::int32_t fieldNo = 0) {
    TRestructureFieldValues values;
    values.Name = name;
    values.DataType = type;
    values.Size = size;
    values.FieldNo = fieldNo;
    return values;
}

// Each row builds one definition and compares the constructor's error text with the expected one.
// Text and byte types take 1 to 250, BCD takes 0 to 8, and types of fixed or unlimited length take
// only 0, even where the number is their real byte width, as with ftInteger and 4.
TEST(RestructureFieldDefTest, SizeMustSuitTheType) {
    const struct {
        TFieldType type;
        std::uint16_t size;
        bool accepted;
    } cases[] = {
        {ftString, 0, false},   {ftString, 1, true},    {ftString, 250, true},
        {ftString, 251, false}, {ftBytes, 0, false},    {ftVarBytes, 250, true},
        {ftBCD, 0, true},       {ftBCD, 8, true},       {ftBCD, 9, false},
        {ftInteger, 0, true},   {ftInteger, 4, false},  {ftMemo, 0, true},
        {ftMemo, 1, false},     {ftDateTime, 8, false}, {ftAutoInc, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + std::to_string(c.size));
        const std::string error =
            ErrorText([&] { TRestructureFieldDef def(Values("F", c.type, c.size)); });
        // ErrorText gives an empty string when nothing is thrown, so one comparison covers both
        // outcomes.
        EXPECT_EQ(error, c.accepted ? "" : "Invalid field size");
    }
    // A type that cannot be stored is refused with the field's name in the message, not with the
    // size error.
    EXPECT_EQ(ErrorText([] { TRestructureFieldDef def(Values("Big", ftLargeint)); }),
              "Field 'Big' is of an unknown type");
    // The constructor accepts an empty name. The name checks belong to the list, as the next test
    // shows.
    EXPECT_EQ(ErrorText([] { TRestructureFieldDef def(Values("", ftInteger)); }), "");
}

TEST(RestructureFieldDefsTest, AddInsertAndTheirChecks) {
    TRestructureFieldDefs defs(nullptr);
    defs.Add(Values("ID", ftInteger, 0, 1));
    defs.Add(Values("Name", ftString, 20, 2));
    // Inserting at 1 pushes Name to index 2. The order is now ID, Born, Name while the field
    // numbers read 1, 3, 2: position and FieldNo are independent.
    defs.Insert(1, Values("Born", ftDate, 0, 3));
    ASSERT_EQ(defs.Count(), 3u);
    EXPECT_EQ(defs[1].Name(), "Born");
    EXPECT_EQ(ErrorText([&] { defs.Add(Values("", ftInteger)); }), "Field name missing");
    // Names are compared without regard to case, so "name" collides with "Name".
    EXPECT_EQ(ErrorText([&] { defs.Add(Values("name", ftInteger)); }),
              "Duplicate field name 'name'");
    EXPECT_EQ(ErrorText([&] { defs.Insert(0, Values("Other", ftInteger, 4)); }),
              "Invalid field size");
    // The three refused calls left nothing behind in the list.
    EXPECT_EQ(defs.Count(), 3u);
    EXPECT_EQ(defs.IndexOf("NAME"), 2);
    EXPECT_EQ(defs.IndexOf("Nope"), -1);
    // Comparing addresses proves that Find returns the list's own element and not a copy, so edits
    // through it reach the list.
    EXPECT_EQ(&defs.Find("born"), &defs[1]);
    EXPECT_EQ(ErrorText([&] { defs.Find("Nope"); }), "Field 'Nope' not found");

    // ID, Born, Name becomes Name, ID, Born. Deleting index 1 then removes ID and leaves Name,
    // Born.
    defs.Move(2, 0);
    EXPECT_EQ(defs[0].Name(), "Name");
    EXPECT_EQ(defs[2].Name(), "Born");
    defs.Delete(1);
    EXPECT_EQ(defs.Count(), 2u);
    EXPECT_EQ(ErrorText([&] { defs.Delete(5); }), "Field index out of range");

    // Writing a property checks nothing, but assigning the list adds each definition again.
    defs[0].SetName("Born");
    TRestructureFieldDefs copy(nullptr);
    copy.Add(Values("Old", ftWord));
    // Both definitions are called Born at this point, so the second one fails when Assign adds it.
    EXPECT_EQ(ErrorText([&] { copy.Assign(defs); }), "Duplicate field name 'Born'");
    defs[0].SetName("Name");
    defs[0].SetSize(999);
    // The setter keeps 999 although the limit for text is 250; the value is refused only when the
    // list is assigned.
    EXPECT_EQ(defs[0].Size(), 999);
    EXPECT_EQ(ErrorText([&] { copy.Assign(defs); }), "Invalid field size");
    defs[0].SetSize(20);
    copy.Assign(defs);
    // A count of 2 shows that Assign replaces the contents: the earlier "Old" is not kept beside
    // the new entries.
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy[0].Name(), "Name");
    // Born still has the number it was inserted with, after the move, the deletion and the copy.
    EXPECT_EQ(copy[1].FieldNo(), 3);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0u);
}

TEST(RestructureIndexDefsTest, AddAndFindIndexForFields) {
    TRestructureIndexDefs defs(nullptr);
    defs.Add("ByNameBorn", "Name;Born", {}, engine::icNone);
    defs.Add("ByDown", "Born", {ixDescending}, engine::icNone);
    defs.Add("ByBorn", "Born;ID", {ixUnique}, engine::icFull);
    EXPECT_EQ(ErrorText([&] { defs.Add("bynameborn", "ID", {}, engine::icNone); }),
              "Duplicate index name 'bynameborn'");
    EXPECT_EQ(defs.FindIndexForFields("name").Name(), "ByNameBorn");
    // ByDown stands earlier in the list and also begins with Born, but it is descending; the
    // search passes over it and answers ByBorn.
    EXPECT_EQ(defs.FindIndexForFields("born").Name(), "ByBorn");
    EXPECT_EQ(defs.FindIndexForFields("Born;ID").Name(), "ByBorn");
    // ID is in ByBorn, but only as its second field. The wanted fields must be the leading ones of
    // the index.
    EXPECT_EQ(ErrorText([&] { defs.FindIndexForFields("ID"); }), "No index for fields 'ID'");
    // Matching goes by whole field names, so the first letters of "Name" are not enough.
    EXPECT_EQ(ErrorText([&] { defs.FindIndexForFields("Nam"); }), "No index for fields 'Nam'");

    TRestructureIndexDefs copy(nullptr);
    copy.Assign(defs);
    ASSERT_EQ(copy.Count(), 3u);
    EXPECT_EQ(copy[2].Compression(), engine::icFull);
    EXPECT_TRUE(copy[1].Options().Contains(ixDescending));
    copy.Delete(0);
    EXPECT_EQ(copy[0].Name(), "ByDown");
}

TEST(RestructureDefsTest, PublishTheirProperties) {
    TRestructureFieldDef field(Values("Name", ftString, 20, 2));
    const platform::TClassInfo& info = field.ClassInfo();
    for (const char* name : {"DataType", "FieldNo", "Name", "Required", "Size", "DefaultValue",
                             "Description", "CharCase", "MinValue", "MaxValue"}) {
        // ASSERT rather than EXPECT, because the lines below use the results of FindProperty
        // without testing them for null.
        ASSERT_NE(info.FindProperty(name), nullptr) << name;
    }
    // Enumerated properties travel as their ordinal; 2 is fcUpperCase.
    info.FindProperty("CharCase")->SetValue(field, platform::Variant(2));
    EXPECT_EQ(field.CharCase(), fcUpperCase);
    TRestructureIndexDef index("ByName", "Name", {ixUnique}, engine::icNone);
    info.FindProperty("Size")->SetValue(field, platform::Variant(30));
    EXPECT_EQ(field.Size(), 30);
    const platform::TClassInfo& indexInfo = index.ClassInfo();
    // A set travels as a bit mask with one bit for each option. Writing it replaces the whole set,
    // which is why ixUnique is gone afterwards.
    indexInfo.FindProperty("Options")->SetValue(index, platform::Variant(1 << ixDescending));
    EXPECT_TRUE(index.Options().Contains(ixDescending));
    EXPECT_FALSE(index.Options().Contains(ixUnique));
    EXPECT_EQ(platform::VarToInteger(indexInfo.FindProperty("Compression")->GetValue(index)), 0);
    TRestructureFieldDefs fields(nullptr);
    TRestructureIndexDefs indexes(nullptr);
    EXPECT_NE(fields.ClassInfo().FindProperty("Count"), nullptr);
    EXPECT_NE(indexes.ClassInfo().FindProperty("Count"), nullptr);
}

TEST(RestructureDescriptorTest, FieldDescriptorBytesAtTheirOffsets) {
    // The name of 35 characters and the description of 60 are longer than their slots on purpose,
    // to show the cut to 30 and 50.
    TRestructureFieldValues values = Values(std::string(35, 'n'), ftString, 40, 7);
    values.Required = true;
    values.CharCase = fcLowerCase;
    values.Description = std::string(60, 'd');
    values.MinValue = "a";
    values.MaxValue = "zz";
    values.DefaultValue = "m";
    const engine::TFieldDescriptor field = EncodeRestructureFieldDesc(TRestructureFieldDef(values));
    // The block is filled with 0xAB first, so a checked byte that the encoder skipped would read
    // 171 and not pass for a zero.
    std::vector<std::uint8_t> block(engine::kFieldDescriptorSize, 0xAB);
    engine::EncodeFieldDescriptor(field, block);
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(block[1], 0);
    // Texts are stored as a length byte followed by the characters: the name has its length at 2
    // and text from 3, the description its length at 33 and text from 34.
    EXPECT_EQ(block[2], 30);
    EXPECT_EQ(block[3], 'n');
    EXPECT_EQ(block[33], 50);
    EXPECT_EQ(block[34], 'd');
    EXPECT_EQ(block[84], engine::fldString);
    EXPECT_EQ(block[86], 40);
    EXPECT_EQ(block[92], 1);
    EXPECT_EQ(block[93], fcLowerCase);
    // The minimum, maximum and default values start 51 bytes apart, at 94, 145 and 196, each with
    // its length byte first.
    EXPECT_EQ(block[94], 1);
    EXPECT_EQ(block[95], 'a');
    EXPECT_EQ(block[145], 2);
    EXPECT_EQ(block[196], 1);
    EXPECT_EQ(block[197], 'm');

    TFieldDefs defs(nullptr);
    TFieldDef& price = defs.Add("Price", ftBCD, 4);
    // The second argument is a position counted from 0, while the stored field number counts from
    // 1, so 2 becomes 3. For BCD the definition's size of 4 goes to Decimals and Size stays 0.
    const engine::TFieldDescriptor plain = EncodeFieldDesc(price, 2);
    EXPECT_EQ(plain.FieldNumber, 3);
    EXPECT_EQ(plain.Decimals, 4);
    EXPECT_EQ(plain.Size, 0);
    EXPECT_EQ(plain.Description, "");
    EXPECT_EQ(plain.CaseConversion, 0);
}

}  // namespace
}  // namespace koralind::sql::table_test
