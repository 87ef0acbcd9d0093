// What report and add-in authors write, end to end through the scripter: a DelphiScript report
// that formats numbers and dates with the platform routines into a string list, and a VBScript
// add-in that counts words with RegExp and a Dictionary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant_convert.h"
#include "script/bindings/platform_bindings.h"
#include "script/delphi/delphi_runner.h"
#include "script/host/ax_script_runner.h"
#include "script/scripter/scripter.h"
#include "script/vbscript/vbs_active_script.h"
#include "tests/script/scripter/error_recorder.h"

namespace koralind::script {
namespace {

using platform::Variant;

// SetUp runs before both tests, so each registration here is repeated within one process when both
// run. JavaScript is left out because neither script uses it.
class ReportAndAddInTest : public ::testing::Test {
protected:
    void SetUp() override {
        delphi::RegisterDelphiScriptRunner();
        RegisterAxScriptRunners();
        vbscript::RegisterVbScriptEngine();
        RegisterPlatformBindings();
        testing::RecordErrors(scripter, errors);
    }

    // The arguments go on unchanged, so the caller must list them in dispatch order. A script
    // failure does not show in the returned text itself; it lands in errors, which is why each
    // test checks that list as well.
    std::string CallText(const std::string& routine, std::vector<Variant> args) {
        Variant result;
        scripter.CallRoutine(routine, args, result);
        return platform::VarToStr(result);
    }

    TQXScripter scripter{nullptr};
    std::vector<std::string> errors;
};

// Value receives 1234.5, Count 3 and Bought day 45429 counted from 30 December 1899, which is 17
// May 2024. Text ends each line with a line break, the last one too.
TEST_F(ReportAndAddInTest, ADelphiScriptReportFormatsNumbersAndDates) {
    scripter.SetLanguage("DelphiScript");
    scripter.SetScriptText(
        "function Report(Bought, Count, Value): String;\n"
        "var lines;\n"
        "begin\n"
        "  lines := TStringList.Create;\n"
        "  lines.Add(UpperCase('stamps') + ': ' + IntToStr(Count) + ' items');\n"
        "  lines.Add('Value: ' + FormatFloat('#,##0.00', Value));\n"
        "  lines.Add('Bought: ' + FormatDateTime('yyyy-mm-dd', Bought));\n"
        "  Result := lines.Text;\n"
        "  lines.Free;\n"
        "end;");
    // Dispatch order: the last argument first.
    EXPECT_EQ(CallText("Report", {Variant(1234.5), Variant(3), Variant::FromDate(45429.0)}),
              "STAMPS: 3 items\nValue: 1,234.50\nBought: 2024-05-17\n");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ReportAndAddInTest, AVbScriptAddInCountsWordsWithRegExpAndADictionary) {
    scripter.SetLanguage("VBScript");
    scripter.SetScriptText(
        "Function Tally(text)\n"
        "  Dim re, m, counts, key, result\n"
        "  Set re = New RegExp\n"
        "  re.Pattern = \"[a-z]+\"\n"
        "  re.IgnoreCase = True\n"
        "  re.Global = True\n"
        "  Set counts = CreateObject(\"Scripting.Dictionary\")\n"
        "  For Each m In re.Execute(text)\n"
        "    key = LCase(m.Value)\n"
        "    If counts.Exists(key) Then\n"
        "      counts(key) = counts(key) + 1\n"
        "    Else\n"
        "      counts.Add key, 1\n"
        "    End If\n"
        "  Next\n"
        "  For Each key In counts.Keys\n"
        "    result = result & key & \"=\" & counts(key) & \";\"\n"
        "  Next\n"
        "  Tally = result\n"
        "End Function");
    // IgnoreCase lets [a-z]+ take Penny whole, and LCase then gives both spellings one key. The
    // number 1840 holds no letter and yields no match. Keys come out in the order they were first
    // added: penny, black, red, swan.
    EXPECT_EQ(CallText("Tally", {Variant("Penny Black, penny red; black swan 1840")}),
              "penny=2;black=2;red=1;swan=1;");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace koralind::script
