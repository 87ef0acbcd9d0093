/*
 * Produces a page in two passes over the same template lines. The first pass turns the closed
 * blocks into numbered routines, appends them to the header text and gives the result to the
 * scripter. The second copies the page text and calls those routines by name where their blocks
 * stood. Only the block counts tie the passes together, so both must start at the same position
 * and number blocks in the same way. A Production holds the state of one run, and the producer's
 * page_ points into it so that a running block can write through AddToContent.
 */
#include "script/page_producer/script_page_producer.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/class_info_builder.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/tokenizer/char_sets.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/parser_constants.h"

namespace koralind::script {

using platform::Variant;
using tokenizer::TCustomQXParser;

namespace {

// ---- Wrappers ----------------------------------------------------------------------------------

std::string Number(std::int32_t n) {
    return std::to_string(n);
}

// The code ends with a line break, so "end;" starts a line of its own. Block 1 with the code "
// Name " gives "function qxf1: Variant;", "begin", "  result :=  Name " and "end;". No semicolon
// is added, since Pascal needs none before "end".
std::string DelphiFunction(std::int32_t n, std::string_view code) {
    return "function qxf" + Number(n) + ": Variant;\r\nbegin\r\n  result := " + std::string(code) +
           "end;\r\n";
}
std::string DelphiProcedure(std::int32_t n, std::string_view code) {
    return "procedure qxp" + Number(n) + ";\r\nbegin\r\n" + std::string(code) + "end;\r\n";
}
// VBScript returns a value by assignment to the function's own name, so the number appears twice.
// "End Function" has to start a new line; the line break that ends the code provides it.
std::string VbFunction(std::int32_t n, std::string_view code) {
    return "function qxf" + Number(n) + "\r\n  qxf" + Number(n) + " = " + std::string(code) +
           "End Function";
}
std::string VbProcedure(std::int32_t n, std::string_view code) {
    return "sub qxp" + Number(n) + "\r\n" + std::string(code) + "End Sub";
}
// The closing ";" falls on the line after the code, so a line comment at the end of a block cannot
// swallow it.
std::string JsFunction(std::int32_t n, std::string_view code) {
    return "function qxf" + Number(n) + "()\r\n{\r\n  return " + std::string(code) + ";\r\n}";
}
std::string JsProcedure(std::int32_t n, std::string_view code) {
    return "function qxp" + Number(n) + "()\r\n{\r\n" + std::string(code) + ";\r\n}";
}
std::string PerlFunction(std::int32_t n, std::string_view code) {
    return "sub qxf" + Number(n) + "{\r\n  return " + std::string(code) + ";}";
}
std::string PerlProcedure(std::int32_t n, std::string_view code) {
    return "sub qxp" + Number(n) + "{\r\n" + std::string(code) + ";}";
}

struct NamedWrappers {
    const char* language;
    TPageBlockWrappers wrappers;
};

// Within each pair the function wrapper comes first. Both have the same type, so a swapped pair
// would still compile.
const NamedWrappers kWrappers[] = {
    {"DelphiScript", {&DelphiFunction, &DelphiProcedure}},
    {"VBScript", {&VbFunction, &VbProcedure}},
    {"JavaScript", {&JsFunction, &JsProcedure}},
    {"PerlScript", {&PerlFunction, &PerlProcedure}},
};

// ---- Lines and positions -----------------------------------------------------------------------

// CR, LF and CR LF each end a line; a last line without an end counts.
std::vector<std::string> SplitTemplateLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is emptied before the next line
            // is gathered.
            line.clear();
            // Steps over the LF of a CR LF, so the pair ends one line: "a", CR LF, CR LF, "b"
            // gives the three lines "a", "" and "b".
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else {
            line += c;
        }
    }
    // A text that ends with a line break gets no extra empty line: "a" followed by CR LF is one
    // line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Appends text to page as the lines SplitTemplateLines makes of it, each ending CR LF, in one
// pass over the text: a block's value may be a memo of megabytes.
void AppendAsLines(std::string& page, std::string_view text) {
    // The 2 is for the CR LF that a last line without an end receives. Lone CRs or LFs each grow
    // by one more byte, and the string then grows as needed.
    page.reserve(page.size() + text.size() + 2);
    // Each kind of line end is looked for with memchr, the next of each kept until passed.
    std::size_t nextCr = text.find('\r');
    std::size_t nextLf = text.find('\n');
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A search that found nothing leaves npos, which is never below pos, so a kind of line end
        // that has run out is not searched for again.
        if (nextCr < pos) nextCr = text.find('\r', pos);
        if (nextLf < pos) nextLf = text.find('\n', pos);
        const std::size_t end = std::min(nextCr, nextLf);
        if (end == std::string_view::npos) {
            page.append(text, pos);
            page += "\r\n";
            return;
        }
        page.append(text, pos, end - pos);
        page += "\r\n";
        // The compare stops at the end of the text, so a CR that is the last character counts as a
        // lone line end and pos moves by one.
        pos = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    }
}

