/*
 * Parses expressions by recursive descent, from relations through sums and products down to
 * factors, and emits code while it reads. Each level hands back an Operand that is either a
 * constant, for which no code exists yet, or a cell holding the value. Constants fold with each
 * other until something needs them in a cell, and then Load emits them. An operator leaves its
 * result in the cell of its left operand, so that cell must be a temporary. An operand's codeStart
 * marks where its code begins, which lets a mere variable read be taken back and the variable used
 * in place.
 */
#include "platform/variant_convert.h"
#include "platform/variant_ops.h"
#include "script/delphi/compiler_parser.h"
#include "script/delphi/errors.h"
#include "script/delphi/vm_step.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::delphi {

using platform::Variant;
namespace tk = tokenizer;

namespace {

// What the program would compute: folding runs the virtual machine's own step.
Variant Fold(std::int32_t opcode, const Variant& a, const Variant& b, const DelphiHost* host) {
    // OperatorStep leaves its result in left. For opNot, which has one operand, Factor passes an
    // Empty Variant as b.
    Cell left = Cell::FromVariant(a);
    const Cell right = Cell::FromVariant(b);
    OperatorStep(opcode, left, right, host);
    return left.ToVariant();
}

// An Integer is negated in unsigned arithmetic, so that -2147483648 wraps to itself instead of
// overflowing. Other kinds go through the machine's opNeg.
Variant FoldNegate(const Variant& a) {
    Cell value = Cell::FromVariant(a);
    if (value.IsInteger()) {
        value.SetInteger(
            static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value.Integer())));
    } else {
        VariantUnary(opNeg, value);
    }
    return value.ToVariant();
}

// Decides whether adding the constant may become opInc. Other types, such as the string '1' or
// True, answer false and keep opAdd.
bool IsNumericOne(const Variant& value) {
    switch (value.VarType()) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varSingle:
        case platform::varDouble:
            return platform::VarToDouble(value) == 1.0;
        default:
            return false;
    }
}

// A value whose conversion throws counts as not zero and goes on to the division itself.
bool IsZero(const Variant& value) {
    try {
        return platform::VarIsNumeric(value) && platform::VarToDouble(value) == 0.0;
    } catch (const std::exception&) {
        return false;
    }
}

// Here second is the token after first: '<' then '>' gives opNe, while '<' then a name gives opLt.
// Nothing is consumed, so the caller must step over a second character that belongs to the
// operator.
std::int32_t RelationOpcode(std::int32_t first, std::int32_t second) {
    if (first == CharToken('=')) return opEq;
    if (first == CharToken('<')) {
        if (second == CharToken('>')) return opNe;
        if (second == CharToken('=')) return opLe;
        return opLt;
    }
    if (first == CharToken('>')) return second == CharToken('=') ? opGe : opGt;
    return -1;
}

}  // namespace

// Emits nothing. codeStart is the present end of the code, which is where a Load straight
// afterwards would put its instruction.
THalCompiler::Parser::Operand THalCompiler::Parser::ConstOperand(Variant value) {
    Operand operand;
    operand.isConst = true;
    operand.value = std::move(value);
    operand.codeStart = code_.Size();
    return operand;
}

// Relies on folding: 2 * 3 + 1 arrives here as the constant 7 with no code emitted, while a
// variable, a call or an indexed value has isConst cleared.
THalCompiler::Parser::Operand THalCompiler::Parser::ConstantExpression() {
    Operand value = Expression();
    if (!value.isConst) Error("Constant expression expected");
    return value;
}

