/*
 * Cuts a Pascal unit at its "implementation" by walking the tokens of its lines, then closes it
 * with a fixed ending. Since only reserved-word tokens count, an "implementation" ahead of any
 * "interface" is passed over.
 */
#include "script/tokenizer/unit_interface.h"

#include <vector>

#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/parser_error.h"
#include "script/tokenizer/pascal_tokens.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {

std::string UnitInterfaceText(std::string_view unitSource) {
    const std::vector<std::string> lines = SourceLines(unitSource);
    bool sawInterface = false;
    std::string text;
    bool found = false;
    ForEachPascalToken(lines, [&](const TPascalToken& token) {
        if (token.Kind != tokResWord) return true;
        if (token.ResWordID == ID_interface) sawInterface = true;
        if (token.ResWordID != ID_implementation || !sawInterface) return true;
        for (std::int32_t i = 0; i < token.Line; ++i) text += lines[i] + "\n";
        text += lines[token.Line].substr(0, static_cast<std::size_t>(token.Column));
        found = true;
        return false;
    });
    if (!found)
        throw EParserError("Not a unit: an interface and an implementation section expected");
    return text + "implementation\n\nend.\n";
}

}  // namespace koralind::script::tokenizer
