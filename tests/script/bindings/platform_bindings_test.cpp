// The platform bindings through the registry alone, as every language reaches them: each name the
// unit registers resolves, the routines answer through a dispatch call, and the string list class
// is created, used and freed by its registered members.

#include "script/bindings/platform_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/convert_error.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/bindings/format_routine.h"
#include "script/bindings/string_list.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "tests/script/fake_classes.h"

namespace koralind::script {
namespace {

using platform::Variant;

class PlatformBindings : public ::testing::Test {
protected:
    void SetUp() override { RegisterPlatformBindings(); }

    Variant Global(const std::string& name, std::vector<Variant> args) {
        Variant result;
        EXPECT_EQ(testing::Call(NullWrapper(), name, std::move(args), result), S_OK) << name;
        return result;
    }
};

TEST_F(PlatformBindings, EveryRegisteredNameResolves) {
    for (const char* name : {"IntToStr", "StrToInt", "StrToIntDef", "FloatToStr", "FormatFloat",
                             "Format", "UpperCase", "LowerCase", "Trim", "Now", "Date", "DateToStr",
                             "StrToDate", "FormatDateTime", "ShowMessage"}) {
        const TMethodInfo* routine = FindRegisteredMethod(nullptr, name);
        ASSERT_NE(routine, nullptr) << name;
        EXPECT_EQ(routine->Kind, TMethodKind::mtProc) << name;
    }
    // Names are found without regard to case, as scripts write them.
    EXPECT_NE(FindRegisteredMethod(nullptr, "inttostr"), nullptr);

    const platform::TClassInfo* list = FindRegisteredClass("TStringList");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(FindConstructor(*list), nullptr);
    for (const char* name : {"Add", "IndexOf", "LoadFromFile", "SaveToFile", "Free"}) {
        EXPECT_NE(FindRegisteredMethod(list, name), nullptr) << name;
    }
    for (const char* name : {"Count", "Strings", "Text", "Sorted"}) {
        EXPECT_NE(FindRegisteredProperty(list, name), nullptr) << name;
    }
    const TPropertyInfo* strings = FindDefaultProperty(list, 1);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->Name, "Strings");
}

TEST_F(PlatformBindings, RoutinesAnswerThroughADispatchCall) {
    EXPECT_EQ(platform::VarToStr(Global("IntToStr", {Variant(-12)})), "-12");
    EXPECT_EQ(platform::VarToInteger(Global("StrToIntDef", {Variant("x"), Variant(5)})), 5);
    EXPECT_EQ(platform::VarToStr(Global(
                  "Format", {Variant("%s=%d"), platform::VarArrayOf({Variant("n"), Variant(4)})})),
              "n=4");
    // A single value stands for a list of one.
    EXPECT_EQ(platform::VarToStr(Global("Format", {Variant("<%5s>"), Variant("ab")})), "<   ab>");
    EXPECT_EQ(Global("Date", {}).VarType(), platform::varDate);
}

TEST_F(PlatformBindings, FormatRefusesWhatItCannotRead) {
    const Variant one[] = {Variant(1)};
    for (const char* format : {"%", "%5", "%.d", "%q", "%1.", "%*d"}) {
        EXPECT_THROW(FormatText(format, one), platform::EConvertError) << format;
    }
    // Counts taken from the arguments ("*") and a negative value in a hexadecimal column.
    const Variant widthAndValue[] = {Variant(4), Variant(-1)};
    EXPECT_EQ(FormatText("%*x|", widthAndValue), "FFFFFFFF|");
    const Variant star[] = {Variant(6), Variant("ab")};
    EXPECT_EQ(FormatText("%-*s|", star), "ab    |");
}

// Files written elsewhere end their lines with CR LF or CR; a last line needs no line end.
TEST(StringList, TextReadsEveryLineEndAndSortedListsKeepTheirOrder) {
    TStringList list;
    list.SetText("one\r\ntwo\rthree\n\nlast");
    EXPECT_EQ(list.Text(), "one\ntwo\nthree\n\nlast\n");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);

    list.SetText("b\nD\na");
    list.SetSorted(true);
    EXPECT_EQ(list.Text(), "a\nb\nD\n");
    list.Put(0, "z");  // a changed line moves to its place
    EXPECT_EQ(list.Text(), "b\nD\nz\n");
    EXPECT_EQ(list.Add("c"), 1);
    EXPECT_EQ(list.IndexOf("d"), 2);
    EXPECT_THROW(list.Get(4), EScriptError);
    EXPECT_THROW(list.Put(-1, "x"), EScriptError);
}

}  // namespace
}  // namespace koralind::script
