// Rules that scripts written for the Windows engine rely on, one row per rule: the forms the
// parser accepts, the conversions For makes, assignment over an object, precedence, the types
// of constants and literals, and the errors of the run-time library.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/variant_convert.h"
#include "tests/script/vbscript/fake_object.h"
#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using Case = testing::ResultCase;
using platform::Variant;

// Checks finer rules of the language, grouped in tables for parsing, running, values and library
// errors, which all pass through one parameterised test. The rows compare the text of r with the
// expected text. Two closing tests use the engine directly: one compiles the unusual forms
// together in a single script, the other calls methods of a native object whose names are also
// keywords.
class ScriptWriterRuleTest : public testing::ResultTest {};

TEST_P(ScriptWriterRuleTest, GivesExpectedResult) {
    ExpectResult();
}

// Code may use constants and routines before or outside the place that declares them: a = early
// reads 1 from a line further down, and cs and local get their values although their If is False,
// giving "str12". In "x" &hi the letter i is no hex digit, so & joins the variable hi, while &h1F
// is the number 31. If True Then : is a complete statement with nothing to do. In the last row
// (F)(3) is 6, S appends it to r, and (((F)))(1) adds 2, hence "62".
const Case kParserRules[] = {
    {"OneLineIfMayCloseWithEndIf",
     "If False Then x = 1 Else x = 2 End If\nIf True Then y = 3 End If\nr = x & y", "23"},
    {"EndClosesItsBlockAfterAStatementOnTheSameLine",
     "Dim x\nSub S() x = True End Sub\nFunction F(a) F = a * 2 End Function\n"
     "Class C\nPublic Property Get P() P = 5 End Property\nEnd Class\n"
     "S\nSet o = New C\nr = x & F(4) & o.P",
     "True85"},
    {"StatementMayFollowACaseValue",
     "Function K(v)\nSelect Case v\nCase 1  K = 200\nCase Else K = 0\nEnd Select\nEnd Function\n"
     "r = K(1) & \",\" & K(2)",
     "200,0"},
    {"RoutinesInABlockAreDefinedWhateverItsCondition",
     "If False Then\nFunction F()\nF = 7\nEnd Function\nPrivate Sub S()\nEnd Sub\nEnd If\n"
     "r = F()",
     "7"},
    {"ConstantsAreDefinedBeforeAnyCodeRuns",
     "a = early\nIf False Then Const cs = \"str\"\nConst early = 1\n"
     "Function F()\nIf False Then Const local = 2\nF = local\nEnd Function\n"
     "r = cs & a & F()",
     "str12"},
    {"AmpersandHBeforeANonDigitIsConcatenation", "hi = \"!\"\nr = \"x\" &hi & &h1F", "x!31"},
    {"ReversedComparisonSpellings", "r = (2 => 1) & (1 =< 1) & (1 >< 2) & (1 >< 1)",
     "TrueTrueTrueFalse"},
    {"ColonAfterThenMakesAnEmptyOneLineIf", "If True Then :\nIf False Then : r = 1\nr = r & \"end\"",
     "end"},
    {"RemAfterADotIsAMember",
     "Class C\nPublic [Rem]\nEnd Class\nSet o = New C\no.Rem = 5 Rem a comment\nr = o.Rem", "5"},
    {"ParenthesesAroundACalleeOnlyGroupIt",
     "Dim r\nFunction F(a)\nF = a * 2\nEnd Function\nSub S(a)\nr = r & a\nEnd Sub\n"
     "y = (F)(3)\nCall (((S))) (y)\nr = r & (((F)))(1)",
     "62"},
};
INSTANTIATE_TEST_SUITE_P(Parser, ScriptWriterRuleTest, ::testing::ValuesIn(kParserRules),
                         testing::CaseName);

