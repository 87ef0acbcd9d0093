// The toolbox as scripts see it: one table of calls and their results, each run in VBScript and
// in JavaScript through the registry and the object bridge. Booleans are passed as 1 and 0 so
// that one expression serves both languages; results are compared as the text of the Variant the
// script answers.

#include <gtest/gtest.h>

#include <string>

#include "collection/toolbox/scrambler.h"
#include "collection/toolbox/toolbox_bindings.h"
#include "platform/variant_convert.h"
#include "tests/collection/support/qt_application.h"
#include "tests/collection/support/script_languages.h"

namespace koralind::collection {
namespace {

// One row of the table. An expression has to be a single value, as it is placed after "Run =" or
// "return".
struct TCall {
    const char* expression;  // the same in both languages, unless javaScript is given
    // Compared with the result turned into text, so a boolean is written "True" or "False" and a
    // number in decimal.
    const char* expected;
    // Needed where the languages differ, as with Join against join, Chr against
    // String.fromCharCode, or Null against null.
    const char* javaScript = nullptr;
};

// Some rows worked out: htoi("1aF") is 256 + 160 + 15 = 431, and nine F digits overflow 32 bits to
// -1. setbit takes the bit number modulo 32, so bit 33 is bit 1 and gives 2, while setbitr counts
// from the highest bit, so bit 31 gives 1. timetohour uses the fraction of the day on a
// twelve-hour clock: 810 / 1440 is 13:30 and gives 1, 15 / 1440 is 0:15 and gives 12.
const TCall kCalls[] = {
    // Words and items.
    {R"(firstword("+OK"))", "+OK"},
    {R"(firstword(" x"))", ""},
    {R"(firstword("one two three"))", "one"},
    {R"(stripfirstword("one two"))", " two"},
    {R"(stripfirstword("one"))", "one"},
    {R"(secondword("one  two three  "))", "two three"},
    {R"(secondword("one"))", ""},
    {R"(secondwordsep("key= value ", "="))", "value"},
    {R"(secondwordsep("key value", "="))", ""},
    {R"(firstitem("a;b;c", ";"))", "a"},
    {R"(firstitem("abc", ";"))", ""},
    {R"(PickDomainName("ann@example.org"))", "example.org"},
    {R"(PickDomainName("nobody"))", ""},
    {R"(Join(getlist("a,,b,", ","), "|"))", "a||b", R"(getlist("a,,b,", ",").join("|"))"},
    {R"(Join(getlist("a::b", "::"), "|"))", "a|b", R"(getlist("a::b", "::").join("|"))"},
    {R"(Join(getlist("whole", ""), "|"))", "whole", R"(getlist("whole", "").join("|"))"},
    {R"(UBound(getlist("", ",")))", "-1", R"(getlist("", ",").length - 1)"},
    // Filters.
    {R"(StripnonAlphanumeric("a--b"))", "ab"},
    {R"(StripnonAlphanumeric("Größe 12"))", "Gre12"},
    {R"(stripcommas("1,,000"))", "1000"},
    {R"(stripnonnumeric("$1,234.50"))", "123450"},
    {R"(stripblk(" a b  c "))", "abc"},
    {R"(stripbrackets("<b>bold</b>"))", "bbold/b"},
    {R"(stripreturns("a" + CRLF + "b"))", "ab"},
    {R"(padreturns(CRLF + "x"))", "  x"},
    {R"(fstobs("a/b/c"))", "a\\b\\c"},
    {R"(SQuote("it"))", "'it'"},
    {R"(squotes(""))", "''"},
    {R"(DQuote("it"))", "\"it\""},
    {R"(dquotes("x"))", "\"x\""},
    {R"(setemptystr("", "none"))", "none"},
    {R"(setemptystr("some", "none"))", "some"},
    {R"(verifyalphanumeric("abc1"))", "True"},
    {R"(verifyalphanumeric("ab c"))", "False"},
    {R"(verifyalphanumeric(""))", "True"},
    {R"(isnumber("0123"))", "True"},
    {R"(isnumber(""))", "False"},
    {R"(isnumber("-1"))", "False"},
    {R"(iscurrency("$12.50"))", "True"},
    {R"(iscurrency(""))", "False"},
    {R"(iscurrency("12 50"))", "False"},
    {R"(isinteger("  -42"))", "True"},
    {R"(isinteger("$7FFFFFFF"))", "True"},
    {R"(isinteger("2147483648"))", "False"},
    {R"(isinteger("12a"))", "False"},
    {R"(isinteger("4 "))", "False"},
    {R"(booltostr(1))", "True"},
    {R"(booltostr(0))", "False"},
    {R"(strtobool("TRUE"))", "True"},
    {R"(strtobool("yes"))", "False"},
    {R"(strtobool(" true"))", "False"},
    // Scanning.
    {R"(stpblk("  " + TAB + "rest "))", "rest "},
    {R"(htoi("  1aF!"))", "431"},
    {R"(htoi("zz"))", "0"},
    {R"(htoi("FFFFFFFFF"))", "-1"},
    {R"(xdigit("7"))", "7"},
    {R"(xdigit("b"))", "11"},
    {R"(xdigit("F"))", "15"},
    {R"(xdigit("g"))", "16"},
    {R"(isxdigit("e"))", "True"},
    {R"(isxdigit("G"))", "False"},
    {R"(bytecompare("abcdef", "abcxyz", 3))", "True"},
    {R"(bytecompare("abcdef", "abcxyz", 4))", "False"},
    // A text ends at its end: what lies beyond counts as NUL, never as the next bytes in memory.
    {R"(bytecompare("ab", "ab", 100))", "True"},
    {R"(bytecompare("ab", "abc", 3))", "False"},
    {R"(bytecompare("", "", 5))", "True"},
    {R"(FindRep2("aXa", "a", "aa"))", "aXa"},
    {R"(FindRep2("aXa", "a", "b"))", "bXb"},
    {R"(FindRep2("aaaa", "aa", "a"))", "a"},
    {R"(FindRep2("abc", "", "x"))", "abc"},
    {R"(HTTPEncode("a b&c"))", "a+b%26c"},
    {R"(HTTPEncode("!$()*-.@_~/"))", "!$()*-.@_%7E%2F"},
    {R"(HTTPEncode("ü"))", "%C3%BC"},
    {R"(HTTPEncode("a b" + Chr(0) + "c"))", "a+b",
     R"(HTTPEncode("a b" + String.fromCharCode(0) + "c"))"},
    {R"(stpblk(" x" + Chr(0) + " y"))", "x", R"(stpblk(" x" + String.fromCharCode(0) + " y"))"},
    // Bits: an unsigned result of 2^31 and above reaches scripts as a negative integer.
    {R"(setbitr(0, 0, 1))", "-2147483648"},
    {R"(setbitr(0, 31, 1))", "1"},
    {R"(setbit(5, 0, 0))", "5"},
    {R"(setbit(5, 1, 1))", "7"},
    {R"(setbit(0, 33, 1))", "2"},
    {R"(getbit(4, 2))", "True"},
    {R"(getbit(4, 34))", "True"},
    {R"(getbit(4, 1))", "False"},
    // Time.
    {R"(secstohms(3725))", "01:02:05"},
    {R"(secstohms(0))", "00:00:00"},
    {R"(secstohms(360000))", "100:00:00"},
    {R"(timetohour(810 / 1440))", "1"},
    {R"(timetohour(15 / 1440))", "12"},
    {R"(timetohour(0.5))", "12"},
    {R"(timetohour(36525 + 23 / 24))", "11"},
    // Icons: no file type of that extension, so no icon.
    {R"(GetIconIndirect("no-such-extension", ShellSmall))", "0"},
    {R"(GetIconFromType("", ShellLarge))", "0"},
    // Key combinations.
    {R"(macrorectostr(Null))", "", R"(macrorectostr(null))"},
    // Constants.
    {R"(Len(CRLF) & "," & Asc(SINGLE_QUOTE) & "," & Asc(BACKSPACE) & "," & Asc(TAB) & "," & )"
     R"(ShellSmall & "," & ShellLarge)",
     "2,39,8,9,0,1",
     R"(CRLF.length + "," + SINGLE_QUOTE.charCodeAt(0) + "," + BACKSPACE.charCodeAt(0) + "," + )"
     R"(TAB.charCodeAt(0) + "," + ShellSmall + "," + ShellLarge)"},
};

// Scripts in both languages; the body's expression is the result of Run.
class ToolboxScript : public ::testing::Test {
protected:
    // The routines are registered before a test body runs its first script. The destructor
    // withdraws them, so each test begins and ends with its own registration.
    ToolboxScript() {
        testing::EnsureApplication();
        RegisterCollectionToolbox();
    }
    ~ToolboxScript() override { UnregisterCollectionToolbox(); }

