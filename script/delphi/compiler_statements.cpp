/*
 * Translates Pascal statements into virtual machine instructions in a single pass, emitting code
 * while tokens are read. Statement picks a handler from the current token, and the compound forms
 * call back into Statement or Sequence for their bodies; a handler starts on its first token and
 * leaves tok_ on the token after the statement, so the caller deals with the separator. Handlers
 * share the slot counter, the code list and the current loop's break and continue targets. Jumps
 * name a target number that DefineTarget ties to a place in the code, often after the jump was
 * emitted. Assign, IfStatement and ForStatement also rewrite or drop instructions just emitted, so
 * they depend on exactly what the expression before them left at the end of the code.
 */
#include "script/delphi/compiler_parser.h"
#include "script/delphi/errors.h"
#include "script/delphi/vm_values.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script::delphi {

using platform::Variant;
namespace tk = tokenizer;

namespace {

// Gives the slots a statement took for its temporaries back when it ends; the frame size keeps
// the largest number in use at once.
class SlotScope {
public:
    explicit SlotScope(std::int32_t& slots) : slots_(slots), saved_(slots) {}
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;
    // Restoring the saved count, rather than subtracting a number of slots taken, stays right when
    // a peephole has already given a slot back.
    ~SlotScope() { slots_ = saved_; }

private:
    std::int32_t& slots_;
    std::int32_t saved_;
};

// Counts how many guarded calls are open at once. The count goes up before TooDeep can be asked,
// so exactly kMaxNesting levels are accepted, and the destructor lowers it however the call is
// left.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    ~NestingGuard() { --depth_; }
    bool TooDeep() const { return depth_ > THalCompiler::kMaxNesting; }

private:
    int& depth_;
};

// An opcode above kConstOperandBase is the same operation with a constant's index in its b field
// instead of a cell, so the base is taken off before the test. The range test relies on the
// comparison opcodes lying together from opGe to opLt.
bool IsComparison(std::int32_t opcode) {
    const std::int32_t base = opcode > kConstOperandBase ? opcode - kConstOperandBase : opcode;
    return base >= opGe && base <= opLt;
}

// Maps a comparison to the instruction that skips the one after it when the comparison holds,
// keeping the constant-operand form: opGt + kConstOperandBase gives opSkipGt + kConstOperandBase.
// The default branch stands for opLt, so a caller must have checked IsComparison first; any other
// opcode would silently become opSkipLt.
std::int32_t SkipFor(std::int32_t comparison) {
    const bool constant = comparison > kConstOperandBase;
    const std::int32_t base = constant ? comparison - kConstOperandBase : comparison;
    std::int32_t skip = opNop;
    switch (base) {
        case opGe:
            skip = opSkipGe;
            break;
        case opEq:
            skip = opSkipEq;
            break;
        case opLe:
            skip = opSkipLe;
            break;
        case opNe:
            skip = opSkipNe;
            break;
        case opGt:
            skip = opSkipGt;
            break;
        default:
            skip = opSkipLt;
            break;
    }
    return constant ? skip + kConstOperandBase : skip;
}

// An instruction that works in place on its a cell: x := x op y may become it.
bool IsInPlaceOperation(std::int32_t opcode) {
    const std::int32_t base = opcode > kConstOperandBase ? opcode - kConstOperandBase : opcode;
    return (base >= opAdd && base <= opLt) || base == opNeg || base == opInc || base == opDec;
}

}  // namespace

// Reads statements up to a terminator or the end of the source and leaves that token unread. Since
// the end of the source also stops it, callers check for the closing word themselves, which is how
// a missing one gets reported.
void THalCompiler::Parser::Sequence(std::initializer_list<std::int32_t> terminators) {
    const auto ends = [&]() {
        if (Is(kTokEnd)) return true;
        for (const std::int32_t code : terminators) {
            if (Is(code)) return true;
        }
        return false;
    };
    while (!ends()) {
        Statement();
        // A last statement needs no semicolon before its closing word. Extra semicolons are
        // harmless too: Statement returns at once on one without reading it, and it is consumed
        // here.
        if (IsChar(';')) {
            Next();
        } else if (!Is(tk::ID_end) && !Is(tk::ID_until) && !IsChar(':') && !ends()) {
            Expected(";");
        }
    }
}

