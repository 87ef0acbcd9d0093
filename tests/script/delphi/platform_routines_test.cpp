// DelphiScript reports with the platform's routines: numbers and dates formatted as Delphi
// authors write them, the conversion errors they know, ShowMessage through the message seam and
// a TStringList kept in a file.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/format_settings.h"
#include "platform/variant_convert.h"
#include "script/bindings/platform_bindings.h"
#include "script/delphi/delphi_runner.h"
#include "script/scripter/scripter_prompts.h"
#include "tests/script/scripter/scripter_fixture.h"
#include "tests/script/scripter/temp_folder.h"

namespace koralind::script::delphi {
namespace {

using platform::Variant;

// Test fixture that compiles script text as DelphiScript and calls its routines. Call returns a
// routine's value, and script errors gather in the errors list, which a test must read or clear
// before its next call. The number and date settings are changed for the length of one test and
// put back afterwards.
class DelphiPlatformRoutines : public script::testing::ScripterFixture {
protected:
    DelphiPlatformRoutines() : ScripterFixture("DelphiScript") {}

    // The runner and the bindings are registered first, so that both are in place when the base
    // set-up runs. The settings are copied into saved_ before the first of them is changed; copied
    // later, TearDown would put the test's own values back.
    void SetUp() override {
        RegisterDelphiScriptRunner();
        RegisterPlatformBindings();
        ScripterFixture::SetUp();
        // The report's texts depend on the separators and date order: fix them for the test.
        saved_ = platform::CurrentFormatSettings();
        // A reference, not a copy: the assignments below change the current settings in place,
        // where the script's conversions read them.
        platform::FormatSettings& fs = platform::CurrentFormatSettings();
        fs.DecimalSeparator = ".";
        fs.ThousandSeparator = ",";
        fs.DateSeparator = "-";
        fs.ShortDateFormat = "yyyy-mm-dd";
    }
    // Puts back the whole copy taken in SetUp, so a setting that a test or a script changed
    // besides these four is undone as well.
    void TearDown() override { platform::CurrentFormatSettings() = saved_; }