// The last line gets a CR LF too, even when the text was cut in the middle of a line. AppendInline
// takes it off again when the next piece is joined on.
std::string TextForm(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Zero-based line and column in the template's lines. The column may equal the line's length, as
// it does just after a "%>" that ends its line.
struct Position {
    std::int32_t line = 0;
    std::int32_t column = 0;
};

bool Before(Position a, Position b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The lines from p up to (not including) q.
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, Position p,
                                      Position q) {
    // Both ends are cut to the line's length, so a column past the end gives a shorter or empty
    // piece instead of an exception from substr.
    auto part = [&](std::int32_t line, std::int32_t from, std::int32_t to) {
        const std::string& text = lines[static_cast<std::size_t>(line)];
        const auto start = std::min<std::size_t>(static_cast<std::size_t>(from), text.size());
        const auto end = std::min<std::size_t>(static_cast<std::size_t>(to), text.size());
        return end > start ? text.substr(start, end - start) : std::string();
    };
    std::vector<std::string> result;
    if (p.line == q.line) {
        result.push_back(part(p.line, p.column, q.column));
        return result;
    }
    result.push_back(part(p.line, p.column, INT32_MAX));
    for (std::int32_t line = p.line + 1; line < q.line; ++line)
        result.push_back(lines[static_cast<std::size_t>(line)]);
    // With q at column 0 this adds an empty last line. It keeps the line break before q, so a
    // block at the start of a line has its value written on a new line.
    result.push_back(part(q.line, 0, q.column));
    return result;
}

// ---- Blocks
// --------------------------------------------------------------------------------------

struct Block {
    bool expression = false;
    Position open;       // the "<" of "<%"
    Position codeStart;  // after "<%" or "<%="
    Position close;      // the "%" of "%>"
};

// The two tokenizers over the template's lines.
class TemplateScanner {
public:
    // The tokenizers are given the address of the scanner's own copy of the lines, so a copied
    // scanner's tokenizers must not be left pointing at the first one's lines.
    explicit TemplateScanner(const std::vector<std::string>& lines) : lines_(lines) {
        pascal_.SetStrings(&lines_);
        // Lets "%" be read as a single character in the tag state, which the HTML tokenizer can
        // meet after the "<" of a block, as when FindPageEnd walks across the blocks.
        html_.SetStateCharHandler({tokenizer::psHtmlTag}, tokenizer::CharSet("%"),
                                  &TCustomQXParser::ParseSingleChar);
        html_.SetStrings(&lines_);
    }

    // The "<" of the first "<HTML>" the Pascal tokenizer meets (not one inside a string or a
    // comment).
    std::optional<Position> FindPageStart() {
        MoveTo(pascal_, {0, 0}, tokenizer::psNormal);
        while (pascal_.NextValidToken() != tokenizer::tokEOF) {
            if (pascal_.IsTokenChar('<') && NextCharsAre(pascal_, "HTML>"))
                return TokenPosition(pascal_);
        }
        return std::nullopt;
    }

    // Just after the "/HTML>" of the first "</HTML>" after from.
    std::optional<Position> FindPageEnd(Position from) {
        MoveTo(html_, from, tokenizer::psNormal);
        while (html_.NextValidToken() != tokenizer::tokEOF) {
            if (html_.TokenString() == "<" && NextCharsAre(html_, "/HTML>")) {
                // The tokenizer stands just after the "<", and 6 is the length of "/HTML>".
                return Position{html_.LinePos(), html_.CharPos() + 6};
            }
        }
        return std::nullopt;
    }

    // Calls onBlock for every closed block after from, in order; answers the "<" of an unclosed
    // block, which ends the scan.
    template <typename F>
    std::optional<Position> ForEachBlock(Position from, F onBlock) {
        MoveTo(html_, from, tokenizer::psNormal);
        while (html_.NextValidToken() != tokenizer::tokEOF) {
            if (html_.TokenString() != "<" || !NextCharsAre(html_, "%")) continue;
            Block block;
            block.open = TokenPosition(html_);
            // Skips the "%" and gives the code to the Pascal tokenizer. In "<HTML>Hi <%= Name %>!"
            // the "<" is at column 9, so reading resumes at column 11, on the "=".
            MoveTo(pascal_, {html_.LinePos(), html_.CharPos() + 1}, tokenizer::psNormal);
            block.codeStart = CharPosition(pascal_);
            std::string next;
            pascal_.PeekValidTokenStr(next);
            // An expression's code starts after the "=". In the example above codeStart is column
            // 12 and close is column 18, which makes the code " Name ".
            if (next == "=") {
                pascal_.NextValidToken();
                block.expression = true;
                block.codeStart = CharPosition(pascal_);
            }
            bool closed = false;
            while (pascal_.NextValidToken() != tokenizer::tokEOF) {
                // Only a "%" that the tokenizer gives as a token can close the block, so one
                // within a string literal does not.
                if (pascal_.IsTokenChar('%') && NextCharsAre(pascal_, ">")) {
                    closed = true;
                    break;
                }
            }
            // onBlock is not called for an unclosed block, so it gets no number in either pass.
            if (!closed) return block.open;
            block.close = TokenPosition(pascal_);
            onBlock(block);
            // Back at the ">", still in the tag state: the tokenizer reads it and leaves the tag.
            MoveTo(html_, CharPosition(pascal_), tokenizer::psHtmlTag);
        }
        return std::nullopt;
    }

private:
    static Position TokenPosition(const tokenizer::TStringsParser& parser) {
        return {parser.LinePos(), parser.TokenCharPos()};
    }
    static Position CharPosition(const tokenizer::TStringsParser& parser) {
        return {parser.LinePos(), parser.CharPos()};
    }
    // The state is passed along with the position because the position alone does not tell whether
    // the tokenizer is inside a tag.
    void MoveTo(tokenizer::TStringsParser& parser, Position at, int state) {
        parser.SetLinePos(at.line);
        parser.SetCharPos(at.column);
        parser.SetParserState(state);
    }
    bool NextCharsAre(const tokenizer::TStringsParser& parser, std::string_view expected) const {
        const std::string& line = lines_[static_cast<std::size_t>(parser.LinePos())];
        const auto at = static_cast<std::size_t>(parser.CharPos());
        // substr throws when it starts past the end of the line. Starting exactly at the end gives
        // an empty piece, which does not match. The comparison ignores case, so "<html>" starts a
        // page as well.
        if (at > line.size()) return false;
        return platform::SameText(std::string_view(line).substr(at, expected.size()), expected);
    }

    // Declared before the tokenizers, so it is built before them and destroyed after them.
    std::vector<std::string> lines_;
    tokenizer::TDelphiParser pascal_;
    tokenizer::THTMLParser html_;
};

std::string CodeText(const std::vector<std::string>& lines, const Block& block) {
    return TextForm(LinesBetween(lines, block.codeStart, block.close));
}

std::string RoutineName(const Block& block, std::int32_t number) {
    return (block.expression ? "qxf" : "qxp") + std::to_string(number);
}

}  // namespace

