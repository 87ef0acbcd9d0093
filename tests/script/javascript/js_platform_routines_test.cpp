// The platform's routines from JavaScript: the Delphi names the other languages share, with the
// same texts and the same conversion errors.

#include <gtest/gtest.h>

#include <string>

#include "platform/format_settings.h"
#include "platform/variant_convert.h"
#include "script/bindings/platform_bindings.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "tests/script/scripter/scripter_fixture.h"

namespace koralind::script::javascript {
namespace {

// The fixture runs the JavaScript engine through the shared scripter fixture and pins the
// separators that number formatting depends on, so the expected texts don't vary with the
// machine's locale.
class JsPlatformRoutines : public script::testing::ScripterFixture {
protected:
    JsPlatformRoutines() : ScripterFixture("JavaScript") {}

    void SetUp() override {
        RegisterAxScriptRunners();
        RegisterJavaScriptEngine();
        RegisterPlatformBindings();
        ScripterFixture::SetUp();
        // CurrentFormatSettings() gives access to the live settings, so the copy has to be taken
        // before the two separators below are overwritten; TearDown writes it back so that later
        // tests don't inherit them.
        saved_ = platform::CurrentFormatSettings();
        platform::CurrentFormatSettings().DecimalSeparator = ".";
        platform::CurrentFormatSettings().ThousandSeparator = ",";
    }
    void TearDown() override { platform::CurrentFormatSettings() = saved_; }

private:
    platform::FormatSettings saved_;
};

TEST_F(JsPlatformRoutines, FormatsAsDelphiScriptDoes) {
    scripter.SetScriptText(
        "function Report() {\n"
        "  return IntToStr(StrToInt('41') + 1) + '|' + FormatFloat('#,##0.0', 9876.54) + '|' +\n"
        "    Format('%s-%3d', ['n', 7]) + '|' + Trim('  x ') + '|' + LowerCase('AB') + '|' +\n"
        "    StrToIntDef('?', 0);\n"
        "}\n"
        "function Bad() { return StrToInt('abc'); }\n");
    // FormatFloat turns 9876.54 into 9,876.5 with the pinned separators, %3d pads 7 to two blanks
    // and the digit, and StrToIntDef falls back to 0 because '?' is no number.
    EXPECT_EQ(platform::VarToStr(Call("Report")), "42|9,876.5|n-  7|x|ab|0");
    // The streamed errors.front() is evaluated only when the check fails, that is, when there is
    // an entry to read.
    EXPECT_TRUE(errors.empty()) << errors.front();
    Call("Bad");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("'abc' is not a valid integer value"), std::string::npos)
        << errors.front();
}

}  // namespace
}  // namespace koralind::script::javascript
