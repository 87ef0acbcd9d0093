/*
 * Compiles Pascal source to the machine's instructions in a single pass, with the current token in
 * tok_. Program drives it: a jump to the main block comes first, then the declarations with each
 * routine's code where its body stands, then the main block, and last a separate entry that
 * creates the global arrays. Jumps and calls hold target numbers until the end, when the fixups
 * turn them into addresses. Symbols are stored under their full dotted names, and prefix_ says in
 * which scope a name is declared or sought. Slot numbering, loop targets and pending arrays belong
 * to the routine being compiled, so RoutineBody saves and restores them.
 */
#include "script/delphi/compiler_parser.h"

#include <charconv>
#include <cmath>

#include "platform/variant_convert.h"
#include "script/delphi/errors.h"
#include "script/delphi/vm_values.h"
#include "script/tokenizer/module_parser.h"
#include "script/tokenizer/parser_constants.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::delphi {

using platform::Variant;
namespace tk = tokenizer;

namespace {

// An integer literal as a 32-bit two's complement value: -2147483648 .. 4294967295 accepted.
bool ParseIntegerLiteral(std::string_view raw, std::int32_t& value) {
    std::int64_t number = 0;
    // The '$' is cut off because from_chars knows no such prefix. A '$' alone leaves no digits and
    // is refused.
    const bool hex = !raw.empty() && raw[0] == '$';
    const std::string_view digits = hex ? raw.substr(1) : raw;
    if (digits.empty()) return false;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, hex ? 16 : 10);
    // Digits that overflow 64 bits set error, and a stray character after the number leaves end
    // short of the last one; both are refused.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    if (number < INT32_MIN || number > 0xFFFFFFFFLL) return false;
    // Values above 2147483647 wrap: $FFFFFFFF is 4294967295 and becomes -1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
}

// A float constant the machine may hold as an integer: whole and within 32 bits. The range is
// checked before anything converts it, so infinities, not-a-number and huge values stay floats.
bool IsInt32Whole(double value) {
    // The bound is symmetric, so -2147483648.0 stays a float although it would fit. Not-a-number
    // fails the comparison.
    return std::abs(value) <= 2147483647.0 && value == std::trunc(value);
}

}  // namespace

// No token is read yet; Program makes the first call of Next.
THalCompiler::Parser::Parser(THalCompiler& compiler, const std::string& source)
    : compiler_(compiler), host_(compiler.host_), code_(compiler.code_) {
    lexer_.SetLinePtrCopy(source);
}

// --- Tokens -----------------------------------------------------------------------------------

void THalCompiler::Parser::Next() {
    const int kind = lexer_.NextValidToken();
    const std::string_view raw(lexer_.TokenPtr(),
                               static_cast<std::size_t>(lexer_.SourcePtr() - lexer_.TokenPtr()));
    // The token is built afresh, so that no value of the previous one lingers.
    tok_ = CompilerToken();
    tok_.text = std::string(raw.substr(0, 255));
    switch (kind) {
        case tk::tokEOF:
            tok_.code = kTokEnd;
            tok_.text.clear();
            return;
        case tk::tokResWord:
            // The tokenizer reserves read and write, but a script may use them as ordinary names.
            if (lexer_.ResWordID() == tk::ID_read || lexer_.ResWordID() == tk::ID_write) {
                tok_.code = kTokIdentifier;
            } else {
                tok_.code = lexer_.ResWordID();
            }
            return;
        case tk::tokSymbol:
            tok_.code = kTokIdentifier;
            return;
        case tk::tokString:
            if (lexer_.UnterminatedString()) Error("Unterminated string");
            tok_.code = kTokString;
            tok_.stringValue = tokenizer::DecodePascalString(raw);
            // The text, used for messages, is the decoded string cut to 255 bytes; stringValue
            // keeps it whole.
            tok_.text = tok_.stringValue.substr(0, 255);
            return;
        case tk::tokInteger:
            tok_.code = kTokInteger;
            if (!ParseIntegerLiteral(raw, tok_.integerValue)) Error("Invalid constant");
            return;
        case tk::tokFloat: {
            tok_.code = kTokReal;
            const auto [end, error] =
                std::from_chars(raw.data(), raw.data() + raw.size(), tok_.realValue);
            if (error != std::errc() || end != raw.data() + raw.size()) Error("Invalid constant");
            return;
        }
        default:
            // Punctuation comes one character at a time, so := and .. are two tokens each and
            // their users look ahead with PeekCode.
            tok_.code = raw.empty() ? kTokEnd : CharToken(raw[0]);
            return;
    }
}

