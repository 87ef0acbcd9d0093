#include <gtest/gtest.h>

#include "dataset_test_support.h"
#include "platform/db/field_classes.h"
#include "platform/db/float_fields.h"
#include "platform/db/index_defs.h"
#include "platform/db/string_field.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db::testing {
namespace {

// Counts the edits its definitions report.
class CountingDataSet : public FakeDataSet {
public:
    using FakeDataSet::FakeDataSet;
    void DefChanged(TObject*) override { ++defChanges; }
    int defChanges = 0;
};

TEST(FieldDefs, NamesAreRequiredAndUnique) {
    CountingDataSet table(nullptr, {});
    TFieldDefs& defs = table.FieldDefs();
    TFieldDef& id = defs.Add("ID", ftInteger, 0, true);
    EXPECT_EQ(id.FieldNo(), 1);
    EXPECT_TRUE(id.Required());
    defs.Add("Name", ftString, 40);
    EXPECT_EQ(defs.IndexOf("NAME"), 1);
    EXPECT_EQ(defs.Find("name").Size(), 40u);
    EXPECT_EQ(table.defChanges, 2);
    EXPECT_EQ(DatabaseErrorOf([&] { defs.Add("name", ftString, 10); }),
              "Duplicate field name 'name'");
    EXPECT_EQ(DatabaseErrorOf([&] { defs.Add("", ftString, 10); }), "Field name missing");
    EXPECT_EQ(DatabaseErrorOf([&] { defs.Find("Town"); }), "Field 'Town' not found");
    EXPECT_EQ(DatabaseErrorOf([&] { id.SetName("NAME"); }), "Duplicate field name 'NAME'");
    id.SetName("id");
    EXPECT_EQ(defs.Count(), 2u);

    TFieldDefs copy(nullptr);
    copy.Assign(defs);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy[1].Name(), "Name");
    EXPECT_EQ(copy[1].DataType(), ftString);
    defs.BeginUpdate();
    defs.Clear();
    defs.EndUpdate();
    EXPECT_EQ(table.defChanges, 3);  // the rename; not the clearing between updates
}

TEST(FieldDefs, CreateFieldMakesTheTypesClass) {
    struct Case {
        TFieldType type;
        std::size_t size;
        const char* className;
    } const cases[] = {
        {ftString, 12, "TStringField"},    {ftFixedChar, 3, "TStringField"},
        {ftSmallint, 0, "TSmallintField"}, {ftBCD, 2, "TBCDField"},
        {ftAutoInc, 0, "TAutoIncField"},   {ftTypedBinary, 0, "TBlobField"},
        {ftFmtMemo, 0, "TBlobField"},      {ftVarBytes, 8, "TVarBytesField"},
    };
    for (const Case& c : cases) {
        FakeDataSet table(nullptr, {});
        TFieldDef& def = table.FieldDefs().Add("X", c.type, c.size);
        def.SetAttributes({faReadonly, faRequired});
        TField* field = def.CreateField(&table);
        EXPECT_EQ(field->ClassName(), c.className);
        EXPECT_EQ(field->FieldName(), "X");
        EXPECT_EQ(field->DataSet(), &table);
        EXPECT_EQ(field->Size(), c.size);
        EXPECT_TRUE(field->ReadOnly());
        EXPECT_TRUE(field->Required());
    }
    FakeDataSet table(nullptr, {});
    TFieldDef& cursor = table.FieldDefs().Add("Nested", ftCursor);
    EXPECT_EQ(DatabaseErrorOf([&] { cursor.CreateField(&table); }),
              "Field 'Nested' is of an unknown type");
    table.FieldDefs().Add("Twice", ftInteger).CreateField(&table);
    EXPECT_EQ(DatabaseErrorOf([&] { table.FieldDefs().Find("Twice").CreateField(&table); }),
              "Duplicate field name 'Twice'");
    EXPECT_EQ(table.FieldCount(), 1u);
}

