// RegExp and Scripting.Dictionary: one script per row, the text of its variable r expected
// ("<error n>" when the script fails with VBScript error n).

#include <gtest/gtest.h>

#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using testing::EngineFixture;

// Checks the RegExp and Scripting.Dictionary objects a script can create, mostly with rows of
// script and expected text run by one parameterised test. Separate tests cover what a row shows
// badly: the wording of errors, patterns that backtrack without end, and a longer script using
// both objects together. They all go through EngineFixture, whose Result runs a script and gives
// back the text to compare.
struct RegExpRow {
    const char* script;
    const char* expected;
};

class RuntimeObjectTest : public ::testing::TestWithParam<RegExpRow> {};

TEST_P(RuntimeObjectTest, Runs) {
    // A new fixture for every row keeps variables and objects of one script out of the next.
    EngineFixture fixture;
    EXPECT_EQ(fixture.Result(GetParam().script), GetParam().expected) << GetParam().script;
}

// Ten groups make $10 the tenth, j; $11 has no group, so it reads as $1 followed by 1, and $0
// stays as written. With Global, x* matches the empty text at positions 0, 1 and 2 of "ab", giving
// "-a-b-". FirstIndex counts from 0: in "a 12-34 b 5- c" the first match starts at 2. An optional
// group that took no part still counts in SubMatches and reads as Empty. Broken patterns have
// their own numbers, 5018 to 5021, while an index into an empty match list gives 5.
const RegExpRow kRegExp[] = {
    {"Set re = New RegExp: re.Pattern = \"b+\": r = re.Test(\"abbc\") & re.Test(\"ac\")",
     "TrueFalse"},
    {"Set re = New RegExp: re.Pattern = \"B\": r = re.Test(\"abc\"): re.IgnoreCase = True: "
     "r = r & re.Test(\"abc\")",
     "FalseTrue"},
    // Replace changes the first match only until Global is set.
    {"Set re = New RegExp: re.Pattern = \"o\": r = re.Replace(\"foo\", \"0\"): re.Global = True: "
     "r = r & \"|\" & re.Replace(\"foo\", \"0\")",
     "f0o|f00"},
    {"Set re = New RegExp: re.Pattern = \"(\\w+)@(\\w+)\": "
     "r = re.Replace(\"mail ann@host now\", \"$2 at $1 [$&] $$\")",
     "mail host at ann [ann@host] $ now"},
    {"Set re = New RegExp: re.Pattern = \"b\": r = re.Replace(\"abc\", \"<$`|$'>$3\")",
     "a<a|c>$3c"},
    {"Set re = New RegExp: re.Pattern = \"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\": "
     "r = re.Replace(\"abcdefghij\", \"$10|$1|$11|$0\")",
     "j|a|a1|$0"},
    {"Set re = New RegExp: re.Pattern = \"x*\": re.Global = True: r = re.Replace(\"ab\", \"-\")",
     "-a-b-"},
    {"Set re = New RegExp: re.Pattern = \"(\\d+)-(\\d+)?\": re.Global = True\n"
     "Set ms = re.Execute(\"a 12-34 b 5- c\")\n"
     "r = ms.Count & \":\" & ms(0) & \",\" & ms(0).FirstIndex & \",\" & ms(0).Length & \",\" & "
     "ms.Item(1).Value & \",\" & ms(0).SubMatches(1) & \",\" & ms(1).SubMatches.Count & \",\" & "
     "IsEmpty(ms(1).SubMatches(1))",
     "2:12-34,2,5,5-,34,2,True"},
    {"Set re = New RegExp: re.Pattern = \"\\d\": re.Global = True\n"
     "For Each m In re.Execute(\"a1b2c3\"): r = r & m.Value & m.FirstIndex: Next",
     "112335"},
    {"Set re = New RegExp: re.Pattern = \"(a)(b)\"\n"
     "For Each s In re.Execute(\"xab\")(0).SubMatches: r = r & s: Next",
     "ab"},
    {"Set re = New RegExp: re.Pattern = \"\\d\": r = re.Execute(\"a1b2\").Count", "1"},
    // Positions count characters, not bytes.
    {"Set re = New RegExp: re.Pattern = \"e\": Set m = re.Execute(\"Größe\")(0): "
     "r = m.FirstIndex & m.Length",
     "41"},
    {"Set re = New RegExp: re.Pattern = \"^b$\": r = re.Test(\"a\" & vbLf & \"b\"): "
     "re.Multiline = True: r = r & re.Test(\"a\" & vbLf & \"b\")",
     "FalseTrue"},
    {"Set re = New RegExp: re.Pattern = \"\\u0041\\x42\": r = re.Test(\"AB\")", "True"},
    {"Set re = CreateObject(\"VBScript.RegExp\"): re.Pattern = \"a\": r = re.Test(\"cat\")",
     "True"},
    {"Class RegExp: Public Test: End Class\nSet re = New RegExp: r = IsEmpty(re.Test)",
     "<error 450>"},
    {"Set re = New RegExp: re.Pattern = \"(a\": r = re.Test(\"a\")", "<error 5020>"},
    {"Set re = New RegExp: re.Pattern = \"[a\": r = re.Test(\"a\")", "<error 5019>"},
    {"Set re = New RegExp: re.Pattern = \"*a\": r = re.Test(\"a\")", "<error 5018>"},
    {"Set re = New RegExp: re.Pattern = \"[z-a]\": r = re.Test(\"a\")", "<error 5021>"},
    {"Set re = New RegExp: re.Pattern = \"a\": r = re.Execute(\"b\")(0)", "<error 5>"},
    {"Set re = New RegExp: r = re.Test(Null)", "<error 94>"},
    {"Set re = New RegExp: r = re.Nope", "<error 438>"},
};
// No name function is given, so gtest numbers the rows by position: a row put in the middle
// renumbers those after it. The script printed on failure tells which row it was.
INSTANTIATE_TEST_SUITE_P(RegExp, RuntimeObjectTest, ::testing::ValuesIn(kRegExp));