// Looks one token ahead by really reading it, then puts back both the lexer and tok_. Next can
// raise, for instance on a malformed number, so the restoring is done on that way out too.
std::int32_t THalCompiler::Parser::PeekCode() {
    lexer_.PushState();
    const CompilerToken saved = tok_;
    std::int32_t code = kTokEnd;
    try {
        Next();
        code = tok_.code;
    } catch (...) {
        lexer_.PopState();
        tok_ = saved;
        throw;
    }
    lexer_.PopState();
    tok_ = saved;
    return code;
}

// The current token stays the ':'. A caller that accepts the assignment calls Next twice to reach
// the value.
bool THalCompiler::Parser::IsAssign() {
    return IsChar(':') && PeekCode() == CharToken('=');
}

void THalCompiler::Parser::Error(const std::string& message) {
    RaiseErrorWithPosition(host_, message, lexer_.LinePos(), lexer_.CharPos());
}

// Raises through the lexer, whereas Error goes through the host with the position passed along.
void THalCompiler::Parser::TokenizerError(const std::string& message) {
    lexer_.Error(message);
}

void THalCompiler::Parser::Expected(std::string_view what) {
    Error(FormatMessage("%s expected", what));
}

void THalCompiler::Parser::ExpectedButFound(std::string_view what) {
    Error(FormatMessage("%s expected but %s found", what, tok_.text));
}

void THalCompiler::Parser::EitherExpected(std::string_view a, std::string_view b) {
    Error(FormatMessage("%s or  %s expected", a, b));
}

void THalCompiler::Parser::Expect(char c, std::string_view what) {
    if (!IsChar(c)) Expected(what);
}

void THalCompiler::Parser::ExpectWord(std::int32_t word, std::string_view what) {
    if (!Is(word)) Expected(what);
}

// --- Emission ---------------------------------------------------------------------------------

std::int32_t THalCompiler::Parser::Emit(std::int32_t opcode, std::int32_t a, std::int32_t b) {
    return code_.Emit(opcode, a, b, lexer_.LinePos(), lexer_.CharPos());
}

// Packs plain numbers three to an instruction, in its opcode, A and B, and fills up with zeros:
// four words give two instructions, the second holding one word and two zeros. Nothing marks them
// as data, so the instruction before them must tell how many there are.
void THalCompiler::Parser::EmitDataWords(const std::vector<std::int32_t>& words) {
    for (std::size_t k = 0; k < words.size(); k += 3) {
        const std::int32_t first = words[k];
        const std::int32_t second = k + 1 < words.size() ? words[k + 1] : 0;
        const std::int32_t third = k + 2 < words.size() ? words[k + 2] : 0;
        Emit(first, second, third);
    }
}

// For jumps whose destination is in A. The fixup later replaces the target number by an address,
// and the entry in the jump list offers the instruction to OptimiseJumps.
std::int32_t THalCompiler::Parser::EmitJump(std::int32_t opcode, std::int32_t target) {
    const std::int32_t at = Emit(opcode, target, 0);
    code_.AddFixup(at, CodeList::Field::A);
    code_.AddJump(at);
    return at;
}