// Combines two operands that have already been parsed and leaves the result in left, either as a
// folded constant or in left's cell. The right operand is spent afterwards.
void THalCompiler::Parser::Binary(std::int32_t opcode, Operand& left, Operand& right) {
    if (left.isConst && right.isConst) {
        left.value = Fold(opcode, left.value, right.value, host_);
        return;
    }
    if (right.isConst) {
        Load(left);
        // Adding one needs no constant operand: the cell is incremented in place.
        if (opcode == opAdd && IsNumericOne(right.value)) {
            Emit(opInc, left.cell, 0);
            return;
        }
        // Division by a constant becomes multiplication by its reciprocal: x / 4 is emitted as x *
        // 0.25. Zero has to be refused first, because the reciprocal is computed here and not by
        // the running program.
        if (opcode == opDivide) {
            if (IsZero(right.value)) Error("Division by zero");
            const Variant reciprocal = platform::VarDiv(Variant(1), right.value);
            Emit(opMul + kConstOperandBase, left.cell, code_.AddConstant(reciprocal));
            return;
        }
        // With kConstOperandBase added to the opcode, B is an index into the constant table and
        // not a cell.
        Emit(opcode + kConstOperandBase, left.cell, code_.AddConstant(right.value));
        return;
    }
    std::int32_t rightCell = right.cell;
    if (left.isConst) {
        // Loading left emits after the code of right, so a move that read right is no longer the
        // last instruction and has to stay. The result goes to the new cell of left.
        Load(left);
    } else if (IsPlainVariableRead(right)) {
        // Right is only a move from a variable to a temporary. The move is dropped and the
        // variable read directly: a * b becomes a move of a and one opMul that names the cell of
        // b. The variable is not written, since the result goes to left.
        rightCell = code_.Code().back().b;
        code_.TruncateTo(right.codeStart);
        GiveBackSlot();
    }
    Emit(opcode, left.cell, rightCell);
}

// The right side comes as a method and not as a parsed Operand, because the jump must be emitted
// before its code. In a or b, a true a jumps past b, and the result is then the value already in
// left's cell, the same cell in which Binary leaves the result otherwise.
void THalCompiler::Parser::ShortCircuit(std::int32_t opcode, Operand& left,
                                        Operand (Parser::*operand)()) {
    // A constant left side gets no test and no jump; the right side is compiled in full and
    // combined as usual.
    if (left.isConst) {
        Operand right = (this->*operand)();
        Binary(opcode, left, right);
        return;
    }
    const std::int32_t done = code_.NewTarget(true);
    const std::int32_t jump = Emit(opcode == opOr ? opJumpIfTrue : opJumpIfFalse, left.cell, done);
    // The destination is in B, since A holds the tested cell. Only a fixup is recorded, not a
    // statement jump as EmitJump does.
    code_.AddFixup(jump, CodeList::Field::B);
    Operand right = (this->*operand)();
    Binary(opcode, left, right);
    code_.DefineTarget(done);
}

// Takes at most one relation: in a = b = c the second '=' is left as the current token for the
// caller.
THalCompiler::Parser::Operand THalCompiler::Parser::Expression() {
    Operand left = SimpleExpression();
    const std::int32_t first = tok_.code;
    if (first != CharToken('=') && first != CharToken('<') && first != CharToken('>')) return left;
    Next();
    std::int32_t opcode = RelationOpcode(first, tok_.code);
    // The operators <=, >= and <> arrive as two character tokens, and the second is stepped over
    // here. After a plain '<', '>' or '=' the current token already begins the right operand.
    if (opcode == opNe || opcode == opLe || (opcode == opGe && first == CharToken('>'))) Next();
    Operand right = SimpleExpression();
    Binary(opcode, left, right);
    left.codeStart = std::min(left.codeStart, right.codeStart);
    return left;
}

// The loop makes operators of one level group from the left: 10 - 3 - 2 folds to 7 and then to 5.
THalCompiler::Parser::Operand THalCompiler::Parser::SimpleExpression() {
    Operand left = Term();
    const std::int32_t start = left.codeStart;
    for (;;) {
        std::int32_t opcode = -1;
        if (IsChar('+')) opcode = opAdd;
        if (IsChar('-')) opcode = opSub;
        if (Is(tk::ID_or)) opcode = opOr;
        if (Is(tk::ID_xor)) opcode = opXor;
        if (opcode < 0) break;
        Next();
        if (opcode == opOr) {
            ShortCircuit(opOr, left, &Parser::Term);
        } else {
            Operand right = Term();
            Binary(opcode, left, right);
        }
    }
    left.codeStart = start;
    return left;
}