// One run of the template: the page (kept in its text form, each line ending CR LF) and the
// block counters. Reachable through the producer while it lives, so AddToContent can write.
class TQXScriptPageProducer::Production {
public:
    explicit Production(TQXScriptPageProducer& producer) : producer_(producer) {
        producer_.page_ = &page_;
    }
    // Also runs when a script error leaves Run as an exception, so the producer does not keep a
    // pointer to a page that is gone.
    ~Production() { producer_.page_ = nullptr; }
    Production(const Production&) = delete;
    Production& operator=(const Production&) = delete;

    std::string Run(std::string_view text);

private:
    void Translate(TemplateScanner& scanner, Position pageStart);
    bool CheckRoutines();
    void AppendInline(std::string_view text);
    Variant CallBlock(const Block& block);

    TQXScriptPageProducer& producer_;
    std::vector<std::string> lines_;
    // Either empty or ending with CR LF; AppendInline relies on this when it cuts two characters
    // off the end.
    std::string page_;
    // The names of the routines Translate generated, in block order, for CheckRoutines to look up.
    std::vector<std::string> routines_;
    std::int32_t functions_ = 0;
    std::int32_t procedures_ = 0;
    // False after a failed compilation: the blocks are still walked and counted, but none is
    // called.
    bool runBlocks_ = true;
};