std::int32_t THalCompiler::Parser::TakeSlot() {
    const std::int32_t slot = compiler_.slots_++;
    // The high-water mark outlives the release of slots; it becomes the frame size in opEnter.
    maxSlots_ = std::max(maxSlots_, compiler_.slots_);
    return slot;
}

// Brings an operand into a cell. One that already has a cell costs nothing, while a constant takes
// a new slot and turns into a cell operand, so a second Load emits no more code.
std::int32_t THalCompiler::Parser::Load(Operand& operand) {
    if (!operand.isConst) return operand.cell;
    const Variant& value = operand.value;
    const std::int32_t temp = TakeSlot();
    const platform::TVarType type = value.VarType();
    if (type == platform::varInteger || type == platform::varSmallint ||
        type == platform::varByte) {
        Emit(opLoadInt, temp, platform::VarToInteger(value));
    } else if ((type == platform::varDouble || type == platform::varSingle) &&
               IsInt32Whole(platform::VarToDouble(value))) {
        // A whole float is loaded as an integer: 3.0 becomes opLoadInt 3, while 2.5 goes to the
        // constant table.
        Emit(opLoadInt, temp, static_cast<std::int32_t>(platform::VarToDouble(value)));
    } else if (type == platform::varBoolean) {
        // True is -1, as in a Variant's Boolean.
        Emit(opLoadBool, temp, value.BooleanValue() ? -1 : 0);
    } else {
        Emit(opLoadConst, temp, code_.AddConstant(value));
    }
    operand.isConst = false;
    operand.cell = temp;
    return temp;
}

// True if the operand's whole code is one move from a variable into the newest slot. Callers then
// drop or rewrite that last instruction and may give back the slot, so each condition matters:
// with more code after codeStart, or a newer slot taken, they would remove the wrong thing.
bool THalCompiler::Parser::IsPlainVariableRead(const Operand& operand) const {
    if (operand.isConst || code_.Size() != operand.codeStart + 1) return false;
    const Instruction& last = code_.Code().back();
    return last.opcode == opMove && last.a == operand.cell && operand.cell == compiler_.slots_ - 1;
}

// --- Names ------------------------------------------------------------------------------------

bool THalCompiler::Parser::IsClassScope(const std::string& prefix) const {
    // Scopes are stored with their final dot, the form that prefixes have.
    for (const std::string& scope : classScopes_) {
        if (SameName(scope, prefix)) return true;
    }
    return false;
}

bool THalCompiler::Parser::IsNamedItem(const std::string& name) const {
    return host_ != nullptr && host_->FindItem(name) != nullptr;
}

// Searches from the innermost scope outwards: inside Outer.Inner the name x is tried as
// Outer.Inner.x, Outer.x and x. Returns null when no scope has it.
TIdentListItem* THalCompiler::Parser::FindSymbol(const std::string& name) {
    std::string prefix = prefix_;
    for (;;) {
        if (TIdentListItem* item = compiler_.symbols_.Find(prefix + name)) {
            // A name found in an enclosing routine is refused, because its cell counts from that
            // routine's frame and not the current one. Class scopes and the global scope are open.
            if (!prefix.empty() && !SameName(prefix, prefix_) && !IsClassScope(prefix)) {
                Error("Can't access top level variable");
            }
            return item;
        }
        if (prefix.empty()) return nullptr;
        // Drops the final dot and then the last part of the name: A.B. becomes A.B and then A.,
        // and A. becomes empty.
        prefix.pop_back();
        const std::size_t dot = prefix.rfind('.');
        prefix = dot == std::string::npos ? std::string() : prefix.substr(0, dot + 1);
    }
}

// --- Declarations -----------------------------------------------------------------------------

