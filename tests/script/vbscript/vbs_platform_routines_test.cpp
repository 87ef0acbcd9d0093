// The platform's routines from VBScript: the Delphi names the other languages share, with the
// same texts and the same conversion errors.

#include <gtest/gtest.h>

#include <string>

#include "platform/format_settings.h"
#include "platform/variant_convert.h"
#include "script/bindings/platform_bindings.h"
#include "script/host/ax_script_runner.h"
#include "script/vbscript/vbs_active_script.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script::vbscript {
namespace {

// Calls VBScript functions through the scripter fixture and checks the texts and errors of the
// platform routines they use. SetUp registers runners, engine and bindings before the base fixture
// sets itself up, then fixes both separators so the expected texts do not depend on the machine's
// locale.
class VbsPlatformRoutines : public script::testing::ScripterFixture {
protected:
    VbsPlatformRoutines() : ScripterFixture("VBScript") {}

    void SetUp() override {
        RegisterAxScriptRunners();
        RegisterVbScriptEngine();
        RegisterPlatformBindings();
        ScripterFixture::SetUp();
        // These settings outlive the test, so the old ones are kept here and TearDown puts them
        // back for whatever runs next.
        saved_ = platform::CurrentFormatSettings();
        platform::CurrentFormatSettings().DecimalSeparator = ".";
        platform::CurrentFormatSettings().ThousandSeparator = ",";
    }
    void TearDown() override { platform::CurrentFormatSettings() = saved_; }

private:
    platform::FormatSettings saved_;
};

TEST_F(VbsPlatformRoutines, FormatsAsDelphiScriptDoes) {
    scripter.SetScriptText(
        "Function Report()\n"
        "  Report = IntToStr(StrToInt(\"41\") + 1) & \"|\" & FormatFloat(\"#,##0.0\", 9876.54)"
        " & \"|\" & Format(\"%s-%3d\", Array(\"n\", 7)) & \"|\" & UpperCase(\"ab\")"
        " & \"|\" & StrToIntDef(\"?\", 0)\n"
        "End Function\n"
        "Function Bad()\n"
        "  Bad = StrToInt(\"abc\")\n"
        "End Function");
    // 9876.54 is rounded to one decimal and grouped as 9,876.5; %-3d pads 7 on the right to three
    // places; StrToIntDef answers its default 0 for a text that is no number.
    EXPECT_EQ(platform::VarToStr(Call("Report")), "42|9,876.5|n-  7|AB|0");
    EXPECT_TRUE(errors.empty()) << errors.front();
    Call("Bad");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("'abc' is not a valid integer value"), std::string::npos)
        << errors.front();
}

}  // namespace
}  // namespace koralind::script::vbscript
