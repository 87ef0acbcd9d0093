/*
 * Finds the names of the units a script uses, in one of two ways. The marker languages scan the
 * raw lines for their USEUNIT comment without using the tokenizer; the Pascal designer runs its
 * tokenizer over the lines to place the words interface, implementation and uses, then reads the
 * names behind the uses it has chosen. Both work on the lines_ pointer given through SetLines and
 * find nothing while it is null.
 */
#include "script/tokenizer/code_designers.h"

#include "script/tokenizer/char_sets.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/perl_parser.h"
#include "script/tokenizer/python_parser.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {
namespace {

// Characters of a unit name after a USEUNIT marker; "/" beside ":" and "\" for paths here.
constexpr CharSet kUnitNameChars = cOtherIdentChars | CharSet(".:\\/");

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

TStringsCodeDesigner::TStringsCodeDesigner(platform::TComponent* owner,
                                           std::unique_ptr<TStringsParser> parser)
    : TCodeDesigner(owner), parser_(std::move(parser)) {}

TStringsCodeDesigner::~TStringsCodeDesigner() = default;

void TStringsCodeDesigner::GetUsedUnits(std::vector<std::string>& units, bool) {
    const std::string marker = GetUseUnitMarker();
    if (marker.empty() || lines_ == nullptr) return;
    for (const std::string& line : *lines_) {
        if (!line.starts_with(marker)) continue;
        // Blanks go before the scan because kUnitNameChars holds none: the name ends at the first
        // character outside the set.
        const std::string_view rest = TrimControls(std::string_view(line).substr(marker.size()));
        std::size_t length = 0;
        while (length < rest.size() &&
               kUnitNameChars.Contains(static_cast<unsigned char>(rest[length]))) {
            ++length;
        }
        units.emplace_back(rest.substr(0, length));
    }
}

TVbsCodeDesigner::TVbsCodeDesigner(platform::TComponent* owner)
    : TScriptCodeDesigner(owner, std::make_unique<TVBScriptParser>()) {}

TJsCodeDesigner::TJsCodeDesigner(platform::TComponent* owner)
    : TScriptCodeDesigner(owner, std::make_unique<TJavaScriptParser>()) {}

// Lets a derived designer keep this class's behaviour with a tokenizer of its own, as the Perl one
// does.
TJsCodeDesigner::TJsCodeDesigner(platform::TComponent* owner,
                                 std::unique_ptr<TStringsParser> parser)
    : TScriptCodeDesigner(owner, std::move(parser)) {}

TPythonCodeDesigner::TPythonCodeDesigner(platform::TComponent* owner)
    : TScriptCodeDesigner(owner, std::make_unique<TPythonParser>()) {}

TPerlCodeDesigner::TPerlCodeDesigner(platform::TComponent* owner)
    : TJsCodeDesigner(owner, std::make_unique<TPerlParser>()) {}

TUnitCodeDesigner::TUnitCodeDesigner(platform::TComponent* owner)
    : TStringsCodeDesigner(owner, std::make_unique<TDelphiParser>()) {}

TUnitCodeDesigner::TextPosition TUnitCodeDesigner::ReadToResWord(int id) {
    // Reads at least one token before testing, so a search never stops on the token the parser
    // already stands on.
    do {
        parser_->NextToken();
    } while (!parser_->ParserEOF() && !parser_->IsTokenResWord(id));
    if (parser_->ParserEOF()) return {};
    // The 1-based column keeps a word at the very start of the text distinct from (0, 0).
    return TextPosition{parser_->TokenCharPos() + 1, parser_->LinePos()};
}

TUnitCodeDesigner::TextPosition TUnitCodeDesigner::FindResWordFromStart(int id) {
    parser_->ResetParser();
    return ReadToResWord(id);
}

void TUnitCodeDesigner::GetUsedUnits(std::vector<std::string>& units, bool interfacePart) {
    units.clear();
    if (lines_ == nullptr) return;
    parser_->SetStrings(lines_);
    // These searches restart at the top, so neither depends on where the other ended. For the
    // interface part the uses search has to come last, since the name loop below goes on from
    // where it leaves the parser.
    const TextPosition interfaceAt = FindResWordFromStart(ID_interface);
    const TextPosition implementationAt = FindResWordFromStart(ID_implementation);
    if (interfacePart) {
        const TextPosition usesAt = FindResWordFromStart(ID_uses);
        // A missing interface is (0, 0) and sorts before a found word, which lets a program's
        // clause pass. If the first uses stands behind implementation, the next test rejects it:
        // the interface part has no clause then.
        if (!usesAt.Found() || !(usesAt > interfaceAt)) return;
        if (implementationAt.Found() && !(usesAt < implementationAt)) return;
    } else {
        if (!interfaceAt.Found() || !implementationAt.Found()) return;
        // From the start of the implementation line, as the part's clause may share it.
        parser_->SetLinePos(implementationAt.line);
        parser_->SetCharPos(0);
        parser_->SetParserState(psNormal);
        if (!ReadToResWord(ID_uses).Found()) return;
    }
    // Comments are passed over, an unclosed clause ends with the text, and «A, B;» adds A and then
    // B.
    while (parser_->NextValidToken() != tokEOF && !parser_->IsTokenChar(';')) {
        std::string text = parser_->TokenString();
        if (text != ",") units.push_back(std::move(text));
    }
}

}  // namespace koralind::script::tokenizer
