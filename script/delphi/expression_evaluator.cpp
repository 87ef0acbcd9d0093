/*
 * Evaluates an expression by recursive descent straight from the tokens, computing each value
 * while it parses instead of building a tree or image. Relation calls Simple, Simple calls Term
 * and Term calls Factor, so each level binds tighter than its caller. Factor hands names to
 * Identifier, which looks through constants, script symbols and finally the runner's named items.
 * Calls and member reads take effect during parsing, so an error late in the text does not undo a
 * function that has already run.
 */
#include "script/delphi/expression_evaluator.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/number_text.h"
#include "platform/text_compare.h"
#include "platform/variant_compare.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/delphi/delphi_runner.h"
#include "script/delphi/errors.h"
#include "script/dispatch_ref.h"
#include "script/scripter/script_files.h"
#include "script/tokenizer/custom_parser.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/parser_constants.h"

namespace koralind::script::delphi {

using platform::Variant;
using tokenizer::tokComment;
using tokenizer::tokEOF;
using tokenizer::tokFloat;
using tokenizer::tokInteger;
using tokenizer::tokResWord;
using tokenizer::tokString;
using tokenizer::tokSymbol;
using tokenizer::tokWhiteChar;

namespace {

// More arguments than this in one list are refused rather than overrunning anything.
constexpr std::size_t kMaxArguments = 100;

// Folds only A to Z, which is enough to match the operator words whatever their case.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Gets a member by name with arguments (method or property get); the error text of a failed
// call, or empty for "no such member".
bool GetMember(IDispatch& object, const std::string& name, std::vector<Variant>& args,
               Variant& result, std::string& error) {
    const std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    error.clear();
    // An unknown name returns with error still empty, which lets NamedItem go on to the next
    // object. A failed call always leaves a text, since DispatchStatusMessage fills in when the
    // object gave no description.
    if (Failed(object.GetIDsOfNames(names, ids))) return false;
    ExcepInfo info;
    const HRESULT status =
        object.Invoke(ids[0], DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, &info);
    if (Succeeded(status)) return true;
    error = info.bstrDescription;
    if (error.empty()) error = DispatchStatusMessage(status);
    return false;
}

// Holds the state of one evaluation: the token position moves forward only, so an object serves
// for a single expression. It keeps a reference to the runner, which must outlive it.
class TExprParser {
public:
    TExprParser(TDelphiRunner& runner, const std::string& text)
        : runner_(runner), lines_(SplitLines(text)) {
        parser_.SetStrings(&lines_);
    }

    // Reads at most one comparison. In "a = 1 and b = 2" the "and" binds tighter, so this computes
    // a = (1 and b) and stops at the second "="; both comparisons need parentheses.
    Variant Relation() {
        Variant left = Simple();
        const std::string op = PeekText();
        if (op == "=" || op == "<" || op == ">") {
            Next();
            std::string full = op;
            const std::string second = PeekText();
            // Two-character operators arrive as two tokens. For "a <> b" the first peek gives "<",
            // the second ">", and full becomes "<>"; with "a < b" the second peek gives "b" and
            // full stays "<".
            if ((op == "<" && (second == "=" || second == ">")) || (op == ">" && second == "=")) {
                Next();
                full += second;
            }
            const Variant right = Simple();
            return platform::VarCompare(CompareOp(full), left, right);
        }
        return left;
    }

private:
    static platform::VarCompareOp CompareOp(const std::string& op) {
        using platform::VarCompareOp;
        if (op == "=") return VarCompareOp::Equal;
        if (op == "<>") return VarCompareOp::NotEqual;
        if (op == "<") return VarCompareOp::Less;
        if (op == "<=") return VarCompareOp::LessOrEqual;
        if (op == ">") return VarCompareOp::Greater;
        // Relation passes only the six spellings, so what is left here is ">=".
        return VarCompareOp::GreaterOrEqual;
    }

    // Folds from the left: 10 - 3 - 2 becomes 7, then 5. Each right operand is a whole Term, so 2
    // + 3 * 4 adds 12 to 2.
    Variant Simple() {
        Variant value = Term();
        for (;;) {
            const std::string op = AsciiLower(PeekText());
            if (op == "+") {
                Next();
                value = platform::VarAdd(value, Term());
            } else if (op == "-") {
                Next();
                value = platform::VarSub(value, Term());
            } else if (op == "or" && PeekKind() == tokResWord) {
                Next();
                value = platform::VarOr(value, Term());
            } else if (op == "xor" && PeekKind() == tokResWord) {
                Next();
                value = platform::VarXor(value, Term());
            } else {
                return value;
            }
        }
    }