std::string TQXScriptPageProducer::Production::Run(std::string_view text) {
    lines_ = SplitTemplateLines(text);
    if (lines_.empty()) return {};
    TemplateScanner scanner(lines_);
    const std::optional<Position> pageStart = scanner.FindPageStart();
    if (!pageStart) return TextForm(lines_);
    // 6 is the length of "<HTML>". Both block passes start here.
    const Position afterStart{pageStart->line, pageStart->column + 6};
    Translate(scanner, *pageStart);

    const std::optional<Position> pageEnd = scanner.FindPageEnd(afterStart);
    // Leaves before anything is compiled, so no block runs, although Translate has already given
    // the scripter its script.
    if (!pageEnd) return {};
    // Without generated routines the script is not compiled here, so a mistake in the header of a
    // template without blocks goes unnoticed.
    runBlocks_ = routines_.empty() || CheckRoutines();
    // Translate has counted the blocks up; the second pass must count from zero again to arrive at
    // the same routine names.
    functions_ = 0;
    procedures_ = 0;
    Position copyFrom = *pageStart;
    auto copyUpTo = [&](Position to) {
        if (Before(*pageEnd, to)) to = *pageEnd;
        // After "</HTML>" the end is cut back to before copyFrom and nothing is copied. Equal
        // positions, as between two adjacent blocks, add an empty piece that leaves the page as it
        // was.
        if (!Before(to, copyFrom)) AppendInline(TextForm(LinesBetween(lines_, copyFrom, to)));
    };
    const std::optional<Position> unclosed =
        scanner.ForEachBlock(afterStart, [&](const Block& block) {
            // The text before the block goes onto the page before the block runs, so what the
            // block writes with AddToContent comes after it.
            copyUpTo(block.open);
            const Variant value = CallBlock(block);
            if (block.expression && Before(block.open, *pageEnd)) {
                if (platform::VarIsStr(value)) {
                    AppendInline(value.StringValue());
                } else {
                    AppendInline(platform::VarToStr(value));
                }
            }
            // Skips the two characters of "%>": with close at column 18 copying resumes at column
            // 20.
            copyFrom = {block.close.line, block.close.column + 2};
        });
    // An unclosed "<%" ends the page: the text before it is on the page.
    copyUpTo(unclosed ? *unclosed : *pageEnd);
    // page_ is a member, so a plain return would copy the whole page.
    return std::move(page_);
}