    // The value of a one-line expression.
    std::string Eval(const std::string& expression) {
        // The expression is pasted unchanged into the body of Calc, so it must be Delphi source
        // with its own quotes: FloatToStr(2.5) gives the line Result := FloatToStr(2.5);. Setting
        // the text replaces the previous script, so one Calc never meets another.
        scripter.SetScriptText("function Calc: Variant;\nbegin\n  Result := " + expression +
                               ";\nend;");
        // The result is compared as text whatever its type: a number comes back as 124, a boolean
        // as True.
        return platform::VarToStr(Call("Calc"));
    }

private:
    platform::FormatSettings saved_;
};

TEST_F(DelphiPlatformRoutines, ReportFormatsNumbersAndDates) {
    // Some rows turn on a detail. '$1F' is hexadecimal, 1 * 16 + 15 = 31. '12x' is no number, so
    // StrToIntDef gives its default. FormatFloat takes its sections for positive, negative and
    // zero values in that order, so -3.14 uses (0.0). In %8.2n the text 1,234.50 already fills the
    // 8 places and gets no padding. %1:s picks its argument by an index from zero. 2024 is a leap
    // year, so the day before 1 March is 29 February.
    struct Case {
        const char* expression;
        const char* expected;
    } const cases[] = {
        {"IntToStr(42) + '/' + IntToStr(-7)", "42/-7"},
        {"StrToInt(' 123') + 1", "124"},
        {"StrToInt('$1F')", "31"},
        {"StrToIntDef('12x', -1)", "-1"},
        {"StrToIntDef('12', -1)", "12"},
        {"FloatToStr(2.5)", "2.5"},
        {"FloatToStr(1/3)", "0.333333333333333"},
        {"FormatFloat('#,##0.00', 1234567.891)", "1,234,567.89"},
        {"FormatFloat('0.0;(0.0);zero', -3.14)", "(3.1)"},
        {"FormatFloat('0.0;(0.0);zero', 0)", "zero"},
        {"Format('%d items at %.2f = %8.2n', [3, 1.5, 1234.5])", "3 items at 1.50 = 1,234.50"},
        {"Format('[%-5s|%5s] %x %.3d %%', ['ab', 'cd', 255, 7])", "[ab   |   cd] FF 007 %"},
        {"Format('%1:s %0:s', ['world', 'hello'])", "hello world"},
        {"Format('%e', [1234.5])", "1.23450000000000E+003"},
        {"Format('%g', [0.5])", "0.5"},
        {"UpperCase('Stamp é') + LowerCase('ABC')", "STAMP éabc"},
        {"'[' + Trim('  x y ' + #9) + ']'", "[x y]"},
        {"DateToStr(StrToDate('2024-02-29'))", "2024-02-29"},
        {"FormatDateTime('dd mmm yyyy', StrToDate('2023-12-01'))", "01 Dec 2023"},
        {"FormatDateTime('dddd', StrToDate('2024-01-01'))", "Monday"},
        {"DateToStr(StrToDate('2024-03-01') - 1)", "2024-02-29"},
        {"Trunc(Now) = Date", "True"},
    };
    for (const Case& c : cases) {
        // The expression is added to the message, since the rows share one test and the line
        // number alone would not tell which row failed.
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
        // The text after the assertion is evaluated only when it fails, so errors.front() is not
        // called on an empty list.
        EXPECT_TRUE(errors.empty()) << c.expression << ": " << errors.front();
        // Without this an error of one row would be blamed on the rows after it as well.
        errors.clear();
    }
}

// A report that builds its lines in a loop, as authors write them.
TEST_F(DelphiPlatformRoutines, ReportTableOfLines) {
    // The running total goes 1000.5, then + 2001 = 3001.5, then + 3001.5 = 6003. %2d pads the row
    // number to two places and %10s pads the formatted total to ten, so 1,000.50 with its 8
    // characters gets two spaces, after the one in the format itself.
    scripter.SetScriptText(
        "function Report: String;\n"
        "var i, total;\n"
        "begin\n"
        "  Result := '';\n"
        "  total := 0;\n"
        "  for i := 1 to 3 do\n"
        "  begin\n"
        "    total := total + i * 1000.5;\n"
        "    Result := Result + Format('%2d %10s', [i, FormatFloat('#,##0.00', total)]) + ';';\n"
        "  end;\n"
        "end;");
    EXPECT_EQ(platform::VarToStr(Call("Report")), " 1   1,000.50; 2   3,001.50; 3   6,003.00;");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiPlatformRoutines, ConversionErrorsCarryTheTextsAuthorsKnow) {
    // Here message is a part of the error text, not the whole. '99999999999' has nothing but
    // digits, yet it is beyond a 32-bit integer and gets the same text as 'abc'. '31-31-2020' has
    // no valid month in whatever order it is read. A wrong argument type and a missing argument
    // have different texts, and both quote the whole format string.
    struct Case {
        const char* expression;
        const char* message;
    } const cases[] = {
        {"StrToInt('abc')", "'abc' is not a valid integer value"},
        {"StrToInt('99999999999')", "'99999999999' is not a valid integer value"},
        {"StrToDate('31-31-2020')", "'31-31-2020' is not a valid date"},
        {"Format('%d', ['x'])", "Format '%d' invalid or incompatible with argument"},
        {"Format('%s %s', ['one'])", "No argument for format '%s %s'"},
    };
    for (const Case& c : cases) {
        // The returned text is ignored: the row is about the error that the call leaves in the
        // list.
        Eval(c.expression);
        // An ASSERT, because the next check reads errors.front(), which is undefined on an empty
        // list.
        ASSERT_FALSE(errors.empty()) << c.expression;
        // Searches rather than compares, so the row holds whatever else the reported text has
        // around the message.
        EXPECT_NE(errors.front().find(c.message), std::string::npos)
            << c.expression << ": " << errors.front();
        errors.clear();
    }
}

TEST_F(DelphiPlatformRoutines, ShowMessageGoesThroughTheMessageSeam) {
    std::vector<std::string> shown;
    // The handler collects the texts instead of showing them. It holds shown by reference, so it
    // must not stay installed after this test returns; the handler it replaces is kept to be put
    // back.
    const TScriptMessageHandler previous =
        SetScriptMessageHandler([&](const std::string& text) { shown.push_back(text); });
    scripter.SetScriptText(
        "procedure Tell;\n"
        "begin\n"
        "  ShowMessage('Total: ' + IntToStr(3));\n"
        "  ShowMessage('done');\n"
        "end;");
    Call("Tell");
    // Put back before the checks and before shown goes out of scope; a later ShowMessage would
    // otherwise write into a vector that no longer exists.
    SetScriptMessageHandler(previous);
    // Compares the number and the order of the messages as well as their texts.
    EXPECT_EQ(shown, (std::vector<std::string>{"Total: 3", "done"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiPlatformRoutines, StringListRoundTripThroughAFile) {
    script::testing::TTempFolder folder;
    const std::string file = folder.Path("list.txt");
    // Save replaces the third string through Strings[2], so the list still holds three. Load sets
    // Sorted after reading the file and then adds 'banana', which must land at its sorted place
    // and not at the end. The file name comes in as a parameter, so it needs no quoting inside the
    // script.
    scripter.SetScriptText(
        "function Save(FileName: String): Integer;\n"
        "var list;\n"
        "begin\n"
        "  list := TStringList.Create;\n"
        "  try\n"
        "    list.Add('pear');\n"
        "    list.Add('Apple');\n"
        "    list.Add('fig');\n"
        "    list.Strings[2] := 'Fig';\n"
        "    list.SaveToFile(FileName);\n"
        "    Result := list.Count;\n"
        "  finally\n"
        "    list.Free;\n"
        "  end;\n"
        "end;\n"
        "function Load(FileName: String): String;\n"
        "var list, i;\n"
        "begin\n"
        "  list := TStringList.Create;\n"
        "  list.LoadFromFile(FileName);\n"
        "  list.Sorted := True;\n"
        "  list.Add('banana');\n"
        "  Result := '';\n"
        "  for i := 0 to list.Count - 1 do\n"
        "    Result := Result + list[i] + ',';\n"
        "  Result := Result + IntToStr(list.IndexOf('PEAR')) + ',' + "
        "IntToStr(list.IndexOf('kiwi'));\n"
        "  list.Free;\n"
        "end;");
    EXPECT_EQ(platform::VarToInteger(Call("Save", {Variant(file)})), 3);
    // Binary mode keeps the line ends as they are in the file, so the check below sees the bytes
    // that were saved.
    std::ifstream saved(file, std::ios::binary);
    std::stringstream content;
    content << saved.rdbuf();
    // The strings are in the order they were added, and the last one ends with a line feed too.
    EXPECT_EQ(content.str(), "pear\nApple\nFig\n");
    // Sorting ignores case: by character codes Fig would come before banana. IndexOf ignores it as
    // well, so 'PEAR' is found at index 3, and 'kiwi', which is not in the list, gives -1.
    EXPECT_EQ(platform::VarToStr(Call("Load", {Variant(file)})), "Apple,banana,Fig,pear,3,-1");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DelphiPlatformRoutines, StringListErrorsReachTheScript) {
    script::testing::TTempFolder folder;
    const std::string missing = folder.Path("missing.txt");
    // Both routines use try..finally without an except part, so the list is freed and the error
    // still leaves the script.
    scripter.SetScriptText(
        "procedure LoadMissing(FileName: String);\n"
        "var list;\n"
        "begin\n"
        "  list := TStringList.Create;\n"
        "  try\n"
        "    list.LoadFromFile(FileName);\n"
        "  finally\n"
        "    list.Free;\n"
        "  end;\n"
        "end;\n"
        "function OutOfRange: String;\n"
        "var list;\n"
        "begin\n"
        "  list := TStringList.Create;\n"
        "  try\n"
        "    Result := list.Strings[0];\n"
        "  finally\n"
        "    list.Free;\n"
        "  end;\n"
        "end;");
    // Nothing creates this file, so LoadFromFile is bound to fail.
    Call("LoadMissing", {Variant(missing)});
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("Cannot open file"), std::string::npos) << errors.front();
    // The second check also reads the first entry, so the file error must be gone before
    // OutOfRange runs.
    errors.clear();
    // The list is empty, so even index 0 is out of range; the message carries the index that was
    // asked for.
    Call("OutOfRange");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("List index out of bounds (0)"), std::string::npos)
        << errors.front();
}

}  // namespace
}  // namespace koralind::script::delphi