void THalCompiler::Parser::Declarations() {
    for (;;) {
        // The ending token is left for the caller, which decides whether a begin must follow.
        if (Is(kTokEnd) || Is(tk::ID_begin) || Is(tk::ID_end)) return;
        // Stray punctuation between sections is passed over.
        if (tok_.code >= kTokCharBase) {
            Next();
            continue;
        }
        switch (tok_.code) {
            case tk::ID_uses:
                UsesClause();
                break;
            case tk::ID_const:
            case tk::ID_resourcestring:
                ConstSection();
                break;
            case tk::ID_var:
            case tk::ID_threadvar:
                VarSection();
                break;
            case tk::ID_label:
                LabelSection();
                break;
            case tk::ID_type:
                TypeSection();
                break;
            case tk::ID_procedure:
            case tk::ID_function:
                Routine(false);
                break;
            case tk::ID_interface:
            case tk::ID_implementation:
                Next();
                break;
            default:
                TokenizerError("Error in declaration block");
        }
    }
}

// The unit names are checked for form and dropped; the clause has no effect on the code.
void THalCompiler::Parser::UsesClause() {
    Next();
    for (;;) {
        if (!IsIdentifier()) Expected("Program name");
        Next();
        if (!IsChar(',')) break;
        Next();
    }
    Expect(';', ";");
    Next();
}

void THalCompiler::Parser::ConstSection() {
    Next();
    while (IsIdentifier()) {
        const std::string name = tok_.text;
        Next();
        if (IsChar(':')) TokenizerError("Typed constants aren't supported");
        Expect('=', "=");
        Next();
        // The value is folded at once, so a constant may build on earlier ones and takes neither a
        // cell nor an instruction where it is declared.
        const Operand value = ConstantExpression();
        compiler_.declConsts_.Add(name, value.value);
        Expect(';', ";");
        Next();
    }
}

// Starts on the word array and returns one pair of bounds per dimension. The element type is
// passed over and has no effect.
std::vector<ArrayBound> THalCompiler::Parser::ArrayType() {
    Next();
    if (!IsChar('[')) ExpectedButFound("[");
    std::vector<ArrayBound> bounds;
    do {
        // Steps over the '[' the first time and over a ',' each time after.
        Next();
        const auto bound = [&]() {
            const Operand value = ConstantExpression();
            // A bound that does not convert to an integer becomes a compile error with a position.
            try {
                return platform::VarToInteger(value.value);
            } catch (const std::exception&) {
                Error("Ordinal type expected");
            }
        };
        ArrayBound range;
        range.low = bound();
        if (!IsChar('.') || PeekCode() != CharToken('.')) ExpectedButFound("..");
        Next();
        Next();
        range.high = bound();
        // Equal bounds are allowed, so a dimension has at least one element.
        if (range.high < range.low) TokenizerError("Low bound exceeds high bound");
        bounds.push_back(range);
    } while (IsChar(','));
    if (!IsChar(']')) ExpectedButFound("]");
    Next();
    if (Is(tk::ID_of)) {
        Next();
        Next();
    }
    return bounds;
}

// Gives the name a cell in the current scope. A repeated declaration returns the cell of the first
// and changes nothing.
std::int32_t THalCompiler::Parser::DeclareVariable(const std::string& name, bool global) {
    auto [item, added] = compiler_.symbols_.Add(prefix_ + name);
    if (!added) return item->value;
    item->kind = SymbolKind::Variable;
    if (global) {
        if (declaringGlobals_) TakeSlot();
        // A global's cell comes from the globals_ counter. The slot taken just before is not the
        // cell of the variable.
        item->value = kGlobalCellBase + compiler_.globals_++;
    } else {
        item->value = TakeSlot();
    }
    return item->value;
}