// The word and belongs to this level and or to the one above, so a or b and c groups b and c
// first. As in Pascal, both bind tighter than a relation, and a = 1 and b = 2 needs parentheses.
THalCompiler::Parser::Operand THalCompiler::Parser::Term() {
    Operand left = Factor();
    const std::int32_t start = left.codeStart;
    for (;;) {
        std::int32_t opcode = -1;
        if (IsChar('*')) opcode = opMul;
        if (IsChar('/')) opcode = opDivide;
        if (Is(tk::ID_div)) opcode = opIntDiv;
        if (Is(tk::ID_mod)) opcode = opMod;
        if (Is(tk::ID_and)) opcode = opAnd;
        if (Is(tk::ID_shl)) opcode = opShl;
        if (Is(tk::ID_shr)) opcode = opShr;
        if (opcode < 0) break;
        Next();
        if (opcode == opAnd) {
            ShortCircuit(opAnd, left, &Parser::Factor);
        } else {
            Operand right = Factor();
            Binary(opcode, left, right);
        }
    }
    left.codeStart = start;
    return left;
}

// Parentheses, signs, not and bracketed lists all recurse through here, so counting the depth here
// bounds the recursion of the whole expression parser. The guard's destructor lowers the count on
// every way out, an exception included.
THalCompiler::Parser::Operand THalCompiler::Parser::Factor() {
    struct Guard {
        int& depth;
        ~Guard() { --depth; }
    } guard{++depth_};
    if (depth_ > kMaxNesting) Error("Nesting too deep");
    const std::int32_t start = code_.Size();
    Operand result;
    switch (tok_.code) {
        case tk::ID_not: {
            Next();
            // Only a factor is negated: not a = b means (not a) = b.
            result = Factor();
            if (result.isConst) {
                result.value = Fold(opNot, result.value, Variant(), host_);
            } else {
                Emit(opNot, result.cell, 0);
            }
            break;
        }
        case tk::ID_nil:
            Next();
            // The word nil is the Integer constant 0, so it folds and compares like one.
            result = ConstOperand(Variant(0));
            break;
        case kTokInteger:
            result = ConstOperand(Variant(tok_.integerValue));
            Next();
            break;
        case kTokReal:
            result = ConstOperand(Variant(tok_.realValue));
            Next();
            break;
        case kTokString:
            result = ConstOperand(Variant(tok_.stringValue));
            Next();
            break;
        case kTokIdentifier:
            // This path sets codeStart itself and so skips the common ending below.
            return IdentifierFactor();
        default:
            if (IsChar('-')) {
                Next();
                // The sign binds to the next factor alone. For -2147483648 the literal 2147483648
                // has already wrapped to -2147483648, and FoldNegate leaves that value as it is.
                result = Factor();
                if (result.isConst) {
                    result.value = FoldNegate(result.value);
                } else {
                    Emit(opNeg, result.cell, 0);
                }
            } else if (IsChar('+')) {
                Next();
                result = Factor();
            } else if (IsChar('(')) {
                Next();
                result = Expression();
                Expect(')', ")");
                Next();
            } else if (IsChar('[')) {
                result = OpenArray();
            } else {
                ExpectedButFound("Expression");
            }
    }
    // The start is taken again from before any parenthesis or sign. A variable in parentheses thus
    // still has exactly one instruction after codeStart and counts as a plain variable read.
    result.codeStart = start;
    return result;
}

// Every element is evaluated into a cell of its own before the array is made. An empty pair of
// brackets is refused.
THalCompiler::Parser::Operand THalCompiler::Parser::OpenArray() {
    const std::int32_t start = code_.Size();
    Next();
    if (IsChar(']')) ExpectedButFound("Expression");
    std::vector<std::int32_t> cells;
    for (;;) {
        Operand element = Expression();
        cells.push_back(Load(element));
        if (!IsChar(',')) break;
        Next();
    }
    if (!IsChar(']')) ExpectedButFound("]");
    Next();
    Operand array;
    array.cell = TakeSlot();
    array.codeStart = start;
    Emit(opNewOpenArray, array.cell, static_cast<std::int32_t>(cells.size()));
    // An instruction has two operands, too few for index, element and array, so the array's cell
    // travels in A of an opNop after each opArrayInit. The pair must stay together.
    for (std::size_t k = 0; k < cells.size(); ++k) {
        Emit(opArrayInit, static_cast<std::int32_t>(k), cells[k]);
        Emit(opNop, array.cell, 0);
    }
    return array;
}