    Variant Term() {
        Variant value = Factor();
        for (;;) {
            const std::string op = AsciiLower(PeekText());
            // Must follow PeekText, which is what sets the kind. The check keeps a token of
            // another kind from being taken for an operator word.
            const bool word = PeekKind() == tokResWord;
            if (op == "*") {
                Next();
                value = platform::VarMul(value, Factor());
            } else if (op == "/") {
                Next();
                value = platform::VarDiv(value, Factor());
            } else if (word && op == "div") {
                Next();
                value = platform::VarIntDiv(value, Factor());
            } else if (word && op == "mod") {
                Next();
                value = platform::VarMod(value, Factor());
            } else if (word && op == "and") {
                Next();
                value = platform::VarAnd(value, Factor());
            } else if (word && op == "shl") {
                Next();
                value = platform::VarShl(value, Factor());
            } else if (word && op == "shr") {
                Next();
                value = platform::VarShr(value, Factor());
            } else {
                return value;
            }
        }
    }

    Variant Factor() {
        Variant value;
        const int kind = Next();
        const std::string text = parser_.TokenString();
        switch (kind) {
            case tokEOF:
            case tokComment:
                // End of text gives an empty Variant rather than an error, so a missing last
                // operand takes part in the operation as an empty value.
                return value;
            case tokString:
                value = Variant(StringValue(text));
                break;
            case tokInteger:
                value = Variant(platform::StrToInt(text));
                break;
            case tokFloat:
                value = Variant(tokenizer::GetFloatFromString(text));
                break;
            case tokResWord: {
                const std::string word = AsciiLower(text);
                if (word == "nil") {
                    // nil is the integer 0 here, so it compares as a number.
                    value = Variant(std::int32_t{0});
                } else if (word == "not") {
                    // The prefix operators return at once because the inner Factor has already
                    // read the member suffixes: "-a.b" negates a.b. They also bind tighter than
                    // any binary operator, so "not a = b" compares (not a) with b.
                    return platform::VarNot(Factor());
                } else {
                    throw EScriptError("Unexpected symbol : " + text);
                }
                break;
            }
            case tokSymbol:
                value = Identifier(text);
                break;
            default:
                if (text == "(") {
                    // Starting again at the lowest level lets parentheses override precedence: (1
                    // + 2) * 3 gives 9. Breaking out instead of returning allows a member suffix
                    // after ")".
                    value = Relation();
                    Expect(")");
                } else if (text == "+") {
                    return Factor();
                } else if (text == "-") {
                    return platform::VarNeg(Factor());
                } else {
                    throw EScriptError("Unexpected symbol : " + text);
                }
                break;
        }
        // Walks a chain from left to right: for "a.b(1).c" the value is a, then the result of
        // b(1), then that of c. The first Next takes the dot, the second the name.
        while (PeekText() == ".") {
            Next();
            Next();
            value = Member(value, parser_.TokenString());
        }
        return value;
    }

    // Strips the outer quotes and turns each doubled quote into one: 'it''s' becomes it's. Text
    // that is not enclosed in quotes is returned unchanged.
    static std::string StringValue(const std::string& text) {
        if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return text;
        std::string inner;
        for (std::size_t k = 1; k + 1 < text.size(); ++k) {
            inner += text[k];
            if (text[k] == '\'' && text[k + 1] == '\'') ++k;
        }
        return inner;
    }

    // The order of the lookups decides which meaning wins: a declared constant hides a registered
    // one, and both hide a script variable or function of the same name.
    Variant Identifier(const std::string& name) {
        if (platform::SameText(name, "True")) return Variant(true);
        if (platform::SameText(name, "False")) return Variant(false);
        const THalCompiler* compiler = runner_.Compiler();
        if (compiler != nullptr) {
            if (const Variant* constant = compiler->DeclaredConstants().Find(name))
                return *constant;
        }
        if (runner_.IsConstRegistered(name)) return runner_.GetRegisteredConst(name);
        // A type cast yields its operand unchanged, without a check against the class. A class
        // name without "(" goes on to the symbol and item lookups.
        if (runner_.IsClassRegistered(name) && PeekText() == "(") {
            Next();
            Variant value = Relation();
            Expect(")");
            return value;
        }
        if (compiler != nullptr) {
            if (const TIdentListItem* symbol = compiler->LookupSymbol(name))
                return Symbol(*symbol, name);
        }
        return NamedItem(name);
    }