void THalCompiler::Parser::VarSection() {
    Next();
    while (IsIdentifier()) {
        std::vector<std::string> names{tok_.text};
        Next();
        while (IsChar(',')) {
            Next();
            if (!IsIdentifier()) Expected("Variable name");
            names.push_back(tok_.text);
            Next();
        }
        std::vector<ArrayBound> bounds;
        if (IsChar(':')) {
            Next();
            if (Is(tk::ID_array)) {
                bounds = ArrayType();
            } else {
                Next();
            }
        }
        Expect(';', ";");
        Next();
        for (const std::string& name : names) {
            // An item that the host has named is not redeclared, so the name goes on meaning the
            // host's item.
            if (IsNamedItem(name)) continue;
            // Must be asked before DeclareVariable, which adds the symbol; otherwise each name
            // would seem to exist and no array would be queued.
            const bool existed = compiler_.symbols_.Find(prefix_ + name) != nullptr;
            const std::int32_t cell = DeclareVariable(name, declaringGlobals_);
            if (existed || bounds.empty()) continue;
            compiler_.symbols_.Find(prefix_ + name)->bounds = bounds;
            // The array is only noted here. Its creating instruction has to stand after an
            // opEnter, which is emitted once the declarations are done.
            pendingArrays_.push_back({cell, bounds});
        }
    }
}

void THalCompiler::Parser::LabelSection() {
    Next();
    for (;;) {
        if (!IsIdentifier()) Expected("Label name");
        auto [item, added] = compiler_.labelNames_.Add(tok_.text);
        if (!added) Error(FormatMessage("Label <%s> already defined", tok_.text));
        // The target starts unreferenced, so a label that is declared but not used passes the
        // final check in Program.
        item->value = code_.NewTarget(false);
        Next();
        if (IsChar(',')) {
            Next();
            continue;
        }
        if (IsChar(';')) {
            Next();
            return;
        }
        EitherExpected("','", "';'");
    }
}

void THalCompiler::Parser::TypeSection() {
    Next();
    if (!IsIdentifier()) {
        TokenizerError(FormatMessage("%s expected but %s found", "Identifier", tok_.text));
    }
    while (IsIdentifier()) {
        const std::string name = tok_.text;
        Next();
        if (!IsChar('=')) Error(FormatMessage("%s declaration  error", name));
        Next();
        if (Is(tk::ID_class)) {
            Next();
            if (IsChar('(')) {
                Next();
                if (!IsIdentifier()) Expected("Parent name");
                // The parent's name is read and dropped: no members are taken over from it.
                Next();
                Expect(')', ")");
                Next();
            }
        } else if (Is(tk::ID_record)) {
            Next();
        } else {
            Error("Only class declarations allowed");
        }
        ClassBody(name);
        ExpectWord(tk::ID_end, "End");
        Next();
        Expect(';', ";");
        Next();
    }
}

void THalCompiler::Parser::ClassBody(const std::string& className) {
    // The scope stays registered after the class ends, because the method bodies come later and
    // FindSymbol must still let them reach the fields.
    classScopes_.push_back(className + ".");
    const std::string savedPrefix = prefix_;
    prefix_ = className + ".";
    bool declaring = false;
    while (!Is(tk::ID_end) && !Is(kTokEnd)) {
        switch (tok_.code) {
            case tk::ID_private:
            case tk::ID_protected:
            case tk::ID_public:
            case tk::ID_published:
                declaring = true;
                Next();
                break;
            case tk::ID_procedure:
            case tk::ID_function:
            case tk::ID_constructor:
            case tk::ID_destructor:
                // Only the header is read here. The body follows outside the class under its
                // dotted name and finds this symbol again.
                Routine(true);
                break;
            case tk::ID_property:
                TokenizerError("Properties are not supported");
            case kTokIdentifier: {
                std::vector<std::string> names{tok_.text};
                Next();
                while (IsChar(',')) {
                    Next();
                    if (IsIdentifier()) {
                        names.push_back(tok_.text);
                        Next();
                    }
                }
                if (IsChar(':')) {
                    Next();
                    Next();
                }
                if (declaring) {
                    // A field becomes a global variable named after its class and itself, so it
                    // has one cell in all and not one for each object.
                    for (const std::string& field : names) DeclareVariable(field, true);
                }
                break;
            }
            default:
                Next();
        }
    }
    prefix_ = savedPrefix;
}

