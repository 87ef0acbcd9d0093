// Compiled statements: assignments, calls and the control statements, with the For loop on
// machine integers while its counter, end and step are Integers or Longs.

#include <array>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_compiler.h"
#include "script/vbscript/vbs_fast_paths.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

using namespace fast;

namespace {

// A For loop's start, end and step are numbers, converted once before the first pass: a text
// compared with a number never orders as the number would, and the loop would not end.
Variant LoopNumber(Interpreter& vm, const Variant& bound) {
    // An object bound is read through its default value first, so the cases below see a plain
    // value.
    const Variant value = vm.DefaultValue(bound);
    switch (value.VarType()) {
        case platform::varNull:
            // Null has no order against a number, so a Null start, end or step ends the statement
            // with an error before the first pass.
            RaiseRuntime(kErrInvalidNull);
        case platform::varEmpty:
            // Empty counts as the Integer 0, which also keeps the loop open to the machine integer
            // path.
            return Variant::FromSmallint(0);
        case platform::varBoolean:
            // True is -1 in this language, so For i = True To 1 makes three passes: -1, 0 and 1.
            return Variant::FromSmallint(value.BooleanValue() ? -1 : 0);
        default:
            // Text becomes a Double, so For i = 1 To "3" ends properly, but it runs the general
            // loop, since IntegerLoop takes only Integers and Longs.
            if (platform::VarIsStr(value)) return platform::VarAsType(value, platform::varDouble);
            return value;
    }
}

}  // namespace

// Dim, ReDim, Erase, Const, On Error: run over their syntax tree, once or rarely.
struct Interpreter::Compiler::Declaration final : StmtCode {
    using StmtCode::StmtCode;
    // Statement also sends every kind it has no case for here, so ExecDeclaration must cope with
    // whatever is left over.
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        vm.ExecDeclaration(Source(), frame);
        return Flow::Normal;
    }
};

// Leaves a block by returning a flow other than Normal. A loop that the flow is meant for turns it
// back into Normal and any other loop hands it outward: Exit For inside a Do inside a For ends the
// Do with ExitFor, which the For then consumes.
struct Interpreter::Compiler::Exit final : StmtCode {
    Exit(const Stmt& source, Flow f) : StmtCode(source), flow(f) {}
    Flow Exec(Interpreter&, Frame&) const override { return flow; }
    Flow flow;
};

// name = value where name is a slot of the routine; a slot holding an object takes the value
// through the object's default member, the general way.
struct Interpreter::Compiler::AssignSlot final : StmtCode {
    AssignSlot(const AssignStmt& source, int s, ExprCodePtr v)
        : StmtCode(source), slot(s), value(std::move(v)) {}
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        // AnswersIntegers is asked first, so an expression that cannot give an integer goes
        // straight to Eval. When EvalInteger does not answer ok, or the slot turns out to hold an
        // object, the value is evaluated again from the start below.
        if (IntegerValue integer;
            value->AnswersIntegers() && (integer = value->EvalInteger(vm, frame)).ok) {
            Variant& target = Deref(frame.slots[slot]);
            if (!IsObjectType(target.VarType())) {
                StoreInteger(target, integer.value, integer.small);
                return Flow::Normal;
            }
        }
        Variant result = value->Eval(vm, frame);
        if (IsObjectType(result.VarType())) result = vm.DefaultValue(result);
        // The slot is looked up only after the value is evaluated, because a call within the value
        // may have changed what the variable holds, and with it whether it is an object.
        Variant& target = Deref(frame.slots[slot]);
        if (!IsObjectType(target.VarType())) {
            target = std::move(result);
        } else {
            const auto& stmt = static_cast<const AssignStmt&>(Source());
            vm.AssignName(static_cast<const NameExpr&>(*stmt.target), {}, std::move(result), false,
                          frame);
        }
        return Flow::Normal;
    }
    int slot;
    ExprCodePtr value;
};