void TQXScriptPageProducer::Production::Translate(TemplateScanner& scanner, Position pageStart) {
    // The header comes first and includes any text before "<HTML>" on its line; the block routines
    // are added after it.
    std::vector<std::string> script = LinesBetween(lines_, {0, 0}, pageStart);
    const TPageBlockWrappers* wrappers = FindPageBlockWrappers(producer_.Language());
    bool missingWrappers = false;
    scanner.ForEachBlock({pageStart.line, pageStart.column + 6}, [&](const Block& block) {
        if (wrappers == nullptr) {
            // Only noted here and reported once after the scan, so a template without blocks is
            // accepted in a language that has no wrappers.
            missingWrappers = true;
            return;
        }
        const std::string code = CodeText(lines_, block);
        const std::int32_t number = block.expression ? ++functions_ : ++procedures_;
        script.push_back(block.expression ? wrappers->Function(number, code)
                                          : wrappers->Procedure(number, code));
        routines_.push_back(RoutineName(block, number));
    });
    if (missingWrappers) {
        producer_.scripter_->RaiseScriptError("Script blocks cannot be used in " +
                                              producer_.Language() + " templates");
    }
    TQXScripter& scripter = *producer_.scripter_;
    scripter.SetScript(std::move(script));
    // The runner of the previous page goes, so the new script compiles; a page produced from
    // inside a running block keeps it until the run ends (the scripter's own rule).
    if (scripter.RunDepth() == 0) scripter.Stop();
}

// Compiles the script; false when that failed and the scripter's error handling took the error
// (an error it leaves raises): the blocks then give nothing. Every block routine must be in the
// compiled script. A DelphiScript header with a main body ("begin ... end.") ends the script
// before them: that is reported instead of a page whose blocks all come out empty.
bool TQXScriptPageProducer::Production::CheckRoutines() {
    TQXScripter& scripter = *producer_.scripter_;
    if (!scripter.CompileScript() || scripter.ScriptRun() == nullptr) return false;
    for (const std::string& routine : routines_) {
        if (scripter.ScriptRun()->GetIDByName(routine) != DISPID_UNKNOWN) continue;
        scripter.RaiseScriptError("The block routine " + routine +
                                  " is missing from the report's script: a DelphiScript report "
                                  "header must not have a main body (begin ... end.)");
    }
    return true;
}

Variant TQXScriptPageProducer::Production::CallBlock(const Block& block) {
    // Counted even when the blocks do not run. The numbers follow Translate's: expressions and
    // statements are counted apart, so "<%= a %><% b %><%= c %>" calls qxf1, qxp1 and qxf2.
    const std::int32_t number = block.expression ? ++functions_ : ++procedures_;
    Variant result;
    if (!runBlocks_) return result;
    producer_.scripter_->CallNoParamsMethod(RoutineName(block, number), result);
    return result;
}

// Continues the page's last line: with "Hi " and CR LF on the page, "Bob" makes it "Hi Bob" and CR
// LF. Text after a statement block likewise joins the last line that AddToContent wrote.
void TQXScriptPageProducer::Production::AppendInline(std::string_view text) {
    if (!page_.empty()) page_.resize(page_.size() - 2);
    AppendAsLines(page_, text);
    // An empty text adds no line, so the line end cut off above is put back when the page no
    // longer ends with one.
    if (!page_.empty() && !page_.ends_with("\r\n")) page_ += "\r\n";
}

// ---- The producer
// --------------------------------------------------------------------------------

TQXScriptPageProducer::TQXScriptPageProducer(platform::TComponent* owner) : TComponent(owner) {
    if (owner == nullptr) throw EScriptError("A script page producer needs an owner");
    scripter_ = new TQXScripter(this);
    // Both names are fixed here; renaming the owner or the producer later does not change them. An
    // owner named "Form1" gives "qxppownerForm1".
    ownerItemName_ = "qxppowner" + owner->Name();
    producerItemName_ = "qxpp" + Name();
    scripter_->AddObjectToScript(owner, ownerItemName_, true);
    scripter_->AddObjectToScript(this, producerItemName_, true);
}