// The order of the tests is the order of precedence: True and False, declared symbols, declared
// constants, Unassigned, the host's constants, Evaluate, class names, and last a name resolved at
// run time. A script variable called Evaluate therefore hides the built-in word.
THalCompiler::Parser::Operand THalCompiler::Parser::IdentifierFactor() {
    // A copy is needed, since Next overwrites tok_ while the name is still in use.
    const std::string name = tok_.text;
    const std::int32_t start = code_.Size();
    if (SameName(name, "True") || SameName(name, "False")) {
        Next();
        return ConstOperand(Variant(SameName(name, "True")));
    }
    Operand result;
    result.codeStart = start;
    if (TIdentListItem* symbol = FindSymbol(name)) {
        if (symbol->kind == SymbolKind::Procedure) Error("Invalid procedure usage");
        if (symbol->kind == SymbolKind::Function) {
            result = CallRoutine(*symbol);
        } else {
            Next();
            NoteVariableUse(symbol->value);
            if (IsChar('(')) {
                result = CallExternal(symbol->value);
            } else {
                result.cell = TakeSlot();
                // The variable is copied to a temporary because operators write into their left
                // cell and would otherwise change the variable. This move is the instruction
                // IsPlainVariableRead looks for.
                Emit(opMove, result.cell, symbol->value);
            }
        }
        result.codeStart = start;
        Postfix(result, false);
        return result;
    }
    if (const Variant* constant = compiler_.declConsts_.Find(name)) {
        Next();
        // An indexed constant has to be in a cell, as Postfix emits code that reads its container
        // from one.
        if (!IsChar('[')) return ConstOperand(*constant);
        Load(result = ConstOperand(*constant));
        Postfix(result, false);
        return result;
    }
    if (SameName(name, "Unassigned")) {
        Next();
        return ConstOperand(Variant());
    }
    if (host_ != nullptr && host_->IsConstRegistered(name)) {
        Next();
        return ConstOperand(host_->GetRegisteredConst(name));
    }
    if (SameName(name, "Evaluate")) {
        Next();
        result = Expression();
        Emit(opEvaluate, Load(result), 0);
        result.codeStart = start;
        return result;
    }
    // A cast such as TButton(x) yields x itself, and no conversion is emitted. Without the
    // parenthesis the class name goes on to the late-bound lookup.
    if (host_ != nullptr && host_->IsClassRegistered(name) && PeekCode() == CharToken('(')) {
        Next();
        Next();
        result = Factor();
        Expect(')', ")");
        Next();
        if (IsChar('[') || IsChar('.')) {
            Load(result);
            Postfix(result, false);
        }
        result.codeStart = start;
        return result;
    }
    // Under the strict check a name that neither the host nor its items know is an error now;
    // otherwise its lookup is left to run time.
    if (host_ != nullptr && host_->StrictSyntaxCheck() && !host_->ScripterKnowsName(name) &&
        !host_->IsIdentRegistered(name) && !IsNamedItem(name)) {
        Error(FormatMessage("Unknown identifier: %s", name));
    }
    bool stored = false;
    result = LateBoundChain(true, false, stored);
    result.codeStart = start;
    return result;
}

// Starts on the opening bracket and ends past the closing one. The result holds at least one cell,
// because Expression fails on an empty list; Postfix counts on this when it uses the first.
std::vector<std::int32_t> THalCompiler::Parser::IndexList(char close) {
    Next();
    std::vector<std::int32_t> cells;
    for (;;) {
        Operand index = Expression();
        cells.push_back(Load(index));
        if (!IsChar(',')) break;
        Next();
    }
    if (!IsChar(close)) ExpectedButFound(std::string(1, close));
    Next();
    return cells;
}