void THalCompiler::Parser::Statement() {
    NestingGuard nesting(depth_);
    // Nested statements recurse through here, so this limit bounds the parser's own stack use on
    // deeply nested source.
    if (nesting.TooDeep()) Error("Nesting too deep");
    // Temporaries last until the whole statement is compiled, bodies included. That keeps a for
    // limit or a case selector in its cell while nested statements take slots above it.
    SlotScope temporaries(compiler_.slots_);
    switch (tok_.code) {
        case tk::ID_begin:
            Next();
            Sequence({tk::ID_end});
            ExpectWord(tk::ID_end, "End");
            Next();
            return;
        case tk::ID_if:
            IfStatement();
            return;
        case tk::ID_while:
            WhileStatement();
            return;
        case tk::ID_repeat:
            RepeatStatement();
            return;
        case tk::ID_for:
            ForStatement();
            return;
        case tk::ID_case:
            CaseStatement();
            return;
        case tk::ID_with:
            WithStatement();
            return;
        case tk::ID_try:
            TryStatement();
            return;
        case tk::ID_raise:
            Next();
            // A message is read only when a parenthesis follows; otherwise -1 goes in place of the
            // message's cell.
            if (IsChar('(')) {
                Operand message = Expression();
                Emit(opRaise, Load(message), 0);
            } else {
                Emit(opRaise, -1, 0);
            }
            return;
        case tk::ID_exit:
            Next();
            Emit(opReturn);
            return;
        case tk::ID_break:
            Next();
            LoopJump(breakTarget_, "Break outside of loop");
            return;
        case tk::ID_continue:
            Next();
            LoopJump(continueTarget_, "Continue outside of loop");
            return;
        case tk::ID_goto: {
            Next();
            TIdentListItem* label =
                IsIdentifier() ? compiler_.labelNames_.Find(tok_.text) : nullptr;
            if (label == nullptr) Error(FormatMessage("Label <%s> not defined", tok_.text));
            // The label's value is a target number, not an address, so a goto may come before the
            // place where the label stands.
            code_.Target(label->value).referenced = true;
            EmitJump(opJump, label->value);
            Next();
            return;
        }
        case kTokIdentifier:
            IdentifierStatement();
            return;
        default:
            // An empty statement emits nothing and leaves the semicolon for the caller, as in "if
            // a then ;".
            if (IsChar(';')) return;
            Error(FormatMessage("Unknown identifier: %s", tok_.text));
    }
}

// A negative target means no loop is open, which is the state the target fields start in. Loops
// put the outer targets back when they end, so a jump belongs to the innermost loop around it.
void THalCompiler::Parser::LoopJump(std::int32_t target, const char* outside) {
    if (target < 0) Error(outside);
    EmitJump(opJump, target);
}

// Stores a value in a variable, where possible by changing the code that computed it instead of
// adding a move. Everything from value.codeStart to the end of the code must belong to this value,
// since the number of instructions there decides which shortcut is tried.
void THalCompiler::Parser::Assign(std::int32_t cell, Operand& value) {
    Load(value);
    const std::int32_t length = code_.Size() - value.codeStart;
    const std::int32_t temp = value.cell;
    // GiveBackSlot just lowers the counter, so a temporary can be released early only if it was
    // the last slot taken.
    const bool lastSlot = temp == compiler_.slots_ - 1;
    // A single load can write straight to the variable: for x := y, "opMove temp, y" becomes
    // "opMove x, y" and temp is no longer needed.
    if (length == 1 && lastSlot) {
        Instruction& load = code_[value.codeStart];
        if ((load.opcode == opLoadConst || load.opcode == opMove || load.opcode == opLoadInt) &&
            load.a == temp) {
            load.a = cell;
            GiveBackSlot();
            return;
        }
    }
    // For x := x + y, the pair "opMove temp, x" and "opAdd temp, y" becomes the one instruction
    // "opAdd x, y". The operation keeps its own line and column, so its source position survives
    // the merge.
    if (length == 2 && lastSlot) {
        Instruction& move = code_[value.codeStart];
        const Instruction operation = code_[value.codeStart + 1];
        if (move.opcode == opMove && move.a == temp && move.b == cell && operation.a == temp &&
            IsInPlaceOperation(operation.opcode)) {
            move = {cell, operation.b, operation.opcode, operation.line, operation.column};
            code_.TruncateTo(value.codeStart + 1);
            GiveBackSlot();
            return;
        }
    }
    if (length > 2 && InPlaceOnLocal(cell, value)) return;
    Emit(opMove, cell, temp);
}