// For turns its bounds into numbers first: j = "1" To 2 runs twice and leaves j a Double, Empty
// counts as 0, and True To 0 runs from -1 to 0. An object is replaced by a plain value when it has
// no default it can be written to; with a default Property Let it stays and stores the 5. ReDim of
// a fixed array fails with 10 even for the bound "abc", so that check comes before the conversion
// of the bound. The long answer there reads 10, 10, 10, 10, then bound 4, bound 3 and error 0.
const Case kRunRules[] = {
    {"ForConvertsTextBoundsToNumbersOnce",
     "For i = 1 To \"2\" : n = n + 1 : Next\nFor j = \"1\" To 2 : m = m + 1 : Next\n"
     "For k = 3 To 1 Step \"-1\" : p = p & k : Next\nr = n & m & p & TypeName(j)",
     "22321Double"},
    {"ForWithEmptyBoolAndDateBounds",
     "For i = Empty To 1 : n = n + 1 : Next\nFor j = True To 0 : m = m + 1 : Next\n"
     "For d = #1/1/2020# To #1/3/2020# : c = c + 1 : Next\nr = n & m & c",
     "223"},
    {"ForWithANullBoundIsInvalidUseOfNull", "For i = 1 To Null\nNext\nr = 1", "<error 94>"},
    {"AssignmentReplacesAnObjectWithoutWritableDefault",
     "Class C\nEnd Class\nSet x = New C\nx = 5\n"
     "Set re = New RegExp\nre.Pattern = \"b\"\nSet m = re.Execute(\"abc\")\nm = re.Test(\"abc\")\n"
     "r = x & TypeName(m)",
     "5Boolean"},
    {"AssignmentGoesToADefaultPropertyLet",
     "Class C\nPublic V\nPublic Default Property Let Item(x)\nV = x\nEnd Property\nEnd Class\n"
     "Set o = New C\nSet keep = o\no = 5\nr = IsObject(o) & keep.V",
     "True5"},
    {"SignBindsTighterThanPower", "r = -3 ^ 2 & \",\" & 2 ^ -1 & \",\" & 10 - 2 ^ 2", "9,0.5,6"},
    {"ForEachLeavesItsVariableEmptyAtTheEnd",
     "For Each x In Array(1, 2) : Next\nFor Each y In Array(1, 2) : Exit For : Next\n"
     "r = IsEmpty(x) & y",
     "True1"},
    {"ReDimOfAFixedArrayIsError10",
     "Dim a(4)\nSub S()\nDim b(2)\nReDim b(1)\nEnd Sub\nClass C\nPrivate f(1)\n"
     "Sub Grow()\nReDim f(3)\nEnd Sub\nEnd Class\nOn Error Resume Next\n"
     "ReDim a(3) : r = Err.Number : Err.Clear\nReDim a(\"abc\") : r = r & Err.Number : Err.Clear\n"
     "S : r = r & Err.Number : Err.Clear\nSet o = New C : o.Grow : r = r & Err.Number & UBound(a)\nErr.Clear\n"
     "Dim d()\nReDim d(2)\nReDim Preserve d(3)\nr = r & UBound(d) & Err.Number",
     "10101010430"},
};
INSTANTIATE_TEST_SUITE_P(Run, ScriptWriterRuleTest, ::testing::ValuesIn(kRunRules),
                         testing::CaseName);

