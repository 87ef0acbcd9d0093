/*
 * Checks the system routines, partly through dispatch as a script calls them and partly as direct
 * C++ calls. Records such as TRect are made by a global creator and passed on as dispatch
 * references. Some state outlives a test, namely the ClassPrefix variable and the name of the
 * settings file, so the tests that change them set them again before they end. The registry
 * routines work on that settings file, kept in a temporary folder here.
 */
#include "script/bindings/system_unit_bindings.h"

#include <gtest/gtest.h>

#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "script/bindings/registry_settings.h"
#include "script/bindings/script_engine_bindings.h"
#include "script/bindings/system_routines.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/script_error.h"
#include "tests/script/fake_classes.h"
#include "tests/script/scripter/temp_folder.h"

namespace koralind::script {
namespace {

using platform::Variant;
using testing::Call;
using testing::Put;

class SystemUnitBindings : public ::testing::Test {
protected:
    void SetUp() override { RegisterScriptEngineBindings(); }

    Variant Get(const IDispatchRef& target, const std::string& name,
                std::vector<Variant> args = {}) {
        Variant result;
        EXPECT_EQ(Call(target, name, std::move(args), result), S_OK) << name;
        return result;
    }

    // Builds the record as a script does: the creator gives a TRect, then each side is written by
    // name.
    IDispatchRef Rect(std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom) {
        IDispatchRef rect = VarToInterface(Get(NullWrapper(), "TRect"));
        EXPECT_EQ(Put(rect, "Left", Variant(left)), S_OK);
        EXPECT_EQ(Put(rect, "Top", Variant(top)), S_OK);
        EXPECT_EQ(Put(rect, "Right", Variant(right)), S_OK);
        EXPECT_EQ(Put(rect, "Bottom", Variant(bottom)), S_OK);
        return rect;
    }
};

TEST_F(SystemUnitBindings, ConstantsAndVariables) {
    const IDispatchRef global = NullWrapper();
    struct Case {
        const char* name;
        std::int32_t value;
    } const cases[] = {
        {"MinVMTOffset", -200}, {"tNoTypeInfoTypes", 126},     {"StringTypes", 3616},
        {"ssCAShift", 7},       {"scGrowToLargest", -3},       {"mtScriptMethod", 6},
        {"cSafeCall", 4},       {"DefaultRegBlockSize", 8192}, {"icShowinPalette", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::VarToInteger(Get(global, c.name)), c.value) << c.name;
    }
    EXPECT_EQ(platform::VarToStr(Get(global, "SvarSourceIdent")), "Source.Ident");
    // Unlike the constants, ClassPrefix can be written, and the value stays after the test, which
    // is why T is written last.
    EXPECT_EQ(Put(global, "ClassPrefix", Variant("Q")), S_OK);
    EXPECT_EQ(platform::VarToStr(Get(global, "ClassPrefix")), "Q");
    EXPECT_EQ(Put(global, "ClassPrefix", Variant("T")), S_OK);
}

TEST_F(SystemUnitBindings, RecordsMadeByTheirConstructorsReachTheRoutines) {
    IDispatchRef rect = Rect(10, 20, 110, 70);
    EXPECT_EQ(platform::VarToInteger(Get(NullWrapper(), "RectWidth", {VarFromInterface(rect)})),
              100);
    EXPECT_EQ(platform::VarToInteger(Get(NullWrapper(), "RectHeight", {VarFromInterface(rect)})),
              50);
    EXPECT_EQ(platform::VarToStr(Get(NullWrapper(), "RectToStr", {VarFromInterface(rect)})),
              "10,20,110,70");
    // Null in place of a record gives a width of zero, not an error.
    EXPECT_EQ(platform::VarToInteger(Get(NullWrapper(), "RectWidth", {Variant::Null()})), 0);

    IDispatchRef info = VarToInterface(Get(NullWrapper(), "TScriptErrorInfo"));
    EXPECT_EQ(platform::VarToInteger(Get(info, "CharPos")), 0);
    EXPECT_EQ(Put(info, "CharPos", Variant(7)), S_OK);
    EXPECT_EQ(platform::VarToInteger(Get(info, "CharPos")), 7);
    IDispatchRef other = VarToInterface(Get(NullWrapper(), "TScriptErrorInfo"));
    EXPECT_EQ(platform::VarToInteger(Get(other, "CharPos")), 0);
}

TEST_F(SystemUnitBindings, AligningAndCorrectingRectangles) {
    TRect base{0, 0, 100, 50};
    // The rectangle keeps its 20 by 10 size in each case. For v, Left means the top and Right the
    // bottom. Center gives (100 - 20) / 2 = 40 across and (50 - 10) / 2 = 20 down.
    struct Case {
        TAlignment h, v;
        TRect expected;
    } const cases[] = {
        {TAlignment::None, TAlignment::None, {5, 5, 25, 15}},
        {TAlignment::Left, TAlignment::Left, {0, 0, 20, 10}},
        {TAlignment::Center, TAlignment::Center, {40, 20, 60, 30}},
        {TAlignment::Right, TAlignment::Right, {80, 40, 100, 50}},
    };
    for (const Case& c : cases) {
        TRect got = AlignRectByRect({5, 5, 25, 15}, base, c.h, c.v);
        EXPECT_EQ(RectToStr(got), RectToStr(c.expected));
    }
    // Moves the rectangle inside without resizing it: a right side of 120 is 20 too far, so 90
    // becomes 70, and a top of -5 moves down to 0.
    EXPECT_EQ(RectToStr(CorrectRectByRect({90, -5, 120, 5}, base)), "70,0,100,10");
    // A width of 200 cannot fit into 100. The left side takes precedence and goes to 0, and the
    // right side stays outside the base at 200.
    EXPECT_EQ(RectToStr(CorrectRectByRect({10, 10, 210, 20}, base)), "0,10,200,20");
}

TEST_F(SystemUnitBindings, GuidsRoundTripAndBadTextIsRefused) {
    TGUID made = CreateNewGUID();
    std::string text = GUIDToString(made);
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(GUIDToString(StringToGUID(text)), text);
    EXPECT_EQ(GUIDToString(StringToGUID("{3efb1800-c2a1-11cf-960c-0080c7c2ba87}")),
              "{3EFB1800-C2A1-11CF-960C-0080C7C2BA87}");
    EXPECT_NE(GUIDToString(CreateNewGUID()), text);
    // The third text has 38 characters like a valid one but no braces, and the last has a G among
    // its digits, so a check of the length alone would let both through.
    for (const char* bad :
         {"", "{3EFB1800-C2A1-11CF-960C-0080C7C2BA8}", "3EFB1800-C2A1-11CF-960C-0080C7C2BA87AB",
          "{3EFB1800-C2A1-11CF-960C-0080C7C2BA8G}"}) {
        EXPECT_THROW(StringToGUID(bad), EScriptError) << bad;
    }
}

TEST_F(SystemUnitBindings, TextRoutines) {
    // Replace changes the first match only, ReplaceAllOccur each one.
    EXPECT_EQ(Replace("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(ReplaceAllOccur("a-b-c", "-", "+"), "a+b+c");
    // An empty search text matches nothing, and the input comes back unchanged.
    EXPECT_EQ(ReplaceAllOccur("aaa", "", "x"), "aaa");
    EXPECT_EQ(TrimSeparators(";;a;b;;", ";"), "a;b");
    EXPECT_EQ(TrimSeparatorsLeft(";;a;", ";"), "a;");
    EXPECT_EQ(TrimSeparatorsRight(";;;", ";"), "");
    // Words count from one, each character of the last argument separates, and the empty piece
    // between two commas is not counted, so three is word 3.
    EXPECT_EQ(GetWord("one, two,,three", 3, ", "), "three");
    EXPECT_EQ(GetWord("one", 2, ", "), "");
    EXPECT_TRUE(StrToBoolean(" yes "));
    EXPECT_FALSE(StrToBoolean("0"));
    EXPECT_EQ(RemoveExtraSlash("a//b\\\\c"), "a/b\\c");
    EXPECT_EQ(ExtractOnlyName("/x/y/name.tar.gz"), "name.tar");
    EXPECT_EQ(ChangeFileName("/x/y/old.txt", "new.txt"), "/x/y/new.txt");
    EXPECT_EQ(RemoveNonIdentChars("a b-c_1"), "abc_1");
    EXPECT_EQ(StringOfSpace(-3), "");
    EXPECT_EQ(SortAndRemoveDups({"b", "a", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SystemUnitBindings, LengthPrefixedStringsInStreams) {
    platform::TMemoryStream stream;
    QXWriteStrWithLenToStream(stream, "héllo");
    // The length of a short string is a single byte, so 300 characters are cut to 255.
    WriteShortStr(stream, std::string(300, 'x'));
    stream.SetPosition(0);
    EXPECT_EQ(QXReadStrWithLenFromStream(stream), "héllo");
    std::uint8_t shortLength = 0;
    stream.ReadBuffer(&shortLength, 1);
    EXPECT_EQ(shortLength, 255);

    platform::TMemoryStream truncated;
    // Announces 1000 but supplies three bytes; the reader must throw rather than return a
    // shortened string.
    WriteInt(truncated, 1000);
    truncated.WriteBuffer("abc", 3);
    truncated.SetPosition(0);
    EXPECT_THROW(QXReadStrWithLenFromStream(truncated), platform::EReadError);
}

TEST_F(SystemUnitBindings, RegistryRoutinesUseTheSettingsFile) {
    testing::TTempFolder folder;
    SetRegistrySettingsFile(folder.Path("config/registry.ini"));
    const IDispatchRef global = NullWrapper();
    EXPECT_EQ(
        platform::VarToStr(Get(global, "ReadFromRegistry",
                               {Variant("Software\\K"), Variant("Tip"), Variant("fallback")})),
        "fallback");
    Get(global, "WriteToRegistry",
        {Variant("Software\\K"), Variant("Tip"), Variant("line1\nline2\\end")});
    Get(global, "WriteToRegistry", {Variant("Software\\K\\Sub"), Variant("Count"), Variant(3)});
    // Keys and value names are found regardless of case, and the line break and backslash come
    // back as written.
    EXPECT_EQ(ReadRegistryValue("software\\k", "TIP"),
              std::optional<std::string>("line1\nline2\\end"));
    EXPECT_TRUE(platform::VarToBoolean(
        Get(global, "RegValueExists", {Variant("Software\\K\\Sub"), Variant("Count")})));
    // Deleting a key takes its subkeys along, so the Count value under Sub goes too.
    Get(global, "QXDeleteRegKey", {Variant("Software\\K")});
    EXPECT_FALSE(RegistryValueExists("Software\\K\\Sub", "Count"));
    EXPECT_FALSE(RegistryValueExists("Software\\K", "Tip"));
    EXPECT_THROW(WriteRegistryValue("Bad]\n[Other", "x", "1"), EScriptError);
    EXPECT_THROW(WriteRegistryValue("Key", "a=b", "1"), EScriptError);
    SetRegistrySettingsFile("");
}

}  // namespace
}  // namespace koralind::script