// v := v op (e) with v a local variable: the operation works on v itself instead of on a copy
// taken before e, when e does not name v (so nothing in it can change v: native code reaches no
// local). Building a text piece by piece then appends in place instead of copying the whole text
// twice per piece.
bool THalCompiler::Parser::InPlaceOnLocal(std::int32_t cell, const Operand& value) {
    // Cells from kRefCellBase up are not plain locals, and the reasoning above about what can
    // change v does not hold for them.
    if (cell >= kRefCellBase) return false;
    const std::int32_t start = value.codeStart;
    const std::int32_t last = code_.Size() - 1;
    const std::int32_t temp = value.cell;
    const Instruction& move = code_[start];
    Instruction& operation = code_[last];
    // The value must open with the copy of v into temp and close with an operation on temp. An
    // operation that also reads temp as its second operand is refused, because temp would no
    // longer be filled once the copy is gone.
    if (move.opcode != opMove || move.a != temp || move.b != cell || operation.a != temp ||
        !IsInPlaceOperation(operation.opcode) || operation.b == temp) {
        return false;
    }
    // Only one operation may work on the copy: in v := v + x + y the first sum lands in the copy
    // too, and a failing later operand must leave v as it was.
    for (std::int32_t at = start + 1; at < last; ++at) {
        if (code_[at].a == temp || code_[at].b == temp) return false;
    }
    // Uses are recorded in code order, so the walk back from the newest can stop at the first one
    // not after start. The reading of v that produced the copy was noted when the code size was
    // still start, so it does not count against v; in v := v + f(v) the second v is noted later
    // and blocks the change.
    for (auto use = variableUses_.rbegin(); use != variableUses_.rend() && use->at > start; ++use) {
        if (use->cell == cell) return false;
    }
    // The operation is redirected before the erase, because removing the copy moves it one place
    // down: with the copy at 10 and the operation at 14, it ends up at 13. The temporary's slot is
    // not given back here but when the statement ends.
    operation.a = cell;
    code_.EraseAt(start);
    return true;
}

void THalCompiler::Parser::NoteVariableUse(std::int32_t cell) {
    // The size is taken before the instruction that uses the cell is emitted, so it equals that
    // instruction's index when it comes next. InPlaceOnLocal depends on this, so call it before
    // emitting.
    variableUses_.push_back({cell, code_.Size()});
}

// Reads a variable's name and answers its cell; a routine's name is refused, since it has no cell
// to change. The use is noted here, so callers need not do it.
std::int32_t THalCompiler::Parser::VariableOperand(const char* expectedWhat) {
    if (!IsIdentifier()) Expected(expectedWhat);
    TIdentListItem* symbol = FindSymbol(tok_.text);
    if (symbol == nullptr || symbol->IsRoutine()) {
        Error(FormatMessage("Variable <%s> not defined", tok_.text));
    }
    Next();
    NoteVariableUse(symbol->value);
    return symbol->value;
}