TEST(FieldDefs, AreReadFromAClosedDatasetWhenNeeded) {
    auto people = MakePeople();
    EXPECT_FALSE(people->FieldDefs().Updated());
    std::vector<std::string> names;
    people->GetFieldNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "Name", "Price", "Born", "Active", "Notes"}));
    EXPECT_TRUE(people->FieldDefs().Updated());
    EXPECT_FALSE(people->Active());
    people->DataEvent(dePropertyChange);
    EXPECT_FALSE(people->FieldDefs().Updated());
}

TEST(IndexDefs, FindIndexesForFields) {
    FakeDataSet table(nullptr, {});
    TIndexDefs defs(&table);
    defs.Add("", "ID", {ixPrimary, ixUnique});
    defs.Add("ByName", "Name;First", {});
    defs.Add("ByNameCI", "Name", {ixCaseInsensitive});
    defs.Add("ByDate", "Born", {ixDescending});
    defs.Add("ByExpr", "Town", {ixExpression});
    struct Case {
        const char* fields;
        bool caseInsensitive;
        const char* expected;  // nullptr: none
    } const cases[] = {
        {"ID", false, ""},           {"id", false, ""},
        {"Name", false, "ByNameCI"}, {"Name;First", false, "ByName"},
        {"Name", true, "ByNameCI"},  {"Name;First", true, nullptr},
        {"Nam", false, nullptr},     {"Born", false, nullptr},
        {"Town", false, nullptr},    {"First", false, nullptr},
    };
    for (const Case& c : cases) {
        TIndexDef* def = defs.GetIndexForFields(c.fields, c.caseInsensitive);
        if (c.expected == nullptr) {
            EXPECT_EQ(def, nullptr) << c.fields;
        } else {
            ASSERT_NE(def, nullptr) << c.fields;
            EXPECT_EQ(def->Name(), c.expected) << c.fields;
        }
    }
    defs.Delete(2);
    EXPECT_EQ(defs.FindIndexForFields("NAME").Name(), "ByName");
    EXPECT_EQ(DatabaseErrorOf([&] { defs.FindIndexForFields("Born"); }),
              "No index for fields 'Born'");
    EXPECT_EQ(DatabaseErrorOf([&] { defs.Find("ByTown"); }), "Index 'ByTown' not found");
    EXPECT_EQ(DatabaseErrorOf([&] { defs.Add("BYNAME", "X", {}); }),
              "Duplicate index name 'BYNAME'");
    EXPECT_TRUE(defs.Find("byname").Options().Empty());
}

TEST(DataSetClassInfo, PublishesTheDatasetsPropertiesAndEvents) {
    auto people = MakePeople();
    const TClassInfo& info = people->ClassInfo();
    EXPECT_TRUE(info.InheritsFrom(TDataSet::StaticClassInfo()));
    const TPropInfo* active = info.FindProperty("Active");
    ASSERT_NE(active, nullptr);
    active->SetValue(*people, Variant(true));
    EXPECT_TRUE(people->Active());
    const TPropInfo* onFilter = info.FindProperty("OnFilterRecord");
    ASSERT_NE(onFilter, nullptr);
    EXPECT_EQ(onFilter->Kind, TTypeKind::tkMethod);
    onFilter->SetHandler(*people, std::any(TFilterRecordEvent([](TDataSet* d, bool& accept) {
        accept = d->FieldByName("ID").AsInteger() > 3;
    })));
    people->SetFiltered(true);
    EXPECT_EQ(VisibleIds(*people), (std::vector<int>{4, 5}));
    EXPECT_EQ(VarToInteger(info.FindProperty("FilterOptions")->GetValue(*people)), 0);

    TField& name = people->FieldByName("Name");
    const TPropInfo* size = name.ClassInfo().FindProperty("Size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(VarToInteger(size->GetValue(name)), 20);
    EXPECT_EQ(VarToStr(name.ClassInfo().FindProperty("FieldName")->GetValue(name)), "Name");
}

}  // namespace
}  // namespace koralind::platform::db::testing
