// Report templates turned into pages: the translation into block routines, the page copied around
// the blocks, AddToContent, the failure cases, and one report written in DelphiScript, VBScript
// and JavaScript giving the same page.

#include "script/page_producer/script_page_producer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/component.h"
#include "platform/memory_stream.h"
#include "script/delphi/delphi_runner.h"
#include "script/host/ax_script_runner.h"
#include "script/javascript/javascript_engine.h"
#include "script/vbscript/vbs_active_script.h"
#include "tests/script/page_producer/report_panel.h"
#include "tests/script/scripter/error_recorder.h"

namespace koralind::script {
namespace {

using testing::TReportPanel;

// The lambda initialises a function-local static, so the registrations run once per process
// however many tests call this. After it, a producer can be given any of the three languages, and
// TReportPanel's class info is in the class list.
void RegisterOnce() {
    static const bool registered = [] {
        delphi::RegisterDelphiScriptRunner();
        RegisterAxScriptRunners();
        vbscript::RegisterVbScriptEngine();
        javascript::RegisterJavaScriptEngine();
        RegisterScriptPageProducer();
        RegisterClassList({&TReportPanel::StaticClassInfo()});
        return true;
    }();
    (void)registered;
}

class PageProducerTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with its own panel, producer and empty error
    // list. The name given to the panel here is the one that shows up in the owner's item name.
    void SetUp() override {
        RegisterOnce();
        panel.SetName("Panel1");
        producer = new TQXScriptPageProducer(&panel);
        producer->SetLanguage("DelphiScript");
        script::testing::RecordErrors(producer->Scripter(), errors);
    }

    // Calls within one test share the producer and the error list. Errors pile up over the calls,
    // so one check at the end of a test covers all its pages.
    std::string Page(const std::string& text) { return producer->ContentFromString(text); }