// Answers false with no token consumed when the name is not a builtin, so IdentifierStatement can
// go on with the same token. Being asked before FindSymbol, these names win over declared symbols.
bool THalCompiler::Parser::BuiltinStatement(const std::string& name) {
    if (SameName(name, "Evaluate") || SameName(name, "UseUnit") || SameName(name, "UnloadUnit")) {
        const std::int32_t opcode = SameName(name, "Evaluate")  ? opEvaluate
                                    : SameName(name, "UseUnit") ? opUseUnit
                                                                : opUnloadUnit;
        Next();
        Operand value = Expression();
        Emit(opcode, Load(value), 0);
        return true;
    }
    if (SameName(name, "CauseBreak")) {
        Next();
        Emit(opBreak);
        return true;
    }
    // Inc and Dec count as builtins only with a parenthesis after them; otherwise the name is
    // looked up like any other.
    if ((SameName(name, "Inc") || SameName(name, "Dec")) && PeekCode() == CharToken('(')) {
        const bool increment = SameName(name, "Inc");
        Next();
        Next();
        const std::int32_t cell = VariableOperand("Variable name");
        if (IsChar(',')) {
            Next();
            Operand amount = Expression();
            // The amount is loaded while the arguments of Emit are worked out, so its code
            // precedes the operation: Inc(x, y) gives the code for y and then opAddTo on x, while
            // Inc(x) is a single opInc.
            Emit(increment ? opAddTo : opSubFrom, cell, Load(amount));
        } else {
            Emit(increment ? opInc : opDec, cell, 0);
        }
        Expect(')', ")");
        Next();
        return true;
    }
    return false;
}

// Tries the meanings of a leading name in a fixed order: label, builtin, declared symbol,
// registered class, and last a late-bound name. Changing the order changes which meaning wins when
// a name has several.
void THalCompiler::Parser::IdentifierStatement() {
    const std::string name = tok_.text;
    if (compiler_.labelNames_.Find(name) != nullptr && PeekCode() == CharToken(':')) {
        TIdentListItem* label = compiler_.labelNames_.Find(name);
        code_.DefineTarget(label->value);
        Next();
        Next();
        // A label may stand alone before "end" or a semicolon. Otherwise the labelled statement is
        // compiled here, and a second label in front of it is handled by the recursion.
        if (!Is(tk::ID_end) && !Is(kTokEnd) && !IsChar(';')) Statement();
        return;
    }
    if (BuiltinStatement(name)) return;
    TIdentListItem* symbol = FindSymbol(name);
    // F := x with F a routine is no assignment of a result (that is Result := x): the name is
    // put late-bound.
    if (symbol != nullptr && symbol->IsRoutine() && PeekCode() == CharToken(':')) symbol = nullptr;
    if (symbol != nullptr) {
        Operand value;
        value.codeStart = code_.Size();
        if (!symbol->IsRoutine()) {
            const std::int32_t cell = symbol->value;
            NoteVariableUse(cell);
            Next();
            if (IsAssign()) {
                // The assignment sign arrives as two tokens, ":" and "=", hence two steps.
                Next();
                Next();
                Operand assigned = Expression();
                Assign(cell, assigned);
                return;
            }
            if (IsChar('(')) {
                value = CallExternal(cell);
            } else if (IsChar('[') || IsChar('.')) {
                // The chain starts from the variable's own cell without a copy, so v[1] := 2
                // stores into v itself.
                value.cell = cell;
            } else {
                Expected(":");
            }
        } else {
            value = CallRoutine(*symbol);
        }
        // Handles what follows the value, including a store to an element or member. A result left
        // over is dropped, and its slot is freed with the statement.
        Postfix(value, true);
        return;
    }
    if (host_ != nullptr && host_->IsClassRegistered(name) && PeekCode() == CharToken('(')) {
        Operand value = Factor();
        Postfix(value, true);
        return;
    }
    // With strict checking, a name that nothing knows is an error now; without it, the name is
    // compiled as late-bound.
    if (host_ != nullptr && host_->StrictSyntaxCheck() && !host_->ScripterKnowsName(name) &&
        !host_->IsIdentRegistered(name) && !IsNamedItem(name)) {
        Error(FormatMessage("Unknown identifier: %s", name));
    }
    bool stored = false;
    LateBoundChain(true, true, stored);
}