// name = name + value or name = name - value, where name is a slot: while both are Integers or
// Longs and the result fits, the slot changes in place without a Variant for the sum. Anything
// else goes the general way, which evaluates the whole expression again: the integer reads have
// no effects.
template <Op kOp>
struct Interpreter::Compiler::AccumulateSlot final : StmtCode {
    AccumulateSlot(const AssignStmt& source, int s, ExprCodePtr r, std::unique_ptr<AssignSlot> g)
        : StmtCode(source), slot(s), right(std::move(r)), general(std::move(g)) {}
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        Variant& target = Deref(frame.slots[slot]);
        // Both operands must be integers before anything is written, so each way out of these
        // tests leaves the slot untouched for the general assignment.
        if (IsSmallInteger(target.VarType()) && right->AnswersIntegers()) {
            if (const IntegerValue y = right->EvalInteger(vm, frame); y.ok) {
                const std::int64_t x = SmallIntegerValue(target);
                // The sum is taken in 64 bits, where two 32-bit operands cannot overflow, so the
                // range test below sees the true result.
                const std::int64_t sum = kOp == Op::Add ? x + y.value : x - y.value;
                if (sum >= INT32_MIN && sum <= INT32_MAX) {
                    // The result stays an Integer only if both operands were Integers and it fits
                    // 16 bits. An Integer 32767 plus an Integer 1 gives 32768, which is stored as
                    // a Long. A Long 2147483647 plus 1 fails the test above and goes the general
                    // way.
                    StoreInteger(target, sum,
                                 target.VarType() == varSmallint && y.small && sum >= INT16_MIN &&
                                     sum <= INT16_MAX);
                    return Flow::Normal;
                }
            }
        }
        return general->Exec(vm, frame);
    }
    int slot;
    ExprCodePtr right;
    std::unique_ptr<AssignSlot> general;
};

// name(indexes) = value where name is a slot holding an array; anything else the general way.
// The value is evaluated before the indexes.
struct Interpreter::Compiler::AssignElement final : StmtCode {
    AssignElement(const AssignStmt& source, const CallExpr& t, int s, ExprCodePtr v)
        : StmtCode(source), target(t), slot(s), value(std::move(v)) {}
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        Variant result = value->Eval(vm, frame);
        // Without Set an object is not stored as it stands: AssignedValue first turns it into the
        // value to assign, as AssignAny does for its targets.
        if (IsObjectType(result.VarType())) result = vm.AssignedValue(std::move(result), false);
        // The short way for one index into an array of Variants. An index left out is null in the
        // list, so it must be checked before EvalInteger is called on it.
        if (indexes.size() == 1 && indexes[0]) {
            Variant& current = Deref(frame.slots[slot]);
            IntegerValue index;
            // The type must match exactly, so arrays with another element type drop to the code
            // below. If the index gives no integer, nothing has been stored yet and result still
            // holds the value.
            if (current.VarType() == (platform::varArray | platform::varVariant) &&
                (index = indexes[0]->EvalInteger(vm, frame)).ok) {
                const std::int32_t at = static_cast<std::int32_t>(index.value);
                current.ArrayValue().ElementRef(std::span<const std::int32_t>(&at, 1)) =
                    std::move(result);
                return Flow::Normal;
            }
        }
        // The buffer below has room for eight indexes, so a longer list goes to AssignTo, as does
        // a slot that holds no array. The value is passed on as already computed, so its side
        // effects happen once.
        if (!platform::VarIsArray(frame.slots[slot]) || indexes.size() > 8) {
            vm.AssignTo(target, std::move(result), false, frame);
            return Flow::Normal;
        }
        std::array<std::int32_t, 8> at;
        EvalIndexes(vm, frame, indexes, at);
        // Evaluating the indexes can run script that assigns to this same variable, so the slot is
        // read and tested again instead of relying on the check above.
        Variant& current = Deref(frame.slots[slot]);
        if (!platform::VarIsArray(current)) {
            RaiseRuntime(kErrTypeMismatch, static_cast<const NameExpr&>(*target.callee).name);
        }
        const std::span<const std::int32_t> where(at.data(), indexes.size());
        platform::VariantArray& elements = current.ArrayValue();
        // Only an element that is itself a Variant can take the value as it is, by a move; an
        // array of another element type is written through Put.
        if (elements.ElementType() == platform::varVariant) {
            elements.ElementRef(where) = std::move(result);
        } else {
            elements.Put(where, result);
        }
        return Flow::Normal;
    }
    // A reference into the syntax tree, which therefore has to outlive this code. It serves the
    // general way and names the variable in the error.
    const CallExpr& target;
    int slot;
    ExprCodePtr value;
    std::vector<ExprCodePtr> indexes;
};

