/*
 * Turns the Pascal heading of a native routine into an ExternalDeclaration in one forward pass
 * over the tokens. The heading is read in order: keyword, name, optional parameter list, optional
 * result type, then directives up to the end of the text. Each step starts on the current token
 * and leaves the parser on the first token it did not use, which the next step relies on. Type
 * names are resolved while parsing, so an unknown one raises an error at its own position.
 */
#include "script/delphi/external_declaration.h"

#include "platform/text_compare.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::delphi {

namespace {

using namespace tokenizer;

class DeclarationParser {
public:
    explicit DeclarationParser(std::string_view text) {
        // The parser gets its own copy of the text, and the first token is loaded at once because
        // Parse looks at the current token before it moves.
        parser_.SetStringsCopy({std::string(text)});
        Next();
    }

    ExternalDeclaration Parse() {
        ExternalDeclaration declaration;
        if (IsWord(ID_function)) {
            declaration.IsFunction = true;
        } else if (!IsWord(ID_procedure)) {
            Expected("PROCEDURE or FUNCTION");
        }
        // Two steps: the first leaves the keyword, the second leaves the name.
        Next();  // the routine's name means nothing here
        Next();
        if (IsChar('(')) {
            Next();
            ParseParameters(declaration);
        } else if (!IsChar(':') && !IsChar(';')) {
            Expected("'(', ':' or ';'");
        }
        if (IsChar(':')) {
            if (!declaration.IsFunction) parser_.Error("Procedure can't have a result type");
            Next();
            declaration.Result = TypeNamed(parser_.TokenString());
            Next();
        }
        ParseDirectives(declaration);
        return declaration;
    }

private:
    // Flags and names gather until a semicolon or the end of the list closes the group, and then
    // each name gets the group's type and flags. "var a, b: Integer; const c" gives a and b as
    // Int32 with flag 1, then c as Untyped with flag 2.
    void ParseParameters(ExternalDeclaration& declaration) {
        std::uint8_t flags = 0;
        std::vector<std::string> names;
        bool typed = false;
        ExternalType type{};
        // An untyped group is kept only when it carries a flag. The reset matters as much as the
        // push: without it, a var would carry over to the next group.
        const auto closeGroup = [&] {
            if (typed) {
                for (const std::string& name : names)
                    declaration.Params.push_back({name, type, flags});
            } else if (flags != 0) {
                for (const std::string& name : names)
                    declaration.Params.push_back({name, {"", ExternalKind::Untyped}, flags});
            }
            flags = 0;
            names.clear();
            typed = false;
        };
        while (!AtEnd() && !IsChar(')')) {
            if (IsWord(ID_var)) {
                flags |= kParamByAddress;
            } else if (IsWord(ID_out)) {
                flags |= kParamOut;
            } else if (IsWord(ID_const)) {
                flags |= kParamConst;
            } else if (IsChar(';')) {
                closeGroup();
            } else if (IsChar(':')) {
                Next();
                type = ReadType(flags);
                typed = true;
                // A default value is skipped, not stored.
                if (IsChar('=')) {
                    while (!AtEnd() && !IsChar(';') && !IsChar(')')) Next();
                }
                // ReadType has already moved past the type. Another Next would swallow the
                // semicolon and merge two groups.
                continue;
            } else if (!IsChar(',')) {
                names.push_back(parser_.TokenString());
            }
            Next();
        }
        // The last group has no semicolon after it, so it is closed here.
        closeGroup();
        if (IsChar(')')) Next();
    }

    // At the type's first token; leaves the parser after the type.
    ExternalType ReadType(std::uint8_t& flags) {
        // An array parameter is recorded as its element type plus kParamArray; "array of const"
        // has a table entry of its own, so that lookup needs no null check.
        if (IsWord(ID_array)) {
            flags |= kParamArray;
            Next();
            if (IsWord(ID_of)) Next();
            if (IsWord(ID_const)) {
                Next();
                return *FindExternalType("Array of const");
            }
        }
        ExternalType type = TypeNamed(parser_.TokenString());
        Next();
        return type;
    }

    // Words not matched here, semicolons and "object" among them, are passed over. The last
    // convention named wins, and Register stays when none is.
    void ParseDirectives(ExternalDeclaration& declaration) {
        for (; !AtEnd(); Next()) {
            const std::string word = parser_.TokenString();
            if (IsWord(ID_of)) {
                declaration.IsMethod = true;
            } else if (platform::SameText(word, "register")) {
                declaration.CallConv = ExternalCallConv::Register;
            } else if (platform::SameText(word, "pascal")) {
                declaration.CallConv = ExternalCallConv::Pascal;
            } else if (platform::SameText(word, "cdecl")) {
                declaration.CallConv = ExternalCallConv::CDecl;
            } else if (platform::SameText(word, "stdcall")) {
                declaration.CallConv = ExternalCallConv::StdCall;
            } else if (platform::SameText(word, "safecall")) {
                declaration.CallConv = ExternalCallConv::SafeCall;
            }
        }
    }

    ExternalType TypeNamed(const std::string& name) {
        const ExternalType* type = FindExternalType(name);
        if (type == nullptr) {
            const std::string args[] = {name};
            // ErrorFmt does not return, so the dereference below is reached only with a type that
            // was found.
            parser_.ErrorFmt("Unknown type: %s", args);
        }
        return *type;
    }

    [[noreturn]] void Expected(const char* what) {
        const std::string args[] = {what, parser_.TokenString()};
        parser_.ErrorFmt("%s expected but %s found", args);
    }

    void Next() { parser_.NextValidToken(); }
    bool AtEnd() const { return parser_.ParserEOF(); }
    bool IsWord(int id) const { return parser_.IsTokenResWord(id); }
    bool IsChar(char c) const { return parser_.IsTokenChar(c); }

    TDelphiParser parser_;
};

}  // namespace

ExternalDeclaration ParseExternalDeclaration(std::string_view text) {
    return DeclarationParser(text).Parse();
}

}  // namespace koralind::script::delphi