// Compiles the condition, then one or two branches joined by forward jumps. A plain comparison
// gets a shorter form that stores no truth value in a temporary.
void THalCompiler::Parser::IfStatement() {
    Next();
    const std::int32_t start = code_.Size();
    Operand condition = Expression();
    ExpectWord(tk::ID_then, "Then");
    const std::int32_t elseTarget = code_.NewTarget(true);
    // The condition must be exactly a copy into the last slot followed by a comparison on that
    // copy. Anything longer has other work in it that the rewrite would lose.
    const bool fastForm =
        !condition.isConst && code_.Size() == start + 2 && code_[start].opcode == opMove &&
        code_[start].a == condition.cell && condition.cell == compiler_.slots_ - 1 &&
        code_[start + 1].a == condition.cell && IsComparison(code_[start + 1].opcode);
    if (fastForm) {
        Instruction& move = code_[start];
        Instruction& compare = code_[start + 1];
        // For "if a > b", "opMove t, a" and "opGt t, b" become "opSkipGt a, b" and "opGoto else":
        // a true comparison skips the goto and runs into the then branch. The skip has to be
        // written first, as it takes its operand, opcode and position from the comparison that the
        // next line overwrites.
        move = {move.b, compare.b, SkipFor(compare.opcode), compare.line, compare.column};
        compare = {elseTarget, 0, opGoto, compare.line, compare.column};
        // This goto is written over an existing instruction rather than emitted by EmitJump, so
        // its fixup and jump entry must be added by hand.
        code_.AddFixup(start + 1, CodeList::Field::A);
        code_.AddJump(start + 1);
        GiveBackSlot();
    } else {
        const std::int32_t jump = Emit(opJumpIfNot, Load(condition), elseTarget);
        code_.AddFixup(jump, CodeList::Field::B);
    }
    Next();
    Statement();
    if (Is(tk::ID_else)) {
        const std::int32_t endTarget = code_.NewTarget(true);
        // This jump has to come before elseTarget is defined; otherwise the then branch would run
        // on into the else branch.
        EmitJump(opGoto, endTarget);
        code_.DefineTarget(elseTarget);
        Next();
        Statement();
        code_.DefineTarget(endTarget);
        return;
    }
    if (!IsChar(';') && !Is(tk::ID_end)) Expected("Else");
    code_.DefineTarget(elseTarget);
}

// The continue target lies before the condition, so each round, including one started by continue,
// evaluates it again.
void THalCompiler::Parser::WhileStatement() {
    Next();
    const std::int32_t savedBreak = breakTarget_;
    const std::int32_t savedContinue = continueTarget_;
    const std::int32_t continueTarget = code_.NewTarget(true);
    const std::int32_t breakTarget = code_.NewTarget(true);
    code_.DefineTarget(continueTarget);
    Operand condition = Expression();
    ExpectWord(tk::ID_do, "Do");
    code_.AddFixup(Emit(opJumpIfNot, Load(condition), breakTarget), CodeList::Field::B);
    Next();
    // The loop's targets are set once the condition is compiled and restored after the body, so
    // statements behind an inner loop again leave or continue the outer one.
    breakTarget_ = breakTarget;
    continueTarget_ = continueTarget;
    Statement();
    EmitJump(opJump, continueTarget);
    code_.DefineTarget(breakTarget);
    breakTarget_ = savedBreak;
    continueTarget_ = savedContinue;
}

// The body runs before the first test, and the jump back is taken as long as the condition is
// false. No "begin" is needed, because Sequence reads statements up to "until".
void THalCompiler::Parser::RepeatStatement() {
    Next();
    const std::int32_t savedBreak = breakTarget_;
    const std::int32_t savedContinue = continueTarget_;
    const std::int32_t loopTarget = code_.NewTarget(true);
    breakTarget_ = code_.NewTarget(true);
    continueTarget_ = code_.NewTarget(true);
    code_.DefineTarget(loopTarget);
    Sequence({tk::ID_until});
    ExpectWord(tk::ID_until, "Until");
    Next();
    // Continue lands on the condition and not on the top of the body, so it cannot bypass the
    // test. Reading the field here is right because inner loops have restored it by now.
    code_.DefineTarget(continueTarget_);
    Operand condition = Expression();
    code_.AddFixup(Emit(opJumpIfNot, Load(condition), loopTarget), CodeList::Field::B);
    code_.DefineTarget(breakTarget_);
    breakTarget_ = savedBreak;
    continueTarget_ = savedContinue;
}