// Starts on the '(' and ends past the ')'. Types are passed over; only names, modes and defaults
// are kept.
void THalCompiler::Parser::Parameters(Header& header) {
    Next();
    bool defaulted = false;
    while (!IsChar(')')) {
        if (Is(kTokEnd)) Error("Unexpected end of text in a parameter list");
        ParamMode mode = ParamMode::Value;
        if (Is(tk::ID_var) || Is(tk::ID_out)) {
            mode = ParamMode::Var;
            Next();
        } else if (Is(tk::ID_const)) {
            mode = ParamMode::Const;
            Next();
        }
        std::vector<std::string> names;
        for (;;) {
            if (!IsIdentifier()) ExpectedButFound("':', ')' or ','");
            names.push_back(tok_.text);
            Next();
            if (!IsChar(':') && !IsChar(')') && !IsChar(',') && !IsChar(';') &&
                tok_.code >= kTokCharBase) {
                ExpectedButFound("':', ')' or ','");
            }
            if (!IsChar(',')) break;
            Next();
        }
        bool hasDefault = false;
        std::int32_t defaultConstant = 0;
        if (IsChar(':')) {
            Next();
            const bool array = Is(tk::ID_array);
            Next();
            if (array && Is(tk::ID_of)) {
                Next();
                Next();
            }
            if (IsChar('=')) {
                Next();
                const Operand value = ConstantExpression();
                // A var parameter needs a variable to refer to, which a constant cannot supply.
                if (mode == ParamMode::Var) {
                    TokenizerError(FormatMessage("Default parameter '%s' must be by value or const",
                                                 names.front()));
                }
                hasDefault = true;
                defaultConstant = code_.AddConstant(value.value);
            }
        }
        for (const std::string& name : names) {
            // Once one parameter has a default, all later ones need one too. CallRoutine depends
            // on this when it finds a default by its distance from the last required parameter.
            if (defaulted && !hasDefault)
                Error(FormatMessage("Default value required for '%s'", name));
            header.params.push_back({name, mode});
            // One entry for each name, not for each group: a, b: Integer = 5 adds the same
            // constant index twice.
            if (hasDefault) header.defaults.push_back(defaultConstant);
        }
        defaulted = defaulted || hasDefault;
        if (IsChar(';')) Next();
    }
    Next();
}

// Reads over each calling convention or method directive up to and past its semicolon, along with
// arguments such as a message number. The word forward is not among them; Routine handles it.
void THalCompiler::Parser::Directives() {
    for (;;) {
        switch (tok_.code) {
            case tk::ID_abstract:
            case tk::ID_cdecl:
            case tk::ID_dynamic:
            case tk::ID_message:
            case tk::ID_overload:
            case tk::ID_override:
            case tk::ID_pascal:
            case tk::ID_register:
            case tk::ID_reintroduce:
            case tk::ID_safecall:
            case tk::ID_stdcall:
            case tk::ID_virtual:
                while (!IsChar(';') && !Is(kTokEnd)) Next();
                Next();
                break;
            default:
                return;
        }
    }
}

