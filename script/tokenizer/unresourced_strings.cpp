/*
 * Walks the tokens of Pascal source once and collects the string literals met while a flag says
 * the walk is outside a resourcestring section. The flag is set by the section's own word and
 * cleared by the words EndsResourceSection knows.
 */
#include "script/tokenizer/unresourced_strings.h"

#include <algorithm>

#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/pascal_tokens.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {
namespace {

bool EndsResourceSection(int resWordID) {
    constexpr int kSectionWords[] = {
        ID_const,        ID_var,       ID_type,           ID_label,
        ID_threadvar,    ID_procedure, ID_function,       ID_constructor,
        ID_destructor,   ID_uses,      ID_implementation, ID_initialization,
        ID_finalization, ID_begin};
    return std::find(std::begin(kSectionWords), std::end(kSectionWords), resWordID) !=
           std::end(kSectionWords);
}

}  // namespace

std::vector<TUnresourcedString> FindUnresourcedStrings(std::string_view source) {
    const std::vector<std::string> lines = SourceLines(source);
    std::vector<TUnresourcedString> found;
    bool inResources = false;
    // In "resourcestring A = 'x'; const B = 'y';" the literal 'x' is skipped, const clears the
    // flag, and 'y' is reported.
    ForEachPascalToken(lines, [&](const TPascalToken& token) {
        if (token.Kind == tokResWord) {
            if (token.ResWordID == ID_resourcestring) {
                inResources = true;
            } else if (EndsResourceSection(token.ResWordID)) {
                inResources = false;
            }
        } else if (token.Kind == tokString && !inResources && token.Text != "''") {
            // Token lines count from 0, reported lines from 1. The text is copied into a string of
            // its own, so the result does not depend on the token.
            found.push_back({token.Line + 1, std::string(token.Text)});
        }
        // True keeps the walk going, since the whole source has to be seen.
        return true;
    });
    return found;
}

}  // namespace koralind::script::tokenizer