// Lays the loop out as start, limit, jump to the test, body, step, test. For i := 1 to 3 the body
// runs with 1, 2 and 3; the step then makes i 4, opSkipGt skips the goto back, and the loop ends
// with i at 4.
void THalCompiler::Parser::ForStatement() {
    Next();
    const std::int32_t variable = VariableOperand("Variable name");
    Expect(':', ":");
    Next();
    Expect('=', "=");
    Next();
    Operand start = Expression();
    // Noted before Assign, which takes the operand by reference and loads it.
    const bool integerStart = start.isConst && platform::VarIsOrdinal(start.value);
    // The variable gets its start value before the limit is computed, so in "for i := 1 to i + 5"
    // the limit is 6.
    Assign(variable, start);
    bool down = false;
    if (Is(tk::ID_downto)) {
        down = true;
    } else if (!Is(tk::ID_to)) {
        EitherExpected("TO", "DOWNTO");
    }
    Next();
    const std::int32_t limitStart = code_.Size();
    Operand limit = Expression();
    const std::int32_t limitCell = Load(limit);
    // An integer limit goes into the skip itself; only when the start is an integer too, since
    // the immediate skip tests nothing when the variable holds no integer.
    bool immediate = false;
    std::int32_t limitValue = 0;
    // A limit of 10 compiles to one opLoadInt whose b field is 10. That instruction is dropped,
    // its slot is given back, and the 10 moves into the skip.
    if (integerStart && code_.Size() == limitStart + 1 && code_[limitStart].opcode == opLoadInt &&
        code_[limitStart].a == limitCell) {
        immediate = true;
        limitValue = code_[limitStart].b;
        code_.TruncateTo(limitStart);
        GiveBackSlot();
    }
    ExpectWord(tk::ID_do, "Do");
    Next();
    const std::int32_t savedBreak = breakTarget_;
    const std::int32_t savedContinue = continueTarget_;
    const std::int32_t testTarget = code_.NewTarget(true);
    const std::int32_t bodyTarget = code_.NewTarget(true);
    breakTarget_ = code_.NewTarget(true);
    continueTarget_ = code_.NewTarget(true);
    // Testing before the first round lets the body run zero times: for i := 5 to 4 the skip passes
    // over the goto at once.
    EmitJump(opJump, testTarget);
    code_.DefineTarget(bodyTarget);
    Statement();
    code_.DefineTarget(continueTarget_);
    Emit(down ? opDec : opInc, variable, 0);
    code_.DefineTarget(testTarget);
    if (immediate) {
        // Counting down mirrors counting up: the loop ends once the variable is below the limit
        // instead of above it.
        Emit(down ? opSkipLtImm : opSkipGtImm, variable, limitValue);
    } else {
        Emit(down ? opSkipLt : opSkipGt, variable, limitCell);
    }
    EmitJump(opGoto, bodyTarget);
    code_.DefineTarget(breakTarget_);
    breakTarget_ = savedBreak;
    continueTarget_ = savedContinue;
}

// Evaluates the selector once, then emits for each branch its label tests, a jump to the next
// branch, and the body. The first matching label wins, as later tests are not reached.
void THalCompiler::Parser::CaseStatement() {
    Next();
    Operand selectorValue = Expression();
    const std::int32_t selector = Load(selectorValue);
    ExpectWord(tk::ID_of, "OF");
    Next();
    const std::int32_t endTarget = code_.NewTarget(true);
    const auto valueTest = [&](const Variant& value, std::int32_t body) {
        // The skip passes over the goto when the selector differs from the label, so an equal one
        // goes to the body and any other falls through to the next test.
        Emit(opSkipNe + kConstOperandBase, selector, code_.AddConstant(value));
        EmitJump(opGoto, body);
    };
    while (!Is(tk::ID_else) && !Is(tk::ID_end) && !Is(kTokEnd)) {
        const std::int32_t body = code_.NewTarget(true);
        const std::int32_t next = code_.NewTarget(true);
        for (;;) {
            const Operand low = ConstantExpression();
            // A range's ".." arrives as two "." tokens.
            if (IsChar('.')) {
                Next();
                Expect('.', ".");
                Next();
                const Operand high = ConstantExpression();
                // Both bounds are constants, so 7..3 is refused while compiling; 3..3 is allowed.
                if (VariantRelation(Relation::Gt, Cell::FromVariant(low.value),
                                    Cell::FromVariant(high.value))) {
                    Error("Low bound exceeds high bound");
                }
                const std::int32_t below = code_.NewTarget(true);
                // For 3..7, a selector of 2 fails the first skip and goes to below, 5 passes it
                // but not the second and goes to the body, and 9 passes both and reaches below.
                // Selectors arriving at below are compared with the low bound once more before the
                // next label is tried.
                Emit(opSkipGe + kConstOperandBase, selector, code_.AddConstant(low.value));
                EmitJump(opGoto, below);
                Emit(opSkipGt + kConstOperandBase, selector, code_.AddConstant(high.value));
                EmitJump(opGoto, body);
                code_.DefineTarget(below);
                valueTest(low.value, body);
            } else {
                valueTest(low.value, body);
            }
            if (IsChar(',')) {
                Next();
                continue;
            }
            if (IsChar(':')) {
                Next();
                break;
            }
            EitherExpected(",", ":");
        }
        // Reached when no label of this branch matched; without it the code would run into the
        // body.
        EmitJump(opGoto, next);
        code_.DefineTarget(body);
        Statement();
        // A finished body leaves the whole case, so there is no fall-through into the next branch.
        EmitJump(opGoto, endTarget);
        code_.DefineTarget(next);
        if (IsChar(';')) Next();
    }
    if (Is(tk::ID_else)) {
        Next();
        Statement();
        if (IsChar(';')) Next();
    }
    ExpectWord(tk::ID_end, "END");
    Next();
    code_.DefineTarget(endTarget);
}