// Applies the indexes and members that follow an operand. It returns true once it has compiled an
// assignment to the last of them, and then the operand holds no value to read.
bool THalCompiler::Parser::Postfix(Operand& operand, bool allowStore) {
    for (;;) {
        if (IsChar('[')) {
            // The container is read in place: a plain variable is not copied for the access.
            std::int32_t container = operand.cell;
            if (IsPlainVariableRead(operand)) {
                container = code_.Code().back().b;
                code_.TruncateTo(operand.codeStart);
                GiveBackSlot();
            } else {
                container = Load(operand);
            }
            std::vector<std::int32_t> indexes = IndexList(']');
            if (allowStore && IsAssign()) {
                Next();
                Next();
                Operand value = Expression();
                const std::int32_t valueCell = Load(value);
                // One index fits in A, with the value's cell as a data word. With more, A holds
                // their number and the value follows them: a[1, 2] := x has three data words,
                // which is one further instruction.
                if (indexes.size() == 1) {
                    Emit(opIndexStore, indexes[0], container);
                    EmitDataWords({valueCell});
                } else {
                    Emit(opIndexStoreN, static_cast<std::int32_t>(indexes.size()), container);
                    indexes.push_back(valueCell);
                    EmitDataWords(indexes);
                }
                return true;
            }
            Emit(opIndexN, static_cast<std::int32_t>(indexes.size()), container);
            EmitDataWords(indexes);
            operand.isConst = false;
            // The element lands in the cell of the first index, a temporary that is no longer
            // needed as an index. The loop can then index the result again, as in a[1][2].
            operand.cell = indexes[0];
            continue;
        }
        if (IsChar('.')) {
            std::int32_t object = operand.cell;
            if (IsPlainVariableRead(operand)) {
                object = code_.Code().back().b;
                code_.TruncateTo(operand.codeStart);
                GiveBackSlot();
            } else {
                object = Load(operand);
            }
            // This push is closed by the opPopObj at the end of LateBoundChain.
            Emit(opPushObj, object, 0);
            Next();
            bool stored = false;
            Operand member = LateBoundChain(false, allowStore, stored);
            operand.isConst = false;
            operand.cell = member.cell;
            return stored;
        }
        return false;
    }
}

std::vector<std::int32_t> THalCompiler::Parser::LateBoundArguments(char close) {
    Next();
    std::vector<std::int32_t> cells;
    if (IsChar(close)) {
        Next();
        return cells;
    }
    for (;;) {
        Operand argument = Expression();
        if (IsPlainVariableRead(argument)) {
            // A variable goes by reference, so that a native routine can change it.
            code_[code_.Size() - 1].opcode = opMakeRef;
        }
        cells.push_back(Load(argument));
        if (IsChar(',')) {
            Next();
            continue;
        }
        if (!IsChar(close)) EitherExpected(")", "]");
        Next();
        return cells;
    }
}

// Compiles a run such as a.b(c).d with one result cell that each link reads into in turn. With
// global set the first name is looked up by itself and the later ones as members; otherwise all
// are members of the object pushed by the caller.
THalCompiler::Parser::Operand THalCompiler::Parser::LateBoundChain(bool global, bool allowPut,
                                                                   bool& stored) {
    Operand result;
    result.codeStart = code_.Size();
    result.cell = TakeSlot();
    stored = false;
    for (bool first = true;; first = false) {
        // A reserved word has a code below kTokCharBase and passes, so a member may bear such a
        // name.
        if (!IsIdentifier() && tok_.code >= kTokCharBase) Expected("Identifier");
        const std::int32_t name = code_.AddName(tok_.text);
        const bool onChain = !(global && first);
        Next();
        bool hasArguments = false;
        std::vector<std::int32_t> arguments;
        if (IsChar('(') || IsChar('[')) {
            const char close = IsChar('(') ? ')' : ']';
            arguments = LateBoundArguments(close);
            // Empty parentheses count as no arguments: f() compiles to the same instruction as f.
            hasArguments = !arguments.empty();
        }
        if (allowPut && IsAssign()) {
            Next();
            Next();
            Operand value = Expression();
            // The value goes last among the arguments: o.Items[2] := 5 emits opPutMember with a
            // count of 2, then the cell of 2 and the cell of 5.
            arguments.push_back(Load(value));
            Emit(opPutMember, name, static_cast<std::int32_t>(arguments.size()));
            EmitDataWords(arguments);
            stored = true;
            break;
        }
        if (hasArguments) {
            Emit(onChain ? opCallMember : opCallName, result.cell,
                 static_cast<std::int32_t>(arguments.size()));
            // The name's index leads the data words but is not counted in B: two arguments give a
            // count of 2 and three words.
            std::vector<std::int32_t> words{name};
            words.insert(words.end(), arguments.begin(), arguments.end());
            EmitDataWords(words);
        } else {
            Emit(onChain ? opGetMember : opGetName, result.cell, name);
        }
        if (!IsChar('.')) break;
        Next();
    }
    Emit(opPopObj);
    return result;
}