TIdentListItem& THalCompiler::Parser::DeclareRoutine(const Header& header) {
    auto [routine, added] = compiler_.symbols_.Add(prefix_ + header.name);
    // A routine announced by a class body or a forward header keeps its first parameters, defaults
    // and target, so calls compiled in between lead to the body that follows.
    if (!added && routine->IsRoutine()) return *routine;
    routine->kind = header.isFunction ? SymbolKind::Function : SymbolKind::Procedure;
    routine->params = header.params;
    routine->defaults = header.defaults;
    routine->value = code_.NewTarget(false);
    const auto count = static_cast<std::int32_t>(header.params.size());
    const std::string scope = routine->name + ".";
    for (std::int32_t k = 0; k < count; ++k) {
        auto [param, fresh] =
            compiler_.symbols_.Add(scope + header.params[static_cast<std::size_t>(k)].name);
        if (!fresh) continue;
        param->kind = SymbolKind::Variable;
        // Cells count back from the frame in the order CallRoutine pushes. For two value
        // parameters they are -2 and -1; by reference they are kRefCellBase + 2 and kRefCellBase +
        // 1.
        param->value = header.params[static_cast<std::size_t>(k)].mode == ParamMode::Var
                           ? kRefCellBase + (count - k)
                           : k - count;
    }
    if (header.isFunction) {
        auto [result, fresh] = compiler_.symbols_.Add(scope + "RESULT");
        if (fresh) {
            result->kind = SymbolKind::Variable;
            // The result's place was reserved before the arguments, so it lies one below the
            // first: -3 for two parameters.
            result->value = -(count + 1);
        }
    }
    return *compiler_.symbols_.Find(prefix_ + header.name);
}

void THalCompiler::Parser::Routine(bool headerOnly) {
    Header header;
    header.isFunction = Is(tk::ID_function);
    Next();
    if (!IsIdentifier()) Expected("Program name");
    header.name = tok_.text;
    Next();
    while (IsChar('.')) {
        Next();
        if (!IsIdentifier()) Expected("Program name");
        // A method's dotted name is joined into one, which matches the symbol its class body
        // declared.
        header.name += "." + tok_.text;
        Next();
    }
    if (IsChar('(')) Parameters(header);
    if (IsChar(':')) {
        if (!header.isFunction) Error("Procedure can't have a result type");
        Next();
        Next();
    }
    Expect(';', ";");
    Next();
    Directives();
    // Declared before its body is compiled, so that the routine can call itself.
    TIdentListItem& routine = DeclareRoutine(header);
    if (headerOnly) return;
    if (Is(tk::ID_forward)) {
        Next();
        if (IsChar(';')) Next();
        return;
    }
    while (IsChar(';')) Next();
    if (tok_.code >= kTokCharBase) Error("Unknown directive : " + tok_.text);
    RoutineBody(routine);
}

// Compiles one body with a frame of its own. An outer routine may be in the middle of its
// declarations at this point, so its state is put aside first and restored at the end.
void THalCompiler::Parser::RoutineBody(TIdentListItem& routine) {
    const std::string savedPrefix = prefix_;
    const std::int32_t savedSlots = compiler_.slots_;
    const std::int32_t savedMax = maxSlots_;
    const bool savedGlobals = declaringGlobals_;
    const std::int32_t savedBreak = breakTarget_;
    const std::int32_t savedContinue = continueTarget_;
    std::vector<PendingArray> savedArrays = std::move(pendingArrays_);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    pendingArrays_.clear();
    prefix_ = routine.name + ".";
    compiler_.slots_ = 0;
    maxSlots_ = 0;
    declaringGlobals_ = false;
    breakTarget_ = -1;
    continueTarget_ = -1;

    // Nested routines emit their code during this call. The target is defined only afterwards, so
    // a call to this routine enters behind them.
    Declarations();
    const std::int32_t target = routine.value;
    code_.DefineTarget(target);
    code_.Target(target).referenced = true;
    // Both operands are placeholders: A receives the frame size when the body is done, and B the
    // symbol's index at the end of Program.
    const std::int32_t enter = Emit(opEnter, 0, -1);
    routineEntries_.push_back({routine.name, enter});
    // Local arrays are created right after opEnter, so each call starts with new ones.
    EmitPendingArrays(pendingArrays_);
    ExpectWord(tk::ID_begin, "begin");
    Next();
    Sequence({tk::ID_end});
    ExpectWord(tk::ID_end, "End");
    Next();
    Emit(opReturn);
    // Has to precede the restoring below, which brings back the outer routine's maximum.
    code_[enter].a = maxSlots_;

    prefix_ = savedPrefix;
    compiler_.slots_ = savedSlots;
    maxSlots_ = savedMax;
    declaringGlobals_ = savedGlobals;
    breakTarget_ = savedBreak;
    continueTarget_ = savedContinue;
    pendingArrays_ = std::move(savedArrays);
    Expect(';', ";");
    Next();
}