// The general assignment: every Set, and every target that Assignment could not tie to a usable
// slot. The value is evaluated in full before AssignTo starts on the target.
struct Interpreter::Compiler::AssignAny final : StmtCode {
    AssignAny(const AssignStmt& source, ExprCodePtr v) : StmtCode(source), value(std::move(v)) {}
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        const auto& stmt = static_cast<const AssignStmt&>(Source());
        vm.AssignTo(*stmt.target, vm.AssignedValue(value->Eval(vm, frame), stmt.isSet), stmt.isSet,
                    frame);
        return Flow::Normal;
    }
    ExprCodePtr value;
};

// A call as a statement; its value is dropped. A bare name that names nothing is an error here,
// where reading it would make a variable.
struct Interpreter::Compiler::CallStatement final : StmtCode {
    CallStatement(const CallStmt& source, ExprCodePtr c) : StmtCode(source), call(std::move(c)) {}
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        const Expr& expr = *static_cast<const CallStmt&>(Source()).call;
        if (expr.kind == ExprKind::Name) {
            const auto& name = static_cast<const NameExpr&>(expr);
            // The name has to be resolved before its binding is read, and the test has to come
            // before Eval, which could create the variable and hide the mistake.
            vm.names_.EnsureResolved(name, frame);
            if (name.binding.kind == BindingKind::Unresolved) {
                // Where names must be declared the error is an undefined variable; elsewhere it is
                // a type mismatch, as the name cannot be called.
                RaiseRuntime(frame.explicitNames ? kErrVariableUndefined : kErrTypeMismatch,
                             name.name);
            }
        }
        call->Eval(vm, frame);
        return Flow::Normal;
    }
    ExprCodePtr call;
};

// The branches are If and its ElseIfs in source order. Conditions after the first true one are not
// evaluated, so their side effects do not happen. The flow of the chosen block is returned
// unchanged, which lets an Exit inside it reach the loop around.
struct Interpreter::Compiler::IfCode final : StmtCode {
    using StmtCode::StmtCode;
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        for (const auto& [condition, body] : branches) {
            if (condition->Test(vm, frame)) return vm.RunBlock(body, frame);
        }
        return vm.RunBlock(elseBlock, frame);
    }
    std::vector<std::pair<ExprCodePtr, BlockCode>> branches;
    BlockCode elseBlock;
};

// The subject is evaluated once and compared with the tests in source order. The first match
// settles it, so later tests are not evaluated and at most one body runs.
struct Interpreter::Compiler::SelectCode final : StmtCode {
    struct Test {
        CaseTest::Kind kind;
        // Used by a Compare test only, such as Case Is > 5.
        Op op;
        ExprCodePtr first;
        // Null except in a Range test, where it is the upper bound.
        ExprCodePtr last;
    };
    struct Clause {
        std::vector<Test> tests;  // empty: Case Else
        BlockCode body;
    };
    using StmtCode::StmtCode;
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        const Variant subject = vm.DefaultValue(subjectCode->Eval(vm, frame));
        for (const Clause& clause : clauses) {
            // A clause without tests starts out matched, so Case Else is taken as soon as it is
            // reached, and clauses written after it never run.
            bool matched = clause.tests.empty();
            for (const Test& test : clause.tests) {
                const Variant first = vm.DefaultValue(test.first->Eval(vm, frame));
                switch (test.kind) {
                    case CaseTest::Kind::Value:
                        matched = vm.Truth(vm.Operate(Op::Eq, subject, first));
                        break;
                    case CaseTest::Kind::Compare:
                        matched = vm.Truth(vm.Operate(test.op, subject, first));
                        break;
                    // Both bounds are evaluated before either comparison and both are inclusive.
                    // Case 1 To 5 takes 1 and 5, while Case 5 To 1 takes no number, since 3 >= 5
                    // is already false.
                    case CaseTest::Kind::Range: {
                        const Variant last = vm.DefaultValue(test.last->Eval(vm, frame));
                        matched = vm.Truth(vm.Operate(Op::Ge, subject, first)) &&
                                  vm.Truth(vm.Operate(Op::Le, subject, last));
                        break;
                    }
                }
                if (matched) break;
            }
            if (matched) return vm.RunBlock(clause.body, frame);
        }
        return Flow::Normal;
    }
    ExprCodePtr subjectCode;
    std::vector<Clause> clauses;
};

