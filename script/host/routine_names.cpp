/*
 * Lists routine names by walking a script's tokens with its language's own parser. SyntaxOf turns
 * the designer's type into a syntax, OpensRoutine tests each token against that syntax's keywords,
 * and ListDeclaredRoutines takes the token after a match as the name. The parser is shared state
 * inside the designer: it is pointed at the caller's lines for the walk and detached afterwards.
 */
#include "script/host/routine_names.h"

#include <optional>

#include "platform/text_compare.h"

namespace koralind::script {

namespace {

using tokenizer::TStringsParser;

enum class RoutineSyntax { Pascal, VBScript, JavaScript, Perl, Python };

std::optional<RoutineSyntax> SyntaxOf(tokenizer::TStringsCodeDesigner& designer) {
    // Perl's designer derives from JavaScript's: ask for it first.
    if (dynamic_cast<tokenizer::TPerlCodeDesigner*>(&designer)) return RoutineSyntax::Perl;
    if (dynamic_cast<tokenizer::TJsCodeDesigner*>(&designer)) return RoutineSyntax::JavaScript;
    if (dynamic_cast<tokenizer::TVbsCodeDesigner*>(&designer)) return RoutineSyntax::VBScript;
    if (dynamic_cast<tokenizer::TPythonCodeDesigner*>(&designer)) return RoutineSyntax::Python;
    if (dynamic_cast<tokenizer::TUnitCodeDesigner*>(&designer)) return RoutineSyntax::Pascal;
    return std::nullopt;
}

bool OnlyBlanksBefore(const TStringsParser& parser) {
    // TokenCharPos serves as the count of characters before the token. For "  Sub A" it is 2 and
    // the prefix is blank; for "End Sub" the prefix is "End ", so the word opens nothing.
    std::string_view before(parser.LinePtr(), static_cast<std::size_t>(parser.TokenCharPos()));
    return before.find_first_not_of(" \t") == std::string_view::npos;
}

bool OpensRoutine(RoutineSyntax syntax, TStringsParser& parser) {
    if (parser.Token() != tokenizer::tokResWord) return false;
    std::string word = parser.TokenString();
    switch (syntax) {
        case RoutineSyntax::Pascal:
            return platform::SameText(word, "procedure") || platform::SameText(word, "function");
        case RoutineSyntax::VBScript:
            return (platform::SameText(word, "function") || platform::SameText(word, "sub")) &&
                   OnlyBlanksBefore(parser);
        case RoutineSyntax::JavaScript:
            return word == "function";
        case RoutineSyntax::Perl:
            return word == "sub";
        case RoutineSyntax::Python:
            return platform::SameText(word, "def");
    }
    return false;
}

}  // namespace

std::vector<std::string> ListDeclaredRoutines(tokenizer::TStringsCodeDesigner& designer,
                                              const std::vector<std::string>& lines,
                                              std::string_view moduleClassName) {
    std::vector<std::string> names;
    std::optional<RoutineSyntax> syntax = SyntaxOf(designer);
    if (!syntax) return names;
    TStringsParser& parser = designer.Parser();
    parser.SetStrings(&lines);
    parser.ResetParser();
    while (parser.NextValidToken() != tokenizer::tokEOF) {
        if (!OpensRoutine(*syntax, parser)) continue;
        // A keyword that ends the text has no name after it, so nothing is added.
        if (parser.NextValidToken() == tokenizer::tokEOF) break;
        std::string name = parser.TokenString();
        // With moduleClassName "TForm1", "procedure TForm1.Click" first reads TForm1, finds the
        // dot and goes on to Click. The dot is tested last, so the parser is asked about it only
        // after the class name matches.
        bool moduleMethod = *syntax == RoutineSyntax::Pascal && !moduleClassName.empty() &&
                            platform::SameText(name, moduleClassName) &&
                            parser.IsNextTokenChar('.');
        if (moduleMethod && parser.NextValidToken() != tokenizer::tokEOF) {
            name = parser.TokenString();
        }
        names.push_back(std::move(name));
    }
    // The parser holds a pointer to the caller's vector; detaching it keeps the designer from
    // pointing at lines that may be gone later.
    parser.SetStrings(nullptr);
    return names;
}

}  // namespace koralind::script