// Emits the number of dimensions and then the bounds in pairs: array[1..3, 0..4] gives a count of
// 2 and the words 1, 3, 0, 4, which fill two data instructions.
void THalCompiler::Parser::EmitPendingArrays(const std::vector<PendingArray>& arrays) {
    for (const PendingArray& array : arrays) {
        Emit(opNewArray, array.cell, static_cast<std::int32_t>(array.bounds.size()));
        std::vector<std::int32_t> words;
        for (const ArrayBound& bound : array.bounds) {
            words.push_back(bound.low);
            words.push_back(bound.high);
        }
        EmitDataWords(words);
    }
}

// --- Program ----------------------------------------------------------------------------------

std::int32_t THalCompiler::Parser::Program() {
    // Routine bodies are emitted before the main block, so the very first instruction jumps over
    // them.
    const std::int32_t mainTarget = code_.NewTarget(true);
    code_.AddFixup(Emit(opJump, mainTarget, 0), CodeList::Field::A);
    // The main program is entered as a procedure with an empty name, so its target is turned into
    // an address together with those of the routines.
    auto [program, added] = compiler_.symbols_.Add("");
    program->kind = SymbolKind::Procedure;
    program->value = mainTarget;
    Next();
    if (Is(tk::ID_program) || Is(tk::ID_unit)) {
        Next();
        if (!IsIdentifier()) Expected("Program name");
        Next();
        Expect(';', ";");
        Next();
    }
    Declarations();
    code_.DefineTarget(mainTarget);
    const std::int32_t enter = Emit(opEnter, 0, -1);
    if (Is(tk::ID_begin)) {
        Next();
        Sequence({tk::ID_end});
        ExpectWord(tk::ID_end, "End");
    } else if (!Is(tk::ID_end) && !Is(kTokEnd)) {
        Expected("begin");
    }
    Emit(opHalt);
    code_[enter].a = maxSlots_ + 1;

    // A second entry point that creates the global arrays and halts. The main code does not pass
    // through it, so its address is returned to the caller.
    const std::int32_t initEntry = Emit(opEnter, 0, 0);
    EmitPendingArrays(pendingArrays_);
    Emit(opHalt);

    for (const RoutineEntry& entry : routineEntries_) {
        code_[entry.enterAddress].b = compiler_.symbols_.IndexOf(entry.name);
    }
    for (std::int32_t k = 0; k < compiler_.symbols_.Count(); ++k) {
        TIdentListItem& symbol = compiler_.symbols_[k];
        if (!symbol.IsRoutine()) continue;
        const TIDLabelItem& target = code_.Target(symbol.value);
        // Has to come before the fixups: a called routine without a body has a target still at
        // position 0, and the call would go there. One that is declared but not called is
        // accepted.
        if (target.referenced && !target.set) {
            Error(FormatMessage("Procedure %s not found", symbol.name));
        }
    }
    code_.ApplyFixups();
    for (std::int32_t k = 0; k < compiler_.symbols_.Count(); ++k) {
        TIdentListItem& symbol = compiler_.symbols_[k];
        // From here on the value is a code address and no longer a target number, so it must not
        // be passed to Target again.
        if (symbol.IsRoutine()) symbol.value = code_.Target(symbol.value).position;
    }
    // Follows jumps by their addresses, so it has to come after ApplyFixups.
    code_.OptimiseJumps();
    for (const TIDLabelItem& target : code_.Targets()) {
        // Routines were checked above with a message that names them; what this catches is a label
        // used by a jump but not placed.
        if (target.referenced && !target.set) Error("Label declared and referenced, but not set");
    }
    return initEntry;
}

}  // namespace koralind::script::delphi