    TReportPanel panel{nullptr};
    TQXScriptPageProducer* producer = nullptr;  // owned by the panel
    std::vector<std::string> errors;
};

TEST_F(PageProducerTest, TheNamedItemsCarryTheOwnersAndTheProducersNames) {
    EXPECT_EQ(producer->OwnerItemName(), "qxppownerPanel1");
    EXPECT_EQ(producer->ProducerItemName(), "qxpp");
    // An owner is required: constructing a producer without one throws.
    EXPECT_THROW(TQXScriptPageProducer(nullptr), std::exception);
}

// Text with no page start comes back whole, with its lines ended by CR LF. "< HTML>" and "<HTML
// x>" do not count as a page start.
TEST_F(PageProducerTest, TemplatesWithoutAPage) {
    EXPECT_EQ(Page(""), "");
    // LF, CR LF and a lone CR each end a line, and the CR at the very end adds no empty line after
    // "here".
    EXPECT_EQ(Page("plain\ntext\r\nhere\r"), "plain\r\ntext\r\nhere\r\n");
    // A "<HTML>" in a string or comment of the header is not the page start.
    EXPECT_EQ(Page("const s = '<HTML>'; { <html> }\n< HTML> <HTML x>"),
              "const s = '<HTML>'; { <html> }\r\n< HTML> <HTML x>\r\n");
    // No "</HTML>": an empty page, and no block runs.
    EXPECT_EQ(Page("<HTML><% AddToContent('ran'); %>"), "");
    // The streamed message is evaluated only when the check fails, that is, when the list has an
    // element, so front() is never called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PageProducerTest, TheTemplateComesFromHTMLDocOrHTMLFile) {
    // Each list item is one template line, which is why the page has CR LF between the items.
    producer->SetHTMLDoc({"<HTML>", "<%= 6 * 7 %>", "</HTML>"});
    EXPECT_EQ(producer->Content(), "<HTML>\r\n42\r\n</HTML>\r\n");

    const std::string file = ::testing::TempDir() + "koralind-page-producer-template.html";
    {
        // The inner scope closes the stream, so the text is on disk before the producer reads the
        // file.
        std::ofstream out(file, std::ios::binary);
        out << "<HTML><%= Caption %></HTML>";
    }
    // Naming a file empties the template lines set earlier, so the next Content() takes its text
    // from the file.
    producer->SetHTMLFile(file);
    EXPECT_TRUE(producer->HTMLDoc().empty());
    EXPECT_EQ(producer->Content(), "<HTML>Stamps</HTML>\r\n");
    std::remove(file.c_str());
    // Content() throws once the file is gone, although the call before succeeded: the file is read
    // again for each page.
    EXPECT_THROW(producer->Content(), std::exception);

    platform::TMemoryStream stream;
    // 14 is the length of the text without its terminating zero: 6 for "<HTML>", 1 for "s", 7 for
    // "</HTML>".
    stream.WriteBuffer("<HTML>s</HTML>", 14);
    // Writing leaves the position behind the last byte, so it goes back to the start before the
    // producer reads.
    stream.SetPosition(0);
    EXPECT_EQ(producer->ContentFromStream(stream), "<HTML>s</HTML>\r\n");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PageProducerTest, AnExpressionBlockOnOneLine) {
    EXPECT_EQ(Page("<HTML>x<%= 1 + 1 %>y</HTML>z"), "<HTML>x2y</HTML>\r\n");
    // Entry 0 of the script is the header, empty here because nothing precedes "<HTML>"; each
    // block adds one entry after it. The expression keeps its own spaces, hence the two spaces
    // after ":=".
    EXPECT_EQ(producer->Scripter().Script(),
              (std::vector<std::string>{
                  "", "function qxf1: Variant;\r\nbegin\r\n  result :=  1 + 1 \r\nend;\r\n"}));
    // The page tags match in any case and are copied as spelled, and "<%=" needs no spaces around
    // its expression.
    EXPECT_EQ(Page("<hTmL>a<%=2%></HtMl>"), "<hTmL>a2</HtMl>\r\n");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PageProducerTest, BlocksAreNumberedPerKindInTemplateOrder) {
    // A block whose first character after optional spaces is "=" becomes a function qxf, any other
    // a procedure qxp. Each kind has its own counter, so the third block is qxp2, not qxp3.
    Page("<HTML><% AddToContent('a'); %><%  = 'b' %><% AddToContent('c'); %></HTML>");
    const std::vector<std::string>& script = producer->Scripter().Script();
    // Header plus three blocks. ASSERT stops the test here on a mismatch, before the indexing
    // below could run past the end.
    ASSERT_EQ(script.size(), 4u);
    EXPECT_TRUE(script[1].starts_with("procedure qxp1;"));
    EXPECT_TRUE(script[2].starts_with("function qxf1: Variant;"));
    EXPECT_TRUE(script[3].starts_with("procedure qxp2;"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// One trailing line break of a value is dropped: 'b'#13#10'c'#10 followed by "d" gives "b", then
// "cd". AddToContent starts a new line if the current one has text, and template text after the
// block continues on the line it added. In the two unclosed cases, a "%>" hidden by "{" keeps the
// text before the block, while no "%>" at all gives an empty page.
TEST_F(PageProducerTest, ThePageAroundTheBlocks) {
    struct Case {
        const char* name;
        const char* templateText;
        const char* page;
    } const cases[] = {
        {"text continues after a block", "<HTML>\n<p><%= 'x' %></p>\n</HTML>",
         "<HTML>\r\n<p>x</p>\r\n</HTML>\r\n"},
        {"a block alone on its line", "<HTML>\n<%= 'x' %>\n</HTML>", "<HTML>\r\nx\r\n</HTML>\r\n"},
        {"an empty value", "function Nothing: Variant; begin end;\n<HTML>[<%= Nothing %>]</HTML>",
         "<HTML>[]</HTML>\r\n"},
        {"line breaks in a value", "<HTML>a<%= 'b'#13#10'c'#10 %>d</HTML>",
         "<HTML>ab\r\ncd</HTML>\r\n"},
        {"line ends of every kind in a value", "<HTML>x<%= 'a'#13'b'#10#10'c'#13 %>y</HTML>",
         "<HTML>xa\r\nb\r\n\r\ncy</HTML>\r\n"},
        {"%> in a string or comment", "<HTML><%= '%>' + { %> } 'x' // %>\n %></HTML>",
         "<HTML>%>x</HTML>\r\n"},
        {"a block across lines", "<HTML><%\nAddToContent('m');\n%>e</HTML>",
         "<HTML>\r\nme</HTML>\r\n"},
        {"AddToContent after text on the line",
         "<HTML>\n<b>before<% AddToContent('abc'); %>after</b>\n</HTML>",
         "<HTML>\r\n<b>before\r\nabcafter</b>\r\n</HTML>\r\n"},
        {"an unclosed block ends the page", "<HTML>kept<% { %> </HTML>", "<HTML>kept\r\n"},
        {"a page end inside an unclosed block is no page end",
         "<HTML>kept<% AddToContent('no') </HTML>", ""},
        {"nothing after the page end", "<HTML>in</HTML> out <%= 'late' %> tail",
         "<HTML>in</HTML>\r\n"},
        {"the header stays off the page",
         "var n;\nfunction Two: Integer; begin Result := 2; end;"
         "\n<HTML><%= Two + 1 %></HTML>",
         "<HTML>3</HTML>\r\n"},
    };
    for (const Case& c : cases) {
        // All cases run through the same producer, so they also show that a header or block of one
        // template does not leak into the next page.
        EXPECT_EQ(Page(c.templateText), c.page) << c.name;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PageProducerTest, LanguageNamesIgnoreCaseAndUnknownLanguagesHaveNoBlocks) {
    producer->SetLanguage("delphiscript");
    EXPECT_EQ(Page("<HTML><%= 'd' %></HTML>"), "<HTML>d</HTML>\r\n");
    EXPECT_TRUE(producer->Scripter().Script()[1].starts_with("function qxf1: Variant;"));
    // Setting an unknown language succeeds; the failure comes only when a template with a block is
    // turned into a page. It is both thrown and recorded, with -1:-1 in place of a line and
    // column.
    producer->SetLanguage("Logo");
    EXPECT_THROW(Page("<HTML><%= 1 %></HTML>"), std::exception);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Script blocks cannot be used in Logo templates -1:-1");
}

TEST_F(PageProducerTest, AScriptErrorInABlockIsReportedWithItsPosition) {
    const std::string page =
        Page("var n;\n<HTML>a<%\n  n := 1;\n  AddToContent(Nowhere);\n%>b</HTML>");
    ASSERT_EQ(errors.size(), 1u);
    // Line 7 of the script: the header's two lines, then "procedure qxp1;", "begin" and the
    // block's own lines from the one "<%" ends.
    EXPECT_TRUE(errors[0].starts_with("Undeclared identifier: Nowhere 7:")) << errors[0];
    // Unlike the unknown language, an error inside a block does not throw: the block adds nothing,
    // and the text on both sides of it is still joined into the page.
    EXPECT_EQ(page, "<HTML>ab</HTML>\r\n");
}

TEST_F(PageProducerTest, ADelphiScriptHeaderWithAMainBodyIsAnError) {
    EXPECT_THROW(Page("begin\nend.\n<HTML><%= 1 %></HTML>"), std::exception);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("must not have a main body"), std::string::npos) << errors[0];
}

// One report in each language: blocks at the start and the end of the page, a routine of the
// header, the owner's members, AddToContent in a loop, and quotes inside quotes.
struct LanguageReport {
    const char* language;
    const char* templateText;
};

// Caption is used without a qualifier and resolves to the owner's property. The DelphiScript loop
// variable is declared in the header, because a block's text lands after the "begin" of its
// procedure, where no var section fits. VBScript and JavaScript build the apostrophe from
// character code 39, while DelphiScript doubles it.
const LanguageReport kReports[] = {
    {"DelphiScript",
     "var i;\n"
     "function Twice(x): Integer;\n"
     "begin\n"
     "  Result := x * 2;\n"
     "end;\n"
     "<HTML><%= Twice(21) %><h1><%= Caption %></h1>\n"
     "<ul><% for i := 1 to 2 do AddToContent('<li>' + Caption + '</li>'); %></ul>\n"
     "<p><%= 'say \"hi\"' %> <%= 'it''s' %></p><%= Twice(2) %></HTML>"},
    {"VBScript",
     "Function Twice(x)\n"
     "  Twice = x * 2\n"
     "End Function\n"
     "<HTML><%= Twice(21) %><h1><%= Caption %></h1>\n"
     "<ul><% For i = 1 To 2 : AddToContent \"<li>\" & Caption & \"</li>\" : Next %></ul>\n"
     "<p><%= \"say \"\"hi\"\"\" %> <%= \"it\" & Chr(39) & \"s\" %></p><%= Twice(2) %>"
     "</HTML>"},
    {"JavaScript",
     "function Twice(x) {\n"
     "  return x * 2;\n"
     "}\n"
     "<HTML><%= Twice(21) %><h1><%= Caption %></h1>\n"
     "<ul><% for (var i = 1; i <= 2; i++) AddToContent(\"<li>\" + Caption + \"</li>\") %></ul>\n"
     "<p><%= \"say \\\"hi\\\"\" %> <%= \"it\" + String.fromCharCode(39) + \"s\" %></p>"
     "<%= Twice(2) %></HTML>"},
};

// The first AddToContent breaks the line after "<ul>", the second breaks it after the first item,
// and "</ul>" then follows the second item directly. Twice(21) and Twice(2) give the 42 and the 4
// at the two edges of the page.
TEST_F(PageProducerTest, OneReportInThreeLanguagesGivesOnePage) {
    const std::string expected =
        "<HTML>42<h1>Stamps</h1>\r\n"
        "<ul>\r\n<li>Stamps</li>\r\n<li>Stamps</li></ul>\r\n"
        "<p>say \"hi\" it's</p>4</HTML>\r\n";
    for (const LanguageReport& report : kReports) {
        TQXScriptPageProducer own(&panel);
        own.SetLanguage(report.language);
        // The recorder was attached only to the fixture's producer, so its handler is copied;
        // errors of this producer then reach the same list.
        own.Scripter().OnError = producer->Scripter().OnError;
        EXPECT_EQ(own.ContentFromString(report.templateText), expected) << report.language;
        EXPECT_TRUE(errors.empty()) << report.language << ": " << errors.front();
        // EXPECT does not stop the loop, so the list is emptied to keep one language's errors from
        // being blamed on the next.
        errors.clear();
    }
}

}  // namespace
}  // namespace koralind::script