// Pushes the objects from left to right and compiles the body as the guarded part of a try with a
// finally, so the pops also run when the body fails. "with a, b do" emits two pushes and two
// matching pops.
void THalCompiler::Parser::WithStatement() {
    Next();
    std::int32_t count = 0;
    for (;;) {
        Operand object = Expression();
        Emit(opWithPush, Load(object), 0);
        ++count;
        if (!IsChar(',')) break;
        Next();
    }
    ExpectWord(tk::ID_do, "Do");
    Next();
    const std::int32_t finallyTarget = code_.NewTarget(true);
    code_.AddFixup(Emit(opTry, finallyTarget, 0), CodeList::Field::A);
    Statement();
    // Emitted ahead of the target on purpose: a body that completes normally passes through
    // opClearPending, while an entry at finallyTarget does not, and opEndFinally comes after both.
    Emit(opClearPending);
    code_.DefineTarget(finallyTarget);
    Emit(opEndTry);
    for (std::int32_t k = 0; k < count; ++k) Emit(opWithPop);
    Emit(opEndFinally);
}

// Compiles both kinds of try. The kind is unknown until the guarded statements have been read, so
// opTry goes out with b as 0, the finally form, and is patched to 1 if "except" follows.
void THalCompiler::Parser::TryStatement() {
    Next();
    const std::int32_t handler = code_.NewTarget(true);
    const std::int32_t tryAt = Emit(opTry, handler, 0);
    code_.AddFixup(tryAt, CodeList::Field::A);
    // "end" is among the terminators so that a try with neither part stops here and gets the
    // specific error below.
    Sequence({tk::ID_except, tk::ID_finally, tk::ID_end});
    if (Is(tk::ID_except)) {
        code_[tryAt].b = 1;
        Next();
        // After a normal run the guarded part closes its try and jumps over the handler. In this
        // form the handler's own path contains no opEndTry.
        Emit(opEndTry);
        const std::int32_t endTarget = code_.NewTarget(true);
        EmitJump(opJump, endTarget);
        code_.DefineTarget(handler);
        Sequence({tk::ID_end});
        ExpectWord(tk::ID_end, "End");
        Next();
        code_.DefineTarget(endTarget);
        return;
    }
    if (!Is(tk::ID_finally)) Expected("EXCEPT or FINALLY");
    Next();
    // Here both paths run the same statements: normal completion passes opClearPending first, an
    // entry at the handler target starts just behind it, and both go through opEndTry before the
    // finally part.
    Emit(opClearPending);
    code_.DefineTarget(handler);
    Emit(opEndTry);
    Sequence({tk::ID_end});
    // Must follow the last finally statement, since it ends the part that both paths share.
    Emit(opEndFinally);
    ExpectWord(tk::ID_end, "End");
    Next();
}

}  // namespace koralind::script::delphi
