/*
 * Checks that the routines declared in a scripter's source can be listed, and that scripts can
 * reach that listing and the host's classes. The routine names come from the scripter's text or
 * file, read by the rules of its language. The last case takes the route of a script: it finds the
 * routine by name on the global dispatch and passes its arguments as variants.
 */
#include "script/host/host_bindings.h"

#include <gtest/gtest.h>

#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/host/ax_script_runner.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/scripter/scripter.h"
#include "tests/script/scripter/temp_folder.h"

namespace koralind::script {
namespace {

using platform::Variant;
using Names = std::vector<std::string>;

class HostBindingsTest : public ::testing::Test {
protected:
    // Runs before each test while the registries are global, so both calls have to bear
    // repetition.
    void SetUp() override {
        RegisterAxScriptRunners();
        RegisterActiveScriptHostBindings();
    }
};

// The commented-out b is left out, and changing the language changes the rules by which the next
// text is read.
TEST_F(HostBindingsTest, RoutinesComeFromTheScriptLinesOfTheScriptersLanguage) {
    TQXScripter scripter(nullptr);
    scripter.SetLanguage("JavaScript");
    scripter.SetScriptText("function a() {}\n// function b() {}\nfunction c() {}");
    EXPECT_EQ(GetRoutineNames(scripter), (Names{"a", "c"}));
    scripter.SetLanguage("VBScript");
    scripter.SetScriptText("Sub Click()\nEnd Sub\nFunction Total()\nEnd Function");
    EXPECT_EQ(GetRoutineNames(scripter), (Names{"Click", "Total"}));
}

// Neither a language nor a text is set; the file alone supplies the routines.
TEST_F(HostBindingsTest, WithoutARunnerTheScriptFileIsRead) {
    testing::TTempFolder folder;
    TQXScripter scripter(nullptr);
    scripter.SetScriptFile(folder.Write("addin.js", "function fromFile() {}"));
    EXPECT_EQ(GetRoutineNames(scripter), Names{"fromFile"});
}

// The same kind of Sub is listed under VBScript; here the answer is an empty list and not an
// error.
TEST_F(HostBindingsTest, ALanguageWithoutADesignerListsNothing) {
    TQXScripter scripter(nullptr);
    scripter.SetLanguage("EnableScript");
    scripter.SetScriptText("Sub Click()\nEnd Sub");
    EXPECT_TRUE(GetRoutineNames(scripter).empty());
}

TEST_F(HostBindingsTest, ScriptsReachTheRoutinesAndTheHostClasses) {
    TQXScripter scripter(nullptr);
    scripter.SetLanguage("VBScript");
    scripter.SetScriptText("Sub One()\nEnd Sub\nSub Two()\nEnd Sub");
    IDispatchRef global = GetObjectDispatch(nullptr);
    std::string names[] = {"GetRoutineNames"};
    DispId ids[] = {DISPID_UNKNOWN};
    ASSERT_EQ(global->GetIDsOfNames(names, ids), S_OK);
    Variant list = Variant("stale");
    // Dispatch arguments run from last to first: the scripter is the first parameter and the list
    // the second, passed by reference so that its stale text can be overwritten.
    Variant args[] = {Variant::ByRef(&list), VarFromObject(&scripter)};
    ASSERT_EQ(global->Invoke(ids[0], DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
    EXPECT_EQ(platform::VarToStr(list), "One\nTwo\n");

    EXPECT_TRUE(IsClassRegistered("TJavaScriptRunner"));
    EXPECT_TRUE(IsClassRegistered("TActiveScriptSite"));
    EXPECT_NE(FindRegisteredMethod(&TJavaScriptRunner::StaticClassInfo(), "GetDefaultCatID"),
              nullptr);
    // A null class looks among the global routines, not among the members of a class.
    EXPECT_NE(FindRegisteredMethod(nullptr, "BreakRunningScript"), nullptr);
}

}  // namespace
}  // namespace koralind::script