// VarType gives 2 for Integer and 3 for Long. A hex literal closed by & takes the smallest type
// that holds its value: &hffF& is 4095, an Integer, while &hFFFF& is 65535 and needs a Long.
// Without the & the same digits are the Integer -1. As a replacement text True becomes its number
// -1, so "abc" turns into "a-1c". New RegExp gives the built-in object even when the script
// declares a class of that name; the empty class would have no Pattern or Test.
const Case kValueRules[] = {
    {"SmallConstantsAreIntegers",
     "r = VarType(vbSunday) & VarType(vbSaturday) & VarType(vbEmpty) & VarType(vbString) & "
     "VarType(vbOKOnly) & VarType(vbTextCompare) & VarType(vbTrue) & VarType(vbMsgBoxHelpButton)"
     " & \",\" & VarType(vbWhite) & VarType(vbObjectError) & VarType(vbMsgBoxRtlReading)",
     "22222222,333"},
    {"MessageBoxFlagConstants",
     "r = vbMsgBoxHelpButton & \",\" & vbMsgBoxSetForeground & \",\" & vbMsgBoxRight & \",\" & "
     "vbMsgBoxRtlReading",
     "16384,65536,524288,1048576"},
    {"HexWithClosingAmpersandIsTypedByValue",
     "r = VarType(&h10&) & VarType(&hffF&) & VarType(&hFFFF&) & VarType(&hFFFF) & \",\" & "
     "&hFFFF& & \",\" & &hFFFF & \",\" & &hffF&",
     "2232,65535,-1,4095"},
    {"HashBooleanTextsAreBooleans",
     "If \"#TRUE#\" Then r = \"t\"\nIf Not \"#FALSE#\" Then r = r & \"f\"\n"
     "r = r & CBool(\"#true#\") & (Not \"#TRUE#\")",
     "tfTrueFalse"},
    {"ALoneNumberIsNoDate", "r = IsDate(\"4\") & IsDate(\"2020-04-05\") & IsDate(\"10:30\")",
     "FalseTrueTrue"},
    {"IsNumericReadsAnObjectsDefaultValue",
     "Class C\nPublic Default Property Get V()\nV = 1\nEnd Property\nEnd Class\n"
     "Class D\nEnd Class\nr = IsNumeric(New C) & IsNumeric(New D)",
     "TrueFalse"},
    {"RegExpTextsConvertABooleanToItsNumber",
     "Set re = New RegExp\nre.Pattern = \"b\"\nr = re.Replace(\"abc\", True)", "a-1c"},
    {"NewRegExpIsTheBuiltInOne",
     "Class RegExp\nEnd Class\nSet re = New RegExp\nre.Pattern = \"a\"\nr = re.Test(\"cat\")",
     "True"},
};
INSTANTIATE_TEST_SUITE_P(Values, ScriptWriterRuleTest, ::testing::ValuesIn(kValueRules),
                         testing::CaseName);

// The run-time library's errors: the numbers of a routine are checked before a Null text makes
// its answer Null.
const Case kLibraryErrors[] = {
    {"InStrNullStart", "r = InStr(Null, \"a\", \"b\")", "<error 94>"},
    {"InStrBadStartBeforeNullText", "r = InStr(0, Null, \"a\")", "<error 5>"},
    {"InStrBadCompareBeforeNullText", "r = InStr(1, Null, \"a\", 5)", "<error 5>"},
    {"InStrNullCompare", "r = InStr(1, \"a\", \"a\", Null)", "<error 94>"},
    {"InStrNullText", "r = IsNull(InStr(1, Null, \"a\", 1))", "True"},
    {"InStrRevBadStartBeforeNullText", "r = InStrRev(Null, \"b\", 0)", "<error 5>"},
    {"InStrRevNullStart", "r = InStrRev(\"abc\", \"b\", Null)", "<error 94>"},
    {"InStrRevBadCompare", "r = InStrRev(Null, \"b\", -1, 7)", "<error 5>"},
    {"MidBadStartBeforeNullText", "r = Mid(Null, 0)", "<error 5>"},
    {"MidNullLength", "r = Mid(\"abc\", 1, Null)", "<error 94>"},
    {"MidNullText", "r = IsNull(Mid(Null, 1, 2))", "True"},
    {"ChrBelowRange", "r = Chr(-1)", "<error 5>"},
    {"ChrAboveOneByte", "r = Chr(256)", "<error 5>"},
    {"ChrWKeepsUnicode", "r = AscW(ChrW(8364)) & Asc(Chr(255))", "8364255"},
    {"BoundsErrorHasThePlainMessage",
     "On Error Resume Next\nx = LBound(5)\nr = Err.Number & \" \" & Err.Description\nErr.Clear\n"
     "x = UBound(Array(1), 2)\nr = r & \"|\" & Err.Number & \" \" & Err.Description",
     "13 Type mismatch|9 Subscript out of range"},
};
// Null where a number belongs gives error 94, and a number out of range gives 5. InStr(0, Null,
// "a") therefore fails with 5 instead of answering Null, while InStr(1, Null, "a", 1) has valid
// numbers and does answer Null. Chr takes one byte, so 255 works and 256 does not; ChrW keeps 8364
// whole.
INSTANTIATE_TEST_SUITE_P(Library, ScriptWriterRuleTest, ::testing::ValuesIn(kLibraryErrors),
                         testing::CaseName);