    // The body has to assign Run, as a VBScript function answers what was assigned to its name.
    std::string Vb(const std::string& body) {
        return platform::VarToStr(
            scripts.Run("VBScript", "Function Run()\n" + body + "\nEnd Function\n"));
    }
    // The body needs a return of its own, since JavaScript answers nothing without one.
    std::string Js(const std::string& body) {
        return platform::VarToStr(scripts.Run("JavaScript", "function Run() {\n" + body + "\n}\n"));
    }
    std::string VbValue(const std::string& expression) { return Vb("Run = " + expression); }
    std::string JsValue(const std::string& expression) { return Js("return " + expression + ";"); }

    // Errors pile up in scripts.errors, so this is called after a run or a group of runs and
    // empties the list. ADD_FAILURE doesn't leave the test, so the remaining rows are still tried.
    void ExpectNoErrors() {
        for (const auto& error : scripts.errors) ADD_FAILURE() << error.Description;
        scripts.errors.clear();
    }

    testing::ScriptLanguages scripts;
};

// The table joins texts with "+", which VBScript reads as joining too when both sides are texts.
TEST_F(ToolboxScript, EachCallGivesItsResultInBothLanguages) {
    for (const TCall& call : kCalls) {
        EXPECT_EQ(VbValue(call.expression), call.expected) << "VBScript: " << call.expression;
        // Looked at right after each run, so an error is reported next to the expression that
        // caused it.
        ExpectNoErrors();
        const char* js = call.javaScript != nullptr ? call.javaScript : call.expression;
        EXPECT_EQ(JsValue(js), call.expected) << "JavaScript: " << js;
        ExpectNoErrors();
    }
}

TEST_F(ToolboxScript, VarParametersComeBackToTheScript) {
    // GetToken skips the leading blanks, puts the name in lower case into t and the code of the
    // character that ended it into d (61 is "="), and answers the rest of the text. Neither t nor
    // d has a value before the call.
    EXPECT_EQ(Vb("p = GetToken(\"  Name=Value;x\", t, d)\nRun = t & \"|\" & d & \"|\" & p"),
              "name|61|Value;x");
    // JavaScript passes t and d by value, so the answer is the one thing to check here.
    EXPECT_EQ(Js("var t = '', d = 0; var p = GetToken('  Name=Value;x', t, d);\n"
                 "return p;"),
              "Value;x");
    // A token that runs to the end of the text has no closing character: d is 0 and the rest is
    // empty.
    EXPECT_EQ(Vb("p = GetToken(\"last\", t, d)\nRun = t & \"|\" & d & \"|\" & Len(p)"), "last|0|0");
    EXPECT_EQ(Vb("p = GetToken(\"A:b\", t, d)\nRun = t & \"|\" & Chr(d) & \"|\" & p"), "a|:|b");
    // FindRep changes s itself and answers whether it did. A replacement that contains the text
    // sought, as "aa" contains "a", is refused and s stays as it was, since replacing until
    // nothing is found would never end.
    EXPECT_EQ(Vb("s = \"aXa\"\nok = FindRep(s, \"a\", \"aa\")\nRun = ok & \"|\" & s"), "False|aXa");
    EXPECT_EQ(Vb("s = \"aXa\"\nok = FindRep(s, \"a\", \"b\")\nRun = ok & \"|\" & s"), "True|bXb");
    // Nothing found also answers False, so False means that s is unchanged, whatever the reason.
    EXPECT_EQ(Vb("s = \"abc\"\nok = FindRep(s, \"z\", \"y\")\nRun = ok & \"|\" & s"), "False|abc");
    ExpectNoErrors();
}

TEST_F(ToolboxScript, KeyCombinationRecordsAreMadeByTheirTypeName) {
    // 65 + 256 is 321. The text names the key by the low byte, 65 or "A", while the record keeps
    // the full number.
    EXPECT_EQ(Vb("Set k = tmacrorec\nk.alt = True\nk.ctrl = True\nk.key = 65 + 256\n"
                 "Run = macrorectostr(k) & \"|\" & k.key"),
              "ALT +  CTRL + A|321");
    EXPECT_EQ(Js("var k = tmacrorec(); k.shift = true; k.key = 122; return macrorectostr(k);"),
              " Shift + z");
    // A fresh record has no key and no modifier set, and gives the same empty text as Null does in
    // the table.
    EXPECT_EQ(Vb("Set k = tmacrorec\nRun = macrorectostr(k)"), "");
    ExpectNoErrors();
}

// The scrambled bytes go to the script and back as they are, NUL and bytes that are no UTF-8
// included; each routine undoes its counterpart for every text, the empty one too.
TEST_F(ToolboxScript, ScramblingRoundTripsThroughScripts) {
    // Looks for a three-letter text whose scrambled form holds both a NUL and one of the listed
    // high bytes. It is searched for and not written down, so the test doesn't depend on the
    // details of the scrambling.
    std::string awkward;
    for (char a = 'a'; a <= 'z' && awkward.empty(); ++a) {
        for (char b = 'a'; b <= 'z' && awkward.empty(); ++b) {
            for (char c = 'a'; c <= 'z'; ++c) {
                const std::string text{a, b, c};
                const std::string scrambled = toolbox::StrEncrypt(text);
                // NUL is looked for on its own, as it would end the C string that lists the high
                // bytes below.
                const bool hasNul = scrambled.find('\0') != std::string::npos;
                const bool hasHighByte =
                    scrambled.find_first_of("\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0\xFE\xFF") !=
                    std::string::npos;
                if (hasNul && hasHighByte) {
                    awkward = text;
                    // Leaves the innermost loop only; the two outer ones stop because awkward is
                    // no longer empty.
                    break;
                }
            }
        }
    }
    // With no such text the loop below would run on an empty one and say nothing about awkward
    // bytes.
    ASSERT_FALSE(awkward.empty());
    const std::string texts[] = {"", "Koralind", awkward, "Grüße"};
    for (const std::string& text : texts) {
        // The text is placed in the script unescaped, so none of the texts may contain a quote, a
        // backslash or a line break.
        const std::string literal = "\"" + text + "\"";
        EXPECT_EQ(VbValue("StrDecrypt(StrEncrypt(" + literal + "))"), text);
        EXPECT_EQ(JsValue("StrDecrypt(StrEncrypt(" + literal + "))"), text);
        // The round trip alone would not show a change that both routines make and undo, so the
        // bytes seen by the script are also compared with those of the direct C++ call. Comparing
        // std::string values counts NULs too.
        EXPECT_EQ(VbValue("StrEncrypt(" + literal + ")"), toolbox::StrEncrypt(text));
        EXPECT_EQ(JsValue("StrEncrypt(" + literal + ")"), toolbox::StrEncrypt(text));
        // VBScript runs with a pass text and JavaScript with an empty one, so both cases go
        // through a script.
        EXPECT_EQ(VbValue("StrDecryptpw(StrEncryptpw(" + literal + ", \"pass\"), \"pass\")"), text);
        EXPECT_EQ(JsValue("StrDecryptpw(StrEncryptpw(" + literal + ", \"\"), \"\")"), text);
    }
    ExpectNoErrors();
}

TEST_F(ToolboxScript, ThePassTextChangesTheScrambledBytes) {
    const std::string text = "collector's secret";
    const std::string one = toolbox::StrEncryptpw(text, "one");
    // Scrambling keeps the length, so the results differ in their bytes and not in their size.
    EXPECT_EQ(one.size(), text.size());
    EXPECT_NE(one, toolbox::StrEncryptpw(text, "two"));
    EXPECT_NE(one, text);
    // Unscrambling with another pass text reports nothing; it simply gives a different text.
    EXPECT_NE(toolbox::StrDecryptpw(one, "two"), text);
    // An empty pass text gives the same bytes as the routine without one.
    EXPECT_EQ(toolbox::StrEncryptpw(text, ""), toolbox::StrEncrypt(text));
    EXPECT_NE(toolbox::StrEncrypt(text), text);
}

TEST_F(ToolboxScript, NewClassIdsAreRegistryFormGuids) {
    // VBScript calls a function without arguments by its bare name; JavaScript needs the
    // parentheses.
    const std::string first = VbValue("CreateUniqueClassID");
    const std::string second = JsValue("CreateUniqueClassID()");
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38. This is an ASSERT because front and
    // back must not be called on an empty text.
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first.front(), '{');
    EXPECT_EQ(first.back(), '}');
    // The 36 characters between the braces; lower-case digits would fail.
    for (char c : first.substr(1, 36)) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << first;
    }
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace koralind::collection