// One loop serves all five forms of Do: a condition as While or Until, before or after the body,
// or none at all. The forms that test after the body run it at least once.
struct Interpreter::Compiler::DoCode final : StmtCode {
    using StmtCode::StmtCode;
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        using When = DoStmt::Test;
        while (true) {
            // Checked on every pass, so that a loop with an empty body can still be stopped.
            vm.CheckStop(*this);
            // The form is compared first because condition is null for a plain Do ... Loop.
            if (test == When::WhileBefore && !condition->Test(vm, frame)) break;
            if (test == When::UntilBefore && condition->Test(vm, frame)) break;
            const Flow flow = vm.RunBlock(body, frame);
            if (flow == Flow::ExitDo) break;
            // Exit For and Exit Procedure belong to something further out, so they are passed on
            // and the test after the body is skipped.
            if (flow != Flow::Normal) return flow;
            if (test == When::WhileAfter && !condition->Test(vm, frame)) break;
            if (test == When::UntilAfter && condition->Test(vm, frame)) break;
        }
        return Flow::Normal;
    }
    DoStmt::Test test = DoStmt::Test::None;
    ExprCodePtr condition;
    BlockCode body;
};

// Exec sets up the loop, lets IntegerLoop run as much of it as it can, and finishes the rest with
// Variant arithmetic. Both ways keep the counter in the script's own variable, which is what
// allows a change from one to the other between passes.
struct Interpreter::Compiler::ForCode final : StmtCode {
    using StmtCode::StmtCode;

    Flow Exec(Interpreter& vm, Frame& frame) const override {
        // Start, end and step are each evaluated once, in this order. In For i = 1 To n, a body
        // that changes n does not change the number of passes.
        const Variant start = LoopNumber(vm, from->Eval(vm, frame));
        const Variant end = LoopNumber(vm, to->Eval(vm, frame));
        const Variant increment =
            step ? LoopNumber(vm, step->Eval(vm, frame)) : Variant::FromSmallint(1);
        // The direction is fixed here by the sign of the step. A step of 0 counts as ascending, so
        // For i = 1 To 5 Step 0 goes on until the body moves the counter or leaves.
        const bool ascending = !vm.Truth(vm.Operate(Op::Lt, increment, Variant::FromSmallint(0)));
        const Op stopTest = ascending ? Op::Gt : Op::Lt;
        // The variable is set before the first test, so For i = 5 To 1 makes no pass but leaves i
        // at 5.
        vm.AssignName(Variable(), {}, start, false, frame);
        Flow fast = Flow::Normal;
        // True means the loop is over and fast holds its flow. False means the counter already
        // stands at the value to be tested next, so the loop below has to begin with the test;
        // adding the step first would skip a pass.
        if (IntegerLoop(vm, frame, end, increment, fast)) return fast;
        while (true) {
            vm.CheckStop(*this);
            if (vm.Truth(vm.Operate(stopTest, Counter(vm, frame), end))) break;
            const Flow flow = vm.RunBlock(body, frame);
            if (flow == Flow::ExitFor) break;
            if (flow != Flow::Normal) return flow;
            // The counter is read again here, so an assignment to it in the body counts. For i = 1
            // To 3 adds once more after the last pass and leaves i at 4.
            vm.AssignName(Variable(), {}, vm.Operate(Op::Add, Counter(vm, frame), increment), false,
                          frame);
        }
        return Flow::Normal;
    }

    const NameExpr& Variable() const {
        return static_cast<const NameExpr&>(*static_cast<const ForStmt&>(Source()).variable);
    }

    // Reads the variable directly where VariableRef finds one and otherwise evaluates the name.
    // Exec calls it anew for each test and each step, so it holds nothing across a run of the
    // body.
    Variant Counter(Interpreter& vm, Frame& frame) const {
        const Variant* counter = vm.VariableRef(Variable(), frame, false);
        return counter != nullptr ? GetRefVariant(*counter) : vm.EvalName(Variable(), frame);
    }