// Assigning to a key adds it or overwrites it: x, x again and y leave two entries, hence "257".
// Keys and Items keep the order of adding, so "2ba31c" is the bound 2, the keys b, a, 3 and the
// items 1 and c. An empty dictionary gives the bound -1 and the count 0, joined as "-10".
// CompareMode may change only while there are no entries, otherwise error 5. Text mode folds
// letter by letter, so Straße finds straße but not STRASSE. Renaming a key onto one in use fails
// with 457, like adding it twice.
const RegExpRow kDictionary[] = {
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.Add \"b\", 2\n"
     "r = d.Count & d(\"a\") & d.Item(\"b\") & d.Exists(\"a\") & d.Exists(\"c\")",
     "212TrueFalse"},
    // Reading a missing key adds it with Empty.
    {"Set d = CreateObject(\"scripting.dictionary\"): x = d(\"k\")\n"
     "r = d.Count & IsEmpty(d(\"k\")) & d.Exists(\"k\")",
     "1TrueTrue"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d(\"x\") = 1: d.Item(\"x\") = 5: "
     "d(\"y\") = 7\nr = d.Count & d(\"x\") & d(\"y\")",
     "257"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"b\", 1: d.Add \"a\", 2: "
     "d.Add 3, \"c\"\nk = d.Keys: i = d.Items: r = UBound(k) & k(0) & k(1) & k(2) & i(0) & i(2)",
     "2ba31c"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"b\", 1: d.Add \"a\", 2\n"
     "For Each k In d: r = r & k & d(k): Next",
     "b1a2"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): r = UBound(d.Keys) & d.Count", "-10"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.Add \"b\", 2: "
     "d.Add \"c\", 3\nd.Remove \"b\": r = d.Count & Join(d.Keys, \"\"): d.RemoveAll: "
     "r = r & d.Count & d.Exists(\"a\")",
     "2ac0False"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.Key(\"a\") = \"z\"\n"
     "r = d.Exists(\"a\") & d(\"z\") & Join(d.Keys, \"\")",
     "False1z"},
    // Numbers are keys by value, apart from texts; text mode folds case.
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add 1, \"n\": d.Add \"1\", \"s\"\n"
     "r = d(1.0) & d(CByte(1)) & d(\"1\") & d.Exists(\"A\")",
     "nnsFalse"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): r = d.CompareMode: d.CompareMode = 1\n"
     "d.Add \"Straße\", 1: r = r & d.CompareMode & d.Exists(\"STRASSE\") & d.Exists(\"straße\")",
     "01FalseTrue"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.CompareMode = vbTextCompare\n"
     "d.Add \"Key\", 1: d.Add \"KEY\", 2",
     "<error 457>"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.CompareMode = 1",
     "<error 5>"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.Add \"a\", 2",
     "<error 457>"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Remove \"a\"", "<error 32811>"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.Add \"b\", 2\n"
     "d.Key(\"a\") = \"b\"",
     "<error 457>"},
    // Objects are keys by identity and items by reference.
    {"Set d = CreateObject(\"Scripting.Dictionary\"): Set a = New RegExp: Set b = New RegExp\n"
     "d.Add a, 1: d.Add b, 2: Set d(\"re\") = a: d(\"re\").Pattern = \"q\"\n"
     "r = d(a) & d(b) & a.Pattern",
     "12q"},
    {"Set d = CreateObject(\"Scripting.Dictionary\"): r = d.Count(1)", "<error 450>"},
    {"Set o = CreateObject(\"Scripting.FileSystemObject\")", "<error 429>"},
};
INSTANTIATE_TEST_SUITE_P(Dictionary, RuntimeObjectTest, ::testing::ValuesIn(kDictionary));

