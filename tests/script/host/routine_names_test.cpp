/*
 * Feeds source lines to the code designer of each language and compares the routine names it
 * finds, in order. The lines mix real declarations with look-alikes in comments and strings, which
 * must not be listed.
 */
#include "script/host/routine_names.h"

#include <gtest/gtest.h>

#include <memory>

namespace koralind::script {
namespace {

using Names = std::vector<std::string>;

TEST(RoutineNamesTest, EachLanguageListsItsRoutinesInSourceOrder) {
    struct Case {
        std::string language;
        std::unique_ptr<tokenizer::TStringsCodeDesigner> designer;
        std::vector<std::string> lines;
        Names expected;
    };
    // VBScript takes keywords in any case, keeps the repeated Add and leaves out the Private Sub.
    // JavaScript and Perl pass over a capitalised keyword, while Python accepts DEF. A JavaScript
    // function that follows the end of a comment on the same line still counts.
    Case cases[] = {
        {"VBScript",
         std::make_unique<tokenizer::TVbsCodeDesigner>(),
         {"' Sub Commented()", "Function Add(a, b)", "  Add = a + b", "End Function",
          "  sub  Click", "x = \"Sub NotOne\"", "End Sub", "Private Sub Hidden()", "Sub Add()"},
         {"Add", "Click", "Add"}},
        {"JavaScript",
         std::make_unique<tokenizer::TJsCodeDesigner>(),
         {"// function commented() {}", "function add(a, b) { return a + b; }",
          "var s = 'function inString()';", "Function Capital() {}", "/* function",
          "   hidden() */ function last() {}"},
         {"add", "last"}},
        {"Perl",
         std::make_unique<tokenizer::TPerlCodeDesigner>(),
         {"# sub commented {", "sub add { return $_[0] + $_[1]; }", "Sub Capital {}", "sub two {}"},
         {"add", "two"}},
        {"Python",
         std::make_unique<tokenizer::TPythonCodeDesigner>(),
         {"# def commented():", "def add(a, b):", "    return a + b",
          "DEF loud():", "s = 'def inString()'"},
         {"add", "loud"}},
        {"DelphiScript",
         std::make_unique<tokenizer::TDelphiCodeDesigner>(),
         {"{ procedure Commented; }", "procedure TForm1.Button1Click(Sender: TObject);",
          "begin end;", "function Add(a, b: Integer): Integer;", "begin Result := a + b; end;",
          "procedure TOther.Click;", "begin end;"},
         {"Button1Click", "Add", "TOther"}},
    };
    for (Case& c : cases) {
        // The module name decides the DelphiScript names: TForm1.Button1Click gives Button1Click,
        // while TOther.Click belongs to another class and gives TOther.
        EXPECT_EQ(ListDeclaredRoutines(*c.designer, c.lines, "TForm1"), c.expected) << c.language;
    }
}

// An empty module name matches no class, so even the TForm1 method is listed as TForm1.
TEST(RoutineNamesTest, WithoutAModuleAMethodIsListedByItsClass) {
    tokenizer::TDelphiCodeDesigner designer;
    std::vector<std::string> lines = {"procedure TForm1.Button1Click;", "begin end;"};
    EXPECT_EQ(ListDeclaredRoutines(designer, lines, ""), Names{"TForm1"});
}

// The designer is used twice, so nothing left from the first pass may add, drop or repeat names in
// the second.
TEST(RoutineNamesTest, ListingTwiceGivesTheSameNames) {
    tokenizer::TJsCodeDesigner designer;
    std::vector<std::string> lines = {"function a() {}", "function b() {}"};
    EXPECT_EQ(ListDeclaredRoutines(designer, lines, ""), (Names{"a", "b"}));
    EXPECT_EQ(ListDeclaredRoutines(designer, lines, ""), (Names{"a", "b"}));
}

}  // namespace
}  // namespace koralind::script