    // While end, step and counter are Integers or Longs in a variable, the loop runs on machine
    // integers. The counter is read back after every pass, since the body may change it; once
    // it holds anything else, the loop goes on the general way (false).
    bool IntegerLoop(Interpreter& vm, Frame& frame, const Variant& end, const Variant& increment,
                     Flow& result) const {
        // The early returns of false come before any pass has run, so Exec starts its own loop
        // from the assigned start value.
        if (!IsSmallInteger(end.VarType()) || !IsSmallInteger(increment.VarType())) return false;
        Variant* slot = vm.VariableRef(Variable(), frame, false);
        if (slot == nullptr) return false;
        const std::int64_t last = SmallIntegerValue(end);
        const std::int64_t by = SmallIntegerValue(increment);
        // The step's own type matters: a Long step makes the counter a Long from the first
        // addition on, even when the sum would fit an Integer.
        const bool smallStep = increment.VarType() == varSmallint;
        // A body checks for a stop before each of its statements.
        const bool checkStop = body.statements.empty();
        const Variant& first = Deref(*slot);
        if (!IsSmallInteger(first.VarType())) return false;
        // The counter's value as the last pass left it: nothing runs between storing it and
        // the next test.
        std::int64_t current = SmallIntegerValue(first);
        while (true) {
            if (checkStop) vm.CheckStop(*this);
            // This must decide the direction as Exec does, with 0 as ascending, because the
            // general loop may take over halfway.
            if (by >= 0 ? current > last : current < last) break;
            const Flow flow = vm.RunBlock(body, frame);
            if (flow == Flow::ExitFor) break;
            if (flow != Flow::Normal) {
                result = flow;
                return true;
            }
            Variant& after = Deref(*slot);
            // The body has put something else in the counter. The step is added here by Operate:
            // if the sum is an Integer or Long, as Empty plus 1 is, the fast loop goes on. If not,
            // the counter is already stepped when Exec takes over at its test.
            if (!IsSmallInteger(after.VarType())) {
                after = vm.Operate(Op::Add, after, increment);
                if (!IsSmallInteger(after.VarType())) return false;
                current = SmallIntegerValue(after);
                continue;
            }
            // The 64-bit sum cannot wrap. With a Long counter at 2147483647 and a step of 1 it is
            // 2147483648, which is seen as out of range below; a wrapped negative value would pass
            // the test and the loop would not end.
            const std::int64_t next = SmallIntegerValue(after) + by;
            const bool small = smallStep && after.VarType() == varSmallint;
            if (next < INT32_MIN || next > INT32_MAX) {
                // The stepped value is stored before giving up, since Exec goes on with the test
                // and not with another addition.
                after = FitInteger(next, small);
                return false;
            }
            // The counter widens as it would in script. An Integer at 32767 with an Integer step
            // of 1 becomes the Long 32768, and it stays a Long afterwards, because small also
            // requires the old value to be an Integer.
            StoreInteger(after, next, small && next >= INT16_MIN && next <= INT16_MAX);
            current = next;
        }
        result = Flow::Normal;
        return true;
    }

    ExprCodePtr from;
    ExprCodePtr to;
    ExprCodePtr step;  // null: 1
    BlockCode body;
};

// Walks an array, or an object whose enumerator member answers with an array; anything else raises
// an error before the variable is touched.
struct Interpreter::Compiler::ForEachCode final : StmtCode {
    using StmtCode::StmtCode;
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        Variant items = collection->Eval(vm, frame);
        if (platform::VarIsObject(items)) {
            const IDispatchRef dispatch = VariantDispatch(items);
            if (!dispatch) RaiseRuntime(kErrObjectRequired);
            Variant enumerated;
            ExcepInfo info;
            // The member is asked for both as a method and as a property, so an object may offer
            // it either way. A failed call and an answer that is no array give the same error.
            const HRESULT hr = dispatch->Invoke(
                kDispIdNewEnum, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &enumerated, &info);
            if (Failed(hr) || !platform::VarIsArray(enumerated)) RaiseRuntime(kErrNotCollection);
            items = std::move(enumerated);
        }
        if (!platform::VarIsArray(items)) RaiseRuntime(kErrNotCollection);
        const auto& variable =
            static_cast<const NameExpr&>(*static_cast<const ForEachStmt&>(Source()).variable);
        // The elements are copied out before the first pass, so a body that changes, resizes or
        // erases the array does not disturb the walk.
        const std::vector<Variant> elements = GetRefVariant(items).ArrayValue().Elements();
        for (const Variant& element : elements) {
            vm.CheckStop(*this);
            // An object element is assigned as if by Set, so the variable refers to the object
            // itself and not to its default value.
            vm.AssignName(variable, {}, element, platform::VarIsObject(element), frame);
            const Flow flow = vm.RunBlock(body, frame);
            // Returns at once instead of breaking, so that the assignment after the loop is
            // skipped.
            if (flow == Flow::ExitFor) return Flow::Normal;
            if (flow != Flow::Normal) return flow;
        }
        // Walked to the end, the variable is left Empty; Exit For leaves the last item.
        vm.AssignName(variable, {}, Variant(), true, frame);
        return Flow::Normal;
    }
    ExprCodePtr collection;
    BlockCode body;
};