// The order on the stack is fixed: the place for the result, then the arguments from left to
// right. DeclareRoutine numbers the parameter and result cells by this order, so the two must
// change together.
THalCompiler::Parser::Operand THalCompiler::Parser::CallRoutine(TIdentListItem& routine) {
    const std::int32_t start = code_.Size();
    Next();
    if (routine.kind == SymbolKind::Function) Emit(opReserve);
    const std::int32_t count = routine.ParamCount();
    std::int32_t given = 0;
    if (IsChar('(')) {
        Next();
        while (!IsChar(')')) {
            if (given >= count) Error("Bad parameters count");
            if (routine.params[static_cast<std::size_t>(given)].mode == ParamMode::Var) {
                Emit(opPushRef, VariableOperand("Variable name"), 0);
            } else {
                Operand argument = Expression();
                // A constant is pushed from the table directly and takes no slot.
                if (argument.isConst) {
                    Emit(opPushConst, code_.AddConstant(argument.value), 0);
                } else {
                    Emit(opPush, argument.cell, 0);
                }
            }
            ++given;
            if (!IsChar(',')) break;
            Next();
        }
        Expect(')', ")");
        Next();
    }
    if (given < routine.RequiredParamCount()) Error("Bad parameters count");
    // Defaults belong to the last parameters. With three parameters, one of them required, a call
    // that gives two starts at k = 2 and pushes defaults[1].
    for (std::int32_t k = given; k < count; ++k) {
        Emit(opPushConst,
             routine.defaults[static_cast<std::size_t>(k - routine.RequiredParamCount())], 0);
    }
    // The body may still be to come, so the call holds the target's number until the fixups. The
    // mark lets Program report a routine that is called but has no body.
    code_.Target(routine.value).referenced = true;
    code_.AddFixup(Emit(opCall, routine.value, 0), CodeList::Field::A);
    Operand result;
    result.codeStart = start;
    if (routine.kind == SymbolKind::Function) {
        result.cell = TakeSlot();
        Emit(opPop, result.cell, 0);
    }
    return result;
}

// Calls through the value of a variable. Unlike CallRoutine it keeps the arguments in cells,
// listed as data words, but the result likewise goes through a reserved place that is popped at
// the end.
THalCompiler::Parser::Operand THalCompiler::Parser::CallExternal(std::int32_t variableCell) {
    const std::int32_t start = code_.Size();
    Emit(opReserve);
    Next();
    std::vector<std::int32_t> arguments;
    while (!IsChar(')')) {
        Operand argument = Expression();
        if (IsPlainVariableRead(argument)) {
            // A variable goes by reference, so that the routine's var parameters reach it.
            code_[code_.Size() - 1].opcode = opMakeRef;
        }
        arguments.push_back(Load(argument));
        if (!IsChar(',')) break;
        Next();
    }
    Expect(')', ")");
    Next();
    Emit(opCallExternal, variableCell, static_cast<std::int32_t>(arguments.size()));
    EmitDataWords(arguments);
    Operand result;
    result.codeStart = start;
    result.cell = TakeSlot();
    Emit(opPop, result.cell, 0);
    return result;
}

}  // namespace koralind::script::delphi
