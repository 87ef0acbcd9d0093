/*
 * Copies Pascal source to a result while leaving out the branches that are not kept. Resolve walks
 * the tokens; for a conditional directive, Comment first lets CopyTo bring the output up to it
 * under the levels valid so far, and only then changes levels_ or defines_ and jumps over the
 * directive. line_ and column_ mark the first source position not yet handled, so tokens have to
 * arrive in source order. With X undefined, «a{$IFDEF X}b{$ELSE}c{$ENDIF}d» becomes «acd».
 */
#include "script/tokenizer/conditional_text.h"

#include <algorithm>
#include <cctype>

#include "platform/text_compare.h"
#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/parser_error.h"
#include "script/tokenizer/pascal_tokens.h"

namespace koralind::script::tokenizer {
namespace {

struct TDirective {
    std::string Name;  // upper case
    std::string Argument;
};

// The directive a comment holds ("{$IFDEF X}", "(*$ELSE*)"), or an empty name.
TDirective DirectiveOf(std::string_view comment) {
    std::string_view body;
    if (comment.starts_with("{$") && comment.ends_with("}")) {
        // «{$IFDEF X}» has 10 characters, so 7 are taken from index 2: «IFDEF X».
        body = comment.substr(2, comment.size() - 3);
    } else if (comment.starts_with("(*$") && comment.ends_with("*)") && comment.size() >= 5) {
        body = comment.substr(3, comment.size() - 5);
    } else {
        return {};
    }
    std::size_t end = 0;
    while (end < body.size() && std::isalpha(static_cast<unsigned char>(body[end]))) ++end;
    TDirective directive;
    for (char c : body.substr(0, end)) {
        directive.Name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string_view rest = body.substr(end);
    const auto first = rest.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
        rest = rest.substr(first);
        // Only the first word counts; text after a further blank, as in «X note», is dropped.
        directive.Argument = std::string(rest.substr(0, rest.find_first_of(" \t")));
    }
    return directive;
}

class ConditionalText {
public:
    ConditionalText(std::string_view source, std::vector<std::string> defines)
        : lines_(SourceLines(source)), defines_(std::move(defines)) {}

    std::string Resolve() {
        ForEachPascalToken(lines_, [this](const TPascalToken& token) {
            if (token.Kind == tokComment) Comment(token);
            return true;
        });
        // A conditional inside a dropped region needs its ENDIF too, since levels are counted
        // there as well.
        if (!levels_.empty()) throw EParserError("Unterminated conditional directive");
        // Copies what follows the last directive. It reads the last line, so lines_ must not be
        // empty here.
        CopyTo(static_cast<std::int32_t>(lines_.size()) - 1,
               static_cast<std::int32_t>(lines_.back().size()));
        return out_;
    }

private:
    struct Level {
        // Set when the text around this level was already dropped. ELSE leaves it alone, so a
        // nested ELSE cannot bring text back inside a dropped region.
        bool OuterSkipped;
        bool Taken;  // this level's current branch is the one kept
    };

    bool Skipping() const {
        return !levels_.empty() && (levels_.back().OuterSkipped || !levels_.back().Taken);
    }

    bool Defined(const std::string& symbol) const {
        return std::any_of(defines_.begin(), defines_.end(), [&](const std::string& defined) {
            return platform::SameText(defined, symbol);
        });
    }

    void Comment(const TPascalToken& token) {
        const TDirective directive = DirectiveOf(token.Text);
        const std::string& name = directive.Name;
        const bool conditional = name == "IFDEF" || name == "IFNDEF" || name == "IFOPT" ||
                                 name == "ELSE" || name == "ENDIF" || name == "DEFINE" ||
                                 name == "UNDEF";
        if (!conditional) return;
        // The text before the directive, then the directive itself goes.
        CopyTo(token.Line, token.Column);
        if (name == "IFDEF" || name == "IFNDEF" || name == "IFOPT") {
            // The test runs before the push, so exactly MaxIfDefLevel levels can be open and one
            // more raises.
            if (static_cast<int>(levels_.size()) >= MaxIfDefLevel) {
                throw EParserError("Only " + std::to_string(MaxIfDefLevel) +
                                   " nested levels of compiler directives are allowed");
            }
            const bool condition = name == "IFDEF"    ? Defined(directive.Argument)
                                   : name == "IFNDEF" ? !Defined(directive.Argument)
                                                      : false;
            // Skipping() is evaluated before the new level is added and therefore describes the
            // surrounding text.
            levels_.push_back({Skipping(), condition});
        } else if (name == "ELSE") {
            if (levels_.empty()) Misplaced(token);
            levels_.back().Taken = !levels_.back().Taken;
        } else if (name == "ENDIF") {
            if (levels_.empty()) Misplaced(token);
            levels_.pop_back();
        } else if (!Skipping()) {
            // Reached only in kept text: a DEFINE or UNDEF in a dropped branch has no effect. A
            // symbol already known is not added twice.
            if (name == "DEFINE" && !Defined(directive.Argument)) {
                defines_.push_back(directive.Argument);
            } else if (name == "UNDEF") {
                std::erase_if(defines_, [&](const std::string& defined) {
                    return platform::SameText(defined, directive.Argument);
                });
            }
        }
        line_ = token.Line;
        column_ = token.EndColumn;
    }

    [[noreturn]] static void Misplaced(const TPascalToken& token) {
        throw EParserError("Invalid compiler directive: \"" + std::string(token.Text) +
                           "\" at Line:" + std::to_string(token.Line + 1) +
                           ", Char:" + std::to_string(token.Column + 1) + ". ");
    }

    // Copies the source from the last position up to (line, column): the text when it is kept,
    // only its line breaks when it is skipped.
    void CopyTo(std::int32_t line, std::int32_t column) {
        const bool keep = !Skipping();
        // Finishes whole lines first. The break is written even for dropped text, and column_
        // returns to 0 because the following line is taken from its start.
        for (; line_ < line; ++line_) {
            if (keep) out_ += lines_[line_].substr(static_cast<std::size_t>(column_));
            out_ += '\n';
            column_ = 0;
        }
        // The comparison keeps the length positive; a negative difference would turn into a huge
        // unsigned count.
        if (keep && column > column_) {
            out_ += lines_[line_].substr(static_cast<std::size_t>(column_),
                                         static_cast<std::size_t>(column - column_));
        }
        column_ = std::max(column_, column);
    }

    std::vector<std::string> lines_;
    std::vector<std::string> defines_;
    std::vector<Level> levels_;
    std::string out_;
    std::int32_t line_ = 0;
    std::int32_t column_ = 0;
};

}  // namespace

std::string RemoveIfDefs(std::string_view source, std::vector<std::string> defines) {
    // The list is this function's own copy, so DEFINE and UNDEF do not reach the caller's symbols.
    return ConditionalText(source, std::move(defines)).Resolve();
}

}  // namespace koralind::script::tokenizer