TQXScriptPageProducer::~TQXScriptPageProducer() {
    // Runs before the members and the base class are destroyed, so the scripter goes while the
    // producer's own fields still exist.
    delete scripter_;
}

const platform::TClassInfo& TQXScriptPageProducer::StaticClassInfo() {
    using P = TQXScriptPageProducer;
    // Built on the first call and kept for the life of the process, so the returned reference can
    // be stored.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<P>("TQXScriptPageProducer",
                                       &platform::TComponent::StaticClassInfo())
            .String("HTMLFile", &P::HTMLFile,
                    [](P& p, std::string file) { p.SetHTMLFile(std::move(file)); })
            .String("Language", &P::Language,
                    [](P& p, std::string language) { p.SetLanguage(std::move(language)); })
            .Boolean("UseExceptions", &P::UseExceptions, &P::SetUseExceptions)
            .Build();
    return info;
}

void TQXScriptPageProducer::SetHTMLDoc(std::vector<std::string> lines) {
    htmlDoc_ = std::move(lines);
    htmlFile_.clear();
}

void TQXScriptPageProducer::SetHTMLFile(std::string fileName) {
    htmlFile_ = std::move(fileName);
    // An empty name clears only the file and leaves HTMLDoc as it is, whereas SetHTMLDoc clears
    // the file name even for an empty list.
    if (!htmlFile_.empty()) htmlDoc_.clear();
}

void TQXScriptPageProducer::SetLanguage(std::string language) {
    // This comparison heeds case, unlike the wrapper lookup, so a name that differs only in case
    // still reaches the scripter.
    if (language == scripter_->Language()) return;
    scripter_->SetLanguage(std::move(language));
}

std::string TQXScriptPageProducer::Content() {
    if (htmlFile_.empty()) return ContentFromTemplate(TextForm(htmlDoc_));
    // Opened anew for each page, so changes to the file show in the next one. Binary mode leaves
    // the line ends to SplitTemplateLines.
    std::ifstream file(htmlFile_, std::ios::binary);
    if (!file) throw EScriptError("Cannot open file \"" + htmlFile_ + "\"");
    std::ostringstream text;
    text << file.rdbuf();
    return ContentFromTemplate(text.str());
}

std::string TQXScriptPageProducer::ContentFromString(std::string_view text) {
    return ContentFromTemplate(text);
}

std::string TQXScriptPageProducer::ContentFromStream(platform::TStream& stream) {
    std::string text;
    char buffer[4096];
    for (std::size_t read = stream.Read(buffer, sizeof buffer); read > 0;
         read = stream.Read(buffer, sizeof buffer)) {
        // Only the bytes just read are added, so short reads do no harm; a read of 0 ends the
        // loop.
        text.append(buffer, read);
    }
    return ContentFromTemplate(text);
}

std::string TQXScriptPageProducer::ContentFromTemplate(std::string_view text) {
    Production production(*this);
    return production.Run(text);
}

void TQXScriptPageProducer::AddToContent(std::string_view text) {
    if (page_ == nullptr) return;
    // The page is empty or ends with CR LF, so the text starts a new line without further work. An
    // empty text adds nothing.
    AppendAsLines(*page_, text);
}

const TPageBlockWrappers* FindPageBlockWrappers(std::string_view language) {
    for (const NamedWrappers& entry : kWrappers) {
        // The result points into a static table, so it stays valid and the caller must not free
        // it.
        if (platform::SameText(entry.language, language)) return &entry.wrappers;
    }
    return nullptr;
}

void RegisterScriptPageProducer() {
    static std::once_flag once;
    // If a registration throws, call_once does not count the run as done, and the next call tries
    // again.
    std::call_once(once, [] {
        RegisterClassList({&TQXScriptPageProducer::StaticClassInfo()});
        RegisterMethod(
            TQXScriptPageProducer::StaticClassInfo(), "AddToContent",
            [](TQXScriptPageProducer& producer, std::string text) { producer.AddToContent(text); });
    });
}

}  // namespace koralind::script