    Variant Symbol(const TIdentListItem& symbol, const std::string& name) {
        TBinProg* program = runner_.Program();
        if (symbol.kind == SymbolKind::Variable) {
            // A variable with no program or no cell reads as an empty Variant instead of raising
            // an error.
            Cell* cell = program != nullptr ? program->GlobalCell(symbol.value) : nullptr;
            return cell != nullptr ? cell->ToVariant() : Variant();
        }
        if (symbol.kind == SymbolKind::Procedure) parser_.Error("Can't evaluate : " + name);
        std::vector<Variant> args = Arguments();
        // The count must match exactly, so every parameter has to be written out.
        if (static_cast<std::int32_t>(args.size()) != symbol.ParamCount())
            throw EScriptError("Bad parameters count");
        if (program == nullptr) throw EScriptError("Compile before run");
        Variant result;
        program->Execute(symbol.value, args, &symbol, &result);
        return result;
    }

    Variant NamedItem(const std::string& name) {
        // Parsed once, before the search, because the tokens cannot be read again for each object
        // tried.
        std::vector<Variant> args = Arguments();
        std::vector<IDispatchRef> searched;
        for (const std::string& global : runner_.GlobalNames()) {
            // A null result is still stored; the search skips it.
            searched.push_back(runner_.TScriptRunner::FindItem(global));
        }
        const std::size_t globalCount = searched.size();
        std::vector<std::string> itemNames;
        for (const auto& [itemName, dispatch] : runner_.Items()) {
            itemNames.push_back(itemName);
            searched.push_back(dispatch);
        }
        // Runs from the last entry down, so later items win over earlier ones. In the named range
        // an item whose own name matches is returned as an object before its members are tried.
        // With 2 globals and 3 items, k = 5 reads searched[4] and itemNames[2].
        auto search = [&](std::size_t from, std::size_t to, bool named) -> std::optional<Variant> {
            for (std::size_t k = to; k > from; --k) {
                const IDispatchRef& item = searched[k - 1];
                if (item == nullptr) continue;
                if (named && platform::SameText(itemNames[k - 1 - globalCount], name))
                    return platform::Variant::FromDispatch(item);
                Variant value;
                std::string error;
                if (GetMember(*item, name, args, value, error)) return value;
                // A member that exists but fails ends the search, so its error is not hidden by a
                // later object.
                if (!error.empty()) throw EScriptError(error);
            }
            return std::nullopt;
        };
        if (auto found = search(0, globalCount, false)) return *found;
        if (auto found = search(globalCount, searched.size(), true)) return *found;
        throw EScriptError("Undeclared identifier: " + name);
    }

    Variant Member(const Variant& value, const std::string& name) {
        // Taken before the arguments are parsed, so a value that is no object is refused before
        // any argument is evaluated.
        IDispatchRef object = VariantDispatch(value);
        if (object == nullptr) parser_.Error("Object type required");
        std::vector<Variant> args = Arguments();
        Variant result;
        std::string error;
        if (GetMember(*object, name, args, result, error)) return result;
        if (!error.empty()) throw EScriptError(error);
        throw EScriptError(name + " : Property does not exist");
    }

    // The arguments in parentheses, last first; none without "(".
    std::vector<Variant> Arguments() {
        std::vector<Variant> args;
        if (PeekText() != "(") return args;
        Next();
        if (PeekText() == ")") {
            Next();
            return args;
        }
        for (;;) {
            // Tested before the next argument is parsed: 100 are accepted, and the 101st is
            // refused without being evaluated.
            if (args.size() == kMaxArguments) throw EScriptError("Too many arguments");
            args.push_back(Relation());
            if (PeekText() != ",") break;
            Next();
        }
        Expect(")");
        // Both the program and dispatch objects are given the list in this order: f(1, 2, 3)
        // passes 3, 2, 1.
        std::reverse(args.begin(), args.end());
        return args;
    }

    void Expect(const char* text) {
        Next();
        if (parser_.TokenString() != text) parser_.Error(std::string(text) + " expected");
    }

    int Next() { return parser_.NextValidToken(); }

    // Leaves the token in place and records its kind for PeekKind. End of text becomes an empty
    // string, which matches no operator and so ends the loops in Simple and Term.
    std::string PeekText() {
        std::string text;
        peekKind_ = parser_.PeekValidTokenStr(text);
        return peekKind_ == tokEOF ? std::string() : text;
    }
    int PeekKind() const { return peekKind_; }

    TDelphiRunner& runner_;
    // The parser is given the address of this list, so it is declared before parser_ and is
    // destroyed after it.
    std::vector<std::string> lines_;
    tokenizer::TDelphiParser parser_;
    int peekKind_ = tokEOF;
};

}  // namespace

Variant EvaluateDelphiExpression(TDelphiRunner& runner, const std::string& text) {
    // Empty text yields an empty Variant without setting up a parser.
    if (text.empty()) return Variant();
    TExprParser parser(runner, text);
    return parser.Relation();
}

}  // namespace koralind::script::delphi