// The object is evaluated once and stays on the frame's stack while the body runs. With blocks
// nest, and the innermost object is the last one.
struct Interpreter::Compiler::WithCode final : StmtCode {
    using StmtCode::StmtCode;
    Flow Exec(Interpreter& vm, Frame& frame) const override {
        frame.withObjects.push_back(object->Eval(vm, frame));
        struct Pop {
            Frame& frame;
            // A destructor does the pop so that the stack is restored on each way out, including
            // an Exit flow and an error thrown by the body. It is declared after the push, so an
            // error while evaluating the object pops nothing.
            ~Pop() { frame.withObjects.pop_back(); }
        } pop{frame};
        return vm.RunBlock(body, frame);
    }
    ExprCodePtr object;
    BlockCode body;
};

// --- compiling ---

BlockCode Interpreter::Compiler::CompileBlock(const Block& block) const {
    BlockCode code;
    code.statements.reserve(block.size());
    for (const StmtPtr& stmt : block) code.statements.push_back(Statement(*stmt));
    return code;
}

// Picks the code object for a statement and compiles its expressions and blocks, calling
// CompileBlock, which comes back here for nested statements. The result keeps referring to the
// syntax node through Source, so the tree must stay alive as long as the code.
std::unique_ptr<StmtCode> Interpreter::Compiler::Statement(const Stmt& stmt) const {
    switch (stmt.kind) {
        case StmtKind::Assign:
            return Assignment(static_cast<const AssignStmt&>(stmt));
        case StmtKind::Call:
            return std::make_unique<CallStatement>(
                static_cast<const CallStmt&>(stmt),
                CompileExpression(*static_cast<const CallStmt&>(stmt).call));
        case StmtKind::If: {
            const auto& source = static_cast<const IfStmt&>(stmt);
            auto code = std::make_unique<IfCode>(stmt);
            for (const auto& [condition, body] : source.branches) {
                code->branches.emplace_back(CompileExpression(*condition), CompileBlock(body));
            }
            code->elseBlock = CompileBlock(source.elseBlock);
            return code;
        }
        case StmtKind::Select: {
            const auto& source = static_cast<const SelectStmt&>(stmt);
            auto code = std::make_unique<SelectCode>(stmt);
            code->subjectCode = CompileExpression(*source.subject);
            for (const CaseClause& clause : source.clauses) {
                SelectCode::Clause compiled;
                for (const CaseTest& test : clause.tests) {
                    // The second expression exists only for a range; null stands for its absence
                    // and is not read for the other kinds.
                    compiled.tests.push_back({test.kind, test.op, CompileExpression(*test.first),
                                              test.last ? CompileExpression(*test.last) : nullptr});
                }
                compiled.body = CompileBlock(clause.body);
                code->clauses.push_back(std::move(compiled));
            }
            return code;
        }
        case StmtKind::Do: {
            const auto& source = static_cast<const DoStmt&>(stmt);
            auto code = std::make_unique<DoCode>(stmt);
            code->test = source.test;
            if (source.condition) code->condition = CompileExpression(*source.condition);
            code->body = CompileBlock(source.body);
            return code;
        }
        case StmtKind::For: {
            const auto& source = static_cast<const ForStmt&>(stmt);
            auto code = std::make_unique<ForCode>(stmt);
            code->from = CompileExpression(*source.from);
            code->to = CompileExpression(*source.to);
            // Left null when the script gives no Step, which Exec takes as the Integer 1.
            if (source.step) code->step = CompileExpression(*source.step);
            code->body = CompileBlock(source.body);
            return code;
        }
        case StmtKind::ForEach: {
            const auto& source = static_cast<const ForEachStmt&>(stmt);
            auto code = std::make_unique<ForEachCode>(stmt);
            code->collection = CompileExpression(*source.collection);
            code->body = CompileBlock(source.body);
            return code;
        }
        case StmtKind::With: {
            const auto& source = static_cast<const WithStmt&>(stmt);
            auto code = std::make_unique<WithCode>(stmt);
            code->object = CompileExpression(*source.object);
            code->body = CompileBlock(source.body);
            return code;
        }
        case StmtKind::Exit:
            switch (static_cast<const ExitStmt&>(stmt).what) {
                case ExitStmt::What::Do:
                    return std::make_unique<Exit>(stmt, Flow::ExitDo);
                case ExitStmt::What::For:
                    return std::make_unique<Exit>(stmt, Flow::ExitFor);
                case ExitStmt::What::Procedure:
                    return std::make_unique<Exit>(stmt, Flow::ExitProcedure);
            }
            break;
        default:
            break;
    }
    return std::make_unique<Declaration>(stmt);
}

