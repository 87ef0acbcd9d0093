// The field controls of the edit pages: each is its data-aware control, publishing the
// template's settings of its field by the names scripts and the page builder use.

#include "collection/template/field_controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/variant_convert.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

using FieldControlsTest = testing::QtTest;

// Joins the names in the order the class lists them, with commas between and none at the end, and
// gives an empty text for a class with no properties of its own. Because the result is one string,
// the tests below also fix the order of the properties.
std::string OwnProperties(const platform::TClassInfo& info) {
    std::string names;
    for (const platform::TPropInfo& property : info.OwnProperties()) {
        if (!names.empty()) names += ",";
        names += property.Name;
    }
    return names;
}

TEST_F(FieldControlsTest, EachPublishesItsSettingsOverItsDataAwareControl) {
    // The settings most of these controls share. Rows that differ spell out their own list: the
    // plain edit has ButtonScript in the middle, the checklist has no FieldName, and the memo and
    // picture have no changescript.
    const std::string bound = "Column,Group,FieldCaption,FieldName,changescript";
    const struct {
        // A factory and not a finished control, so that each control is created in its own round
        // of the loop and deleted before the next one.
        std::function<TControl*()> make;
        const char* className;
        const char* parentName;
        std::string published;
    } cases[] = {
        {[] { return new TCollectionEdit(nullptr); }, "TCollectionEdit", "TQXDBEdit",
         "Column,Group,FieldCaption,FieldName,ButtonScript,changescript,ListName"},
        {[] { return new TCollectionMoneyEdit(nullptr); }, "TCollectionMoneyEdit", "TDBMoneyEdit",
         bound},
        {[] { return new TCollectionRadioGroup(nullptr); }, "TCollectionRadioGroup",
         "TDBRadioGroup", bound + ",ListName"},
        {[] { return new TCollectionCheckbox(nullptr); }, "TCollectionCheckbox", "TdxDBCheckEdit",
         bound},
        {[] { return new TCollectionUpDown(nullptr); }, "TCollectionUpDown", "TdxDBSpinEdit",
         bound},
        {[] { return new TCollectionDateEdit(nullptr); }, "TCollectionDateEdit", "TdxDBDateEdit",
         bound},
        {[] { return new TCollectionURLEdit(nullptr); }, "TCollectionURLEdit", "TDBLinkEdit",
         bound},
        {[] { return new TCollectionColumnEdit(nullptr); }, "TCollectionColumnEdit",
         "TdbFiveColumnList", bound},
        {[] { return new TCollectionChecklist(nullptr); }, "TCollectionChecklist",
         "TdbCheckListbox", "Column,Group,FieldCaption,changescript"},
        {[] { return new TCollectionMemo(nullptr); }, "TCollectionMemo", "TdxDBMemo",
         "Column,Group,FieldCaption,FieldName"},
        {[] { return new TCollectionPicture(nullptr); }, "TCollectionPicture", "TDBImageAspect",
         "Column,Group,FieldCaption,FieldName"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TControl> control(c.make());
        const platform::TClassInfo& info = control->ClassInfo();
        EXPECT_EQ(info.Name(), c.className);
        // Stops the test before the next line would follow a null parent.
        ASSERT_NE(info.Parent(), nullptr);
        EXPECT_EQ(info.Parent()->Name(), c.parentName);
        // The parent check covers one step up; this one follows the whole chain to the common
        // data-aware base.
        EXPECT_TRUE(info.InheritsFrom(TDBControl::StaticClassInfo())) << c.className;
        EXPECT_EQ(OwnProperties(info), c.published) << c.className;
    }
}

TEST_F(FieldControlsTest, ThePublishedSettingsAreTheControlsOwn) {
    TCollectionEdit edit(nullptr);
    const platform::TClassInfo& info = edit.ClassInfo();
    // The name is given in lower case on purpose: the property is declared as FieldName, so the
    // lookup has to ignore case.
    info.FindProperty("fieldname")->SetValue(edit, platform::Variant(std::string("Title")));
    info.FindProperty("Column")->SetValue(edit, platform::Variant(std::int32_t{2}));
    // Here the member is written and the property read, the reverse of the two settings above, so
    // both directions are shown to reach the same storage.
    edit.ListName = "Countries";
    EXPECT_EQ(edit.FieldName, "Title");
    EXPECT_EQ(edit.Column, 2);
    EXPECT_EQ(platform::VarToStr(info.FindProperty("ListName")->GetValue(edit)), "Countries");
    // What the base control publishes stays reachable.
    EXPECT_NE(info.FindProperty("DataField"), nullptr);
}

}  // namespace
}  // namespace koralind::collection