TEST(RuntimeObjectErrors, TextsAreVBScriptsOwn) {
    EngineFixture fixture;
    fixture.continueAfterError = true;
    // Err.Clear stands between the two failures, so the second text can come only from Remove. Key
    // 2 is missing because the 2 in the earlier Add calls was an item.
    EXPECT_EQ(fixture.Result("On Error Resume Next\n"
                             "Set d = CreateObject(\"Scripting.Dictionary\"): d.Add 1, 1: "
                             "d.Add 1, 2\nr = Err.Number & \": \" & Err.Description: Err.Clear\n"
                             "d.Remove 2: r = r & \" / \" & Err.Description"),
              "457: This key is already associated with an element of this collection / "
              "Element not found");
}

// A pattern that backtracks exponentially ends with an error instead of running for ages.
TEST(RuntimeObjectErrors, RunawayBacktrackingIsStopped) {
    EngineFixture fixture;
    // (a+)+ can split a run of n letters in 2 to the power n - 1 ways, and the closing ! makes
    // them all fail at $. The matcher has to give up with error 28.
    EXPECT_EQ(fixture.Result("Set re = New RegExp: re.Pattern = \"(a+)+$\"\n"
                             "r = re.Test(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\")"),
              "<error 28>");
    // The same object must work again after it gave up: Test("aa") on it still answers True at the
    // end of the line.
    EXPECT_EQ(
        fixture.Result("On Error Resume Next\nSet re = New RegExp: re.Pattern = \"(a+)+$\"\n"
                       "re.Global = True\n"
                       "x = re.Replace(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\", \"\")\n"
                       "r = Err.Number & \" \" & Err.Description & \" \" & re.Test(\"aa\")"),
        "28 Out of stack space True");
}

// What an add-in does: tally words of item titles and pull years out of their notes.
TEST(RuntimeObjectAddIn, TalliesWordsAndYears) {
    EngineFixture fixture;
    // A word not yet stored reads as Empty, which adds as 0, so its first sighting stores 1. Text
    // comparison puts penny under the earlier spelling Penny, and the keys come out in order of
    // first appearance. The word pattern takes letters only, which keeps 1840 and 1841 out of the
    // tally.
    const char* script = R"(
Function Summary(titles)
    Dim words, re, years, m, t, w, key, out
    Set words = CreateObject("Scripting.Dictionary")
    words.CompareMode = vbTextCompare
    Set re = New RegExp
    re.Pattern = "[A-Za-z]+"
    re.Global = True
    For Each t In titles
        For Each m In re.Execute(t)
            words(m.Value) = words(m.Value) + 1
        Next
    Next
    Set years = New RegExp
    years.Pattern = "\b(1[89]\d\d)\b"
    years.Global = True
    For Each key In words.Keys
        out = out & key & "=" & words(key) & " "
    Next
    Summary = Trim(out) & " | " & years.Replace(Join(titles, "; "), "[$1]")
End Function
r = Summary(Array("Penny Black 1840", "penny red 1841", "Black swan"))
)";
    // The second half comes from Replace on the joined titles: group 1 holds a year from 1800 to
    // 1999, and [$1] puts it back in brackets.
    EXPECT_EQ(fixture.Result(script),
              "Penny=2 Black=2 red=1 swan=1 | Penny Black [1840]; penny red [1841]; Black swan");
}

}  // namespace
}  // namespace koralind::script::vbscript