// Chooses the narrowest form that fits: adding to or subtracting from a slot, storing in a slot,
// storing in an array element, and otherwise AssignAny. The choice rests on the shape of the
// source alone; what the variable holds is tested at run time, so each narrow form has a general
// way to fall back on.
std::unique_ptr<StmtCode> Interpreter::Compiler::Assignment(const AssignStmt& stmt) const {
    ExprCodePtr value = CompileExpression(*stmt.value);
    if (!stmt.isSet && stmt.target->kind == ExprKind::Name) {
        const int slot = BoundSlot(static_cast<const NameExpr&>(*stmt.target));
        if (slot >= 0 && WritableSlot(slot)) {
            auto general = std::make_unique<AssignSlot>(stmt, slot, std::move(value));
            const Expr& source = Unparenthesized(*stmt.value);
            if (source.kind != ExprKind::Binary) return general;
            const auto& binary = static_cast<const BinaryExpr&>(source);
            // Only the left operand is compared with the target, ignoring parentheses. x = (x) + 1
            // accumulates, while x = 1 + x and x = x + 1 + 2, whose left operand is itself a sum,
            // stay plain slot assignments.
            const Expr& left = Unparenthesized(*binary.left);
            if (left.kind != ExprKind::Name ||
                BoundSlot(static_cast<const NameExpr&>(left)) != slot) {
                return general;
            }
            // The right operand is compiled a second time on its own, as general already owns the
            // code for the whole expression.
            if (binary.op == Op::Add) {
                return std::make_unique<AccumulateSlot<Op::Add>>(
                    stmt, slot, CompileExpression(*binary.right), std::move(general));
            }
            if (binary.op == Op::Sub) {
                return std::make_unique<AccumulateSlot<Op::Sub>>(
                    stmt, slot, CompileExpression(*binary.right), std::move(general));
            }
            return general;
        }
    }
    if (!stmt.isSet && stmt.target->kind == ExprKind::Call) {
        const auto& call = static_cast<const CallExpr&>(*stmt.target);
        if (call.callee->kind == ExprKind::Name) {
            const int slot = BoundSlot(static_cast<const NameExpr&>(*call.callee));
            // The slot for the routine's own result is left out, so an indexed assignment to that
            // name goes to AssignAny.
            if (slot >= 0 && slot != proc_->resultSlot) {
                auto code = std::make_unique<AssignElement>(stmt, call, slot, std::move(value));
                for (const ExprPtr& index : call.args) {
                    // An omitted index keeps its place as null, so the number and order of the
                    // indexes stay as written.
                    code->indexes.push_back(index ? CompileExpression(*index) : nullptr);
                }
                return code;
            }
        }
    }
    return std::make_unique<AssignAny>(stmt, std::move(value));
}

}  // namespace koralind::script::vbscript