// Every form the parser accepts from the rows above, in one script: none stops it compiling.
TEST(ScriptWriterForms, AllTogetherCompile) {
    testing::EngineFixture fixture;
    // Under Option Explicit a form misread as an undeclared name would fail too. The error list is
    // tested for being empty before its last entry is read, since a failed run might have reported
    // nothing.
    EXPECT_TRUE(fixture.engine.Run(
        "Option Explicit\n"
        "Dim x, y, hi, o\n"
        "If False Then x = 1 Else x = 2 End If\n"
        "If True Then x = 1 End If\n"
        "Sub S() x = True End Sub\n"
        "Function F(a) F = a End Function\n"
        "Select Case x\nCase 1  y = 200\nCase Else y = 0\nEnd Select\n"
        "If x Then\nSub Inner()\nEnd Sub\nEnd If\n"
        "If False Then Const cs = \"str\"\n"
        "hi = 1 : x = \"x\" &hi\n"
        "If 1 => 0 And 0 =< 1 And 0 >< 1 Then x = 3\n"
        "If x Then :\n"
        "Class C\nPublic [Rem]\nEnd Class\n"
        "Set o = New C : x = o.Rem\n"
        "y = (F)(x)\nCall (((F))) (x)\n"))
        << (fixture.errors.empty() ? "" : fixture.errors.back().Description());
}

// A report walks a table through a native object whose navigation is named by keywords.
TEST(ScriptWriterForms, KeywordsAfterADotAreMemberCalls) {
    testing::EngineFixture fixture;
    auto table = std::make_shared<testing::FakeObject>();
    auto host = std::make_shared<testing::FakeObject>();
    std::string walked;
    for (const char* name : {"First", "Next", "Prior", "Last"}) {
        // name is copied into the lambda because the loop variable changes before the script calls
        // the method. walked is shared by reference, so the four methods write one string in the
        // order of the calls.
        table->SetMethod(name, [&walked, name](std::span<Variant>) {
            walked += std::string(name) + " ";
            return Variant();
        });
    }
    host->SetProperty("tbl", Variant::FromDispatch(table));
    fixture.engine.AddNamedItem("Koralind", host, false);
    ASSERT_TRUE(fixture.engine.Run("Koralind.tbl.First\n"
                                   "Do : Koralind.tbl.Next : n = n + 1 : Loop Until n = 2\n"
                                   "Set tbl = Koralind.tbl\n"
                                   "tbl.Prior : tbl.Next()\n"
                                   "With tbl\n.Last\nEnd With\n"
                                   "If n = 2 Then tbl.Next Else tbl.Prior\n"))
        << (fixture.errors.empty() ? "" : fixture.errors.back().Description());
    // After First the loop calls Next twice, until n is 2; then come Prior, Next and, inside With,
    // Last. As n is 2, the final If calls Next. Read as keywords, these Next words would be taken
    // for the end of a For loop.
    EXPECT_EQ(walked, "First Next Next Prior Next Last Next ");
}

}  // namespace
}  // namespace koralind::script::vbscript
