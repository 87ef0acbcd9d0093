// Compiled expressions: literals, bound slots, operators with their Integer, Long and Double
// fast paths, array elements and calls of named routines.

#include <array>
#include <cmath>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_compiler.h"
#include "script/vbscript/vbs_fast_paths.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

using namespace fast;

bool ExprCode::Test(Interpreter& vm, Frame& frame) const {
    return vm.Truth(Eval(vm, frame));
}

namespace {

// A Variant's value when it is an Integer or a Long. Always inline: every integer operand and
// slot read passes through it, and a call here costs the recursive benchmarks a few percent.
[[gnu::always_inline]] inline IntegerValue SmallInteger(const Variant& v) {
    if (v.VarType() == varInteger) return {v.IntegerValue(), true, false};
    if (v.VarType() == varSmallint) return {v.SmallintValue(), true, true};
    return {};
}

constexpr bool IsComparison(Op op) {
    return op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Gt || op == Op::Le ||
           op == Op::Ge;
}

}  // namespace

struct Interpreter::Compiler::Constant final : ExprCode {
    explicit Constant(Variant v) : value(std::move(v)) {
        answersIntegers_ = SmallInteger(value).ok;
    }
    Variant Eval(Interpreter&, Frame&) const override { return value; }
    IntegerValue EvalInteger(Interpreter&, Frame&) const override { return SmallInteger(value); }
    Variant value;
};

// An expression whose meaning is found as it runs, evaluated over its syntax tree.
struct Interpreter::Compiler::TreeWalk final : ExprCode {
    explicit TreeWalk(const Expr& e) : expr(e) {}
    Variant Eval(Interpreter& vm, Frame& frame) const override { return vm.Eval(expr, frame); }
    const Expr& expr;
};

struct Interpreter::Compiler::SlotRead final : ExprCode {
    explicit SlotRead(int s) : slot(s) { answersIntegers_ = true; }
    Variant Eval(Interpreter&, Frame& frame) const override { return Deref(frame.slots[slot]); }
    IntegerValue EvalInteger(Interpreter&, Frame& frame) const override {
        return SmallInteger(Deref(frame.slots[slot]));
    }
    int slot;
};

void Interpreter::Compiler::EvalIndexes(Interpreter& vm, Frame& frame,
                                        const std::vector<ExprCodePtr>& indexes,
                                        std::array<std::int32_t, 8>& at) {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (!indexes[i]) RaiseRuntime(kErrSubscript);
        if (const IntegerValue integer = indexes[i]->EvalInteger(vm, frame); integer.ok) {
            at[i] = static_cast<std::int32_t>(integer.value);
            continue;
        }
        const Variant value = indexes[i]->Eval(vm, frame);
        if (value.VarType() == varInteger) {
            at[i] = value.IntegerValue();
        } else if (value.VarType() == varSmallint) {
            at[i] = value.SmallintValue();
        } else {
            at[i] = platform::VarToInteger(vm.DefaultValue(value));
        }
    }
}

// name(indexes) where name is a slot: an element when the slot holds an array, else the general
// call (a default member, an error).
struct Interpreter::Compiler::ElementRead final : ExprCode {
    ElementRead(const CallExpr& c, const NameExpr& n, int s) : call(c), name(n), slot(s) {}
    Variant Eval(Interpreter& vm, Frame& frame) const override {
        if (indexes.size() == 1 && indexes[0]) {
            const Variant& current = Deref(frame.slots[slot]);
            IntegerValue index;
            if (platform::VarIsArray(current) && (index = indexes[0]->EvalInteger(vm, frame)).ok) {
                const std::int32_t at = static_cast<std::int32_t>(index.value);
                return current.ArrayValue().At(std::span<const std::int32_t>(&at, 1));
            }
        }
        if (!platform::VarIsArray(frame.slots[slot]) || indexes.size() > 8) {
            return vm.EvalCall(call, frame);
        }
        std::array<std::int32_t, 8> at;
        EvalIndexes(vm, frame, indexes, at);
        const Variant& current = Deref(frame.slots[slot]);
        if (!platform::VarIsArray(current)) RaiseRuntime(kErrTypeMismatch, name.name);
        return current.ArrayValue().At(std::span<const std::int32_t>(at.data(), indexes.size()));
    }
    const CallExpr& call;
    const NameExpr& name;
    int slot;
    std::vector<ExprCodePtr> indexes;
};

// object.name with no arguments, where object is a name. On a host's named item the member is
// reached through its call site straight from the item, without a Variant of the item; any other
// object, and an item that is one of this script's class instances, the general way.
struct Interpreter::Compiler::MemberRead final : ExprCode {
    MemberRead(const MemberExpr& m, const NameExpr& o) : member(m), object(o) {}

    Variant Eval(Interpreter& vm, Frame& frame) const override {
        vm.names_.EnsureResolved(object, frame);
        if (object.binding.kind == BindingKind::NamedItem) {
            const IDispatchRef& item = vm.names_.Item(object.binding.index).dispatch;
            if (!IsOwnInstance(vm, item)) {
                return InvokeDispatch(item, vm.MemberId(item, member), kGetOrCall, {});
            }
        }
        return vm.EvalMember(member, frame);
    }

    // Asked once per item: an item stays in its place until the names change.
    bool IsOwnInstance(Interpreter& vm, const IDispatchRef& item) const {
        const std::uint32_t generation = vm.names_.Generation();
        if (item.get() != checkedItem || generation != checkedGeneration) {
            checkedItem = item.get();
            checkedGeneration = generation;
            checkedOwnInstance = vm.OwnInstance(Variant::FromDispatch(item)) != nullptr;
        }
        return checkedOwnInstance;
    }

    const MemberExpr& member;
    const NameExpr& object;
    mutable const IDispatch* checkedItem = nullptr;
    mutable std::uint32_t checkedGeneration = 0;
    mutable bool checkedOwnInstance = false;
};

namespace {

// Where an operand's value comes from. A slot or a literal is read in place; any other
// expression is evaluated into a Variant of its own.
struct AnyOperand {
    ExprCodePtr code;
    Variant Get(Interpreter& vm, Frame& frame) const { return code->Eval(vm, frame); }
    IntegerValue Integer(Interpreter& vm, Frame& frame) const {
        return code->EvalInteger(vm, frame);
    }
    bool AnswersIntegers() const { return code->AnswersIntegers(); }
};

struct SlotOperand {
    int slot;
    const Variant& Get(Interpreter&, Frame& frame) const { return Deref(frame.slots[slot]); }
    IntegerValue Integer(Interpreter&, Frame& frame) const {
        return SmallInteger(Deref(frame.slots[slot]));
    }
    static bool AnswersIntegers() { return true; }
};

// A slot on the left of an operand that may change it: its value is taken first.
struct SlotValueOperand {
    int slot;
    Variant Get(Interpreter&, Frame& frame) const { return Deref(frame.slots[slot]); }
    IntegerValue Integer(Interpreter&, Frame& frame) const {
        return SmallInteger(Deref(frame.slots[slot]));
    }
    static bool AnswersIntegers() { return true; }
};

struct ConstantOperand {
    explicit ConstantOperand(Variant v) : value(std::move(v)), integer(SmallInteger(value)) {}
    Variant value;
    IntegerValue integer;
    const Variant& Get(Interpreter&, Frame&) const { return value; }
    IntegerValue Integer(Interpreter&, Frame&) const { return integer; }
    bool AnswersIntegers() const { return integer.ok; }
};

}  // namespace

// The operators' own fast paths for Integers and Longs (the wider type, widened on overflow) and
// Doubles beside numbers, inline; the rest in Operate. A left operand read in place has a right
// one that cannot change it (a slot or a literal).
template <Op kOp, typename Left, typename Right>
struct Interpreter::Compiler::BinaryOp final : ExprCode {
    BinaryOp(Left l, Right r) : left(std::move(l)), right(std::move(r)) {
        answersIntegers_ =
            kIntegerFast && !IsComparison(kOp) && left.AnswersIntegers() && right.AnswersIntegers();
    }

    static constexpr bool kIntegerFast = kOp == Op::Add || kOp == Op::Sub || kOp == Op::Mul ||
                                         kOp == Op::And || kOp == Op::Or || IsComparison(kOp);
    static constexpr bool kDoubleFast = kOp == Op::Add || kOp == Op::Sub || kOp == Op::Mul;

    Variant Eval(Interpreter& vm, Frame& frame) const override {
        const Variant& a = left.Get(vm, frame);
        const Variant& b = right.Get(vm, frame);
        if constexpr (kIntegerFast) {
            if (IsSmallInteger(a.VarType()) && IsSmallInteger(b.VarType())) {
                const std::int64_t x = SmallIntegerValue(a);
                const std::int64_t y = SmallIntegerValue(b);
                const bool small = a.VarType() == varSmallint && b.VarType() == varSmallint;
                if constexpr (kOp == Op::Add) return FitInteger(x + y, small);
                if constexpr (kOp == Op::Sub) return FitInteger(x - y, small);
                if constexpr (kOp == Op::Mul) return FitInteger(x * y, small);
                if constexpr (kOp == Op::And) return FitInteger(x & y, small);
                if constexpr (kOp == Op::Or) return FitInteger(x | y, small);
                if constexpr (IsComparison(kOp)) return Variant(CompareNumbers(kOp, x, y));
            }
        }
        if constexpr (kDoubleFast) {
            if (a.VarType() == platform::varDouble && IsFastNumber(b.VarType())) {
                const double x = a.DoubleValue();
                const double y = FastNumber(b);
                const double r = kOp == Op::Add ? x + y : kOp == Op::Sub ? x - y : x * y;
                if (std::isfinite(r)) return Variant(r);
            }
        }
        return Slow(vm, a, b);
    }

    IntegerValue EvalInteger(Interpreter& vm, Frame& frame) const override {
        if constexpr (kIntegerFast && !IsComparison(kOp)) {
            const IntegerValue x = left.Integer(vm, frame);
            if (!x.ok) return {};
            const IntegerValue y = right.Integer(vm, frame);
            if (!y.ok) return {};
            std::int64_t value = 0;
            if constexpr (kOp == Op::Add) value = x.value + y.value;
            if constexpr (kOp == Op::Sub) value = x.value - y.value;
            if constexpr (kOp == Op::Mul) value = x.value * y.value;
            if constexpr (kOp == Op::And) value = x.value & y.value;
            if constexpr (kOp == Op::Or) value = x.value | y.value;
            return {value, value >= INT32_MIN && value <= INT32_MAX,
                    x.small && y.small && value >= INT16_MIN && value <= INT16_MAX};
        } else {
            return {};
        }
    }

    bool Test(Interpreter& vm, Frame& frame) const override {
        if constexpr (IsComparison(kOp)) {
            const Variant& a = left.Get(vm, frame);
            const Variant& b = right.Get(vm, frame);
            if (IsSmallInteger(a.VarType()) && IsSmallInteger(b.VarType())) {
                return CompareNumbers(kOp, SmallIntegerValue(a), SmallIntegerValue(b));
            }
            return vm.Truth(Slow(vm, a, b));
        } else {
            return vm.Truth(Eval(vm, frame));
        }
    }

    // An object's default member may run script code that changes a slot read in place: the
    // operands are copied first, as values.
    static Variant Slow(Interpreter& vm, const Variant& a, const Variant& b) {
        if (IsObjectType(a.VarType()) || IsObjectType(b.VarType())) {
            return vm.Operate(kOp, Variant(a), Variant(b));
        }
        return vm.Operate(kOp, a, b);
    }

    Left left;
    Right right;
};

struct Interpreter::Compiler::UnaryOp final : ExprCode {
    UnaryOp(Op o, ExprCodePtr e) : op(o), operand(std::move(e)) {}
    Variant Eval(Interpreter& vm, Frame& frame) const override {
        return vm.ApplyUnary(op, operand->Eval(vm, frame));
    }
    // Not of a Boolean is its opposite; of a number it is the bitwise complement, tested as such.
    bool Test(Interpreter& vm, Frame& frame) const override {
        Variant value = operand->Eval(vm, frame);
        if (op == Op::Not && value.VarType() == platform::varBoolean) return !value.BooleanValue();
        return vm.Truth(vm.ApplyUnary(op, std::move(value)));
    }
    Op op;
    ExprCodePtr operand;
};

// The arguments of a call, each compiled with the way it is passed.
struct Interpreter::Compiler::RoutineArgs {
    enum class Kind : std::uint8_t {
        Missing,  // left out
        Slot,     // a bound slot: by reference
        Name,     // a name looked up as it runs: by reference if a variable
        Integer,  // arithmetic that may answer as a machine integer, else as Value
        Value,    // any other expression: its value
    };
    struct Arg {
        ExprCodePtr value;
        const NameExpr* name = nullptr;
        int slot = -1;
        Kind kind = Kind::Missing;
    };

    // Into argument slots in dispatch order (last first), for a callee that takes them so.
    void Place(Interpreter& vm, Frame& frame, std::span<Variant> out) const {
        const std::size_t count = args.size();
        for (std::size_t i = 0; i < count; ++i) {
            Variant& slot = out[count - 1 - i];
            const Arg& arg = args[i];
            switch (arg.kind) {
                case Kind::Missing:
                    slot = Variant::FromError(platform::kDispParamNotFound);
                    break;
                case Kind::Slot:
                    slot = Variant::ByRef(&Deref(frame.slots[arg.slot]));
                    break;
                case Kind::Name:
                    slot = vm.NameArgument(*arg.name, frame);
                    break;
                case Kind::Integer:
                case Kind::Value:
                    slot = arg.value->Eval(vm, frame);
                    break;
            }
        }
    }

    // A script routine's arguments go straight into its slots, each as CallProcedure would
    // place it: a variable by reference to a ByRef parameter, a value moved in, else a copy.
    // An expression's value needs no reference cell, whatever the parameter.
    Variant Call(Interpreter& vm, Frame& frame, const Procedure& proc, ClassInstance* me) const {
        const ArgList slotList(vm.slots_, static_cast<std::size_t>(proc.slotCount));
        Variant* slots = slotList.Span().data();
        const std::size_t count = args.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Arg& arg = args[i];
            switch (arg.kind) {
                case Kind::Integer:
                    // Built in its slot: a Variant returned through memory and copied in stalls.
                    if (const IntegerValue integer = arg.value->EvalInteger(vm, frame);
                        integer.ok) {
                        StoreInteger(slots[i], integer.value, integer.small);
                        break;
                    }
                    [[fallthrough]];
                case Kind::Value:
                    slots[i] = arg.value->Eval(vm, frame);
                    break;
                case Kind::Slot: {
                    Variant& variable = Deref(frame.slots[arg.slot]);
                    if (!proc.params[i].byVal) {
                        slots[i] = Variant::ByRef(&variable);
                    } else {
                        slots[i] = variable;
                    }
                    break;
                }
                case Kind::Name: {
                    Variant passed = vm.NameArgument(*arg.name, frame);
                    const bool reference =
                        passed.VarType() == (platform::varByRef | platform::varVariant);
                    if (!proc.params[i].byVal && reference) {
                        slots[i] = Variant::ByRef(&GetRefVariant(passed));
                    } else if (!reference) {
                        slots[i] = std::move(passed);
                    } else {
                        slots[i] = platform::VarCopyIndirect(passed);
                    }
                    break;
                }
                case Kind::Missing:
                    slots[i] = Variant::FromError(platform::kDispParamNotFound);
                    break;
            }
        }
        const DepthGuard depth(vm);
        return vm.RunProcedure(proc, me, slots, &frame, false);
    }

    std::vector<Arg> args;
};

// name(args) where name is looked up as it runs. Routines, methods of Me and members of the
// host's items take their arguments compiled (a variable by reference); the run-time library
// takes values. An array, or an array element passed (which is written back after the call), goes
// the general way.
struct Interpreter::Compiler::NamedCall final : ExprCode {
    NamedCall(const CallExpr& c, const NameExpr& n) : call(c), name(n) {}

    Variant Eval(Interpreter& vm, Frame& frame) const override {
        vm.names_.EnsureResolved(name, frame);
        const std::size_t count = arguments.args.size();
        switch (name.binding.kind) {
            case BindingKind::Builtin: {
                const ArgList argList(vm.slots_, count);
                const std::span<Variant> values = argList.Span();
                for (std::size_t i = 0; i < count; ++i) {
                    const RoutineArgs::Arg& arg = arguments.args[i];
                    values[i] = arg.value ? arg.value->Eval(vm, frame)
                                          : Variant::FromError(platform::kDispParamNotFound);
                }
                BuiltinCall builtin{vm, frame, values};
                return CallBuiltin(name.binding.index, builtin);
            }
            case BindingKind::Procedure:
                if (!passesElements && count == name.binding.procedure->params.size()) {
                    return arguments.Call(vm, frame, *name.binding.procedure, nullptr);
                }
                break;
            // A routine's own name in text that Execute runs inside it.
            case BindingKind::FunctionResult:
                if (!passesElements && count == name.binding.procedure->params.size()) {
                    return arguments.Call(vm, frame, *name.binding.procedure, frame.me);
                }
                break;
            case BindingKind::ClassMember:
            case BindingKind::NamedItem:
            case BindingKind::ItemMember:
                break;
            default:
                return vm.EvalCall(call, frame);
        }
        if (passesElements) return vm.EvalCall(call, frame);
        const ArgList argList(vm.slots_, count);
        arguments.Place(vm, frame, argList.Span());
        return vm.CallNamed(name, argList.Span(), frame, true);
    }

    const CallExpr& call;
    const NameExpr& name;
    RoutineArgs arguments;
    bool passesElements = false;
};

// A Function calling itself by its own name (a method of its object for a class's), with as many
// arguments as it has parameters and no array element among them: the callee is known when
// compiled, since a name the routine declares would be a slot.
struct Interpreter::Compiler::SelfCall final : ExprCode {
    SelfCall(const Procedure& p, RoutineArgs a) : proc(p), arguments(std::move(a)) {}
    Variant Eval(Interpreter& vm, Frame& frame) const override {
        return arguments.Call(vm, frame, proc, frame.me);
    }
    const Procedure& proc;
    RoutineArgs arguments;
};

// --- compiling ---

int Interpreter::Compiler::BoundSlot(const NameExpr& name) const {
    if (proc_ == nullptr) return -1;
    if (auto slot = proc_->slots.find(name.key); slot != proc_->slots.end()) return slot->second;
    if (proc_->HasResult() && name.key == proc_->key) return proc_->resultSlot;
    return -1;
}

bool Interpreter::Compiler::WritableSlot(int slot) const {
    return slot == proc_->resultSlot || !proc_->constSlots[static_cast<std::size_t>(slot)];
}

ExprCodePtr Interpreter::Compiler::CompileExpression(const Expr& expr) const {
    switch (expr.kind) {
        case ExprKind::Literal:
            return std::make_unique<Constant>(static_cast<const LiteralExpr&>(expr).value);
        case ExprKind::Name: {
            const int slot = BoundSlot(static_cast<const NameExpr&>(expr));
            if (slot >= 0) return std::make_unique<SlotRead>(slot);
            break;
        }
        case ExprKind::Paren:
            return CompileExpression(*static_cast<const ParenExpr&>(expr).inner);
        case ExprKind::Unary: {
            const auto& unary = static_cast<const UnaryExpr&>(expr);
            return std::make_unique<UnaryOp>(unary.op, CompileExpression(*unary.operand));
        }
        case ExprKind::Binary:
            return Binary(static_cast<const BinaryExpr&>(expr));
        case ExprKind::Call:
            return Call(static_cast<const CallExpr&>(expr));
        case ExprKind::Member: {
            const auto& member = static_cast<const MemberExpr&>(expr);
            if (member.object && member.object->kind == ExprKind::Name &&
                BoundSlot(static_cast<const NameExpr&>(*member.object)) < 0) {
                return std::make_unique<MemberRead>(member,
                                                    static_cast<const NameExpr&>(*member.object));
            }
            break;
        }
        default:
            break;
    }
    return std::make_unique<TreeWalk>(expr);
}

template <Op kOp>
ExprCodePtr Interpreter::Compiler::MakeBinary(const BinaryExpr& expr) const {
    auto any = [&](const Expr& operand) { return AnyOperand{CompileExpression(operand)}; };
    auto slot = [&](const Expr& operand) { return SlotOperand{BoundSlot(NameOf(operand))}; };
    auto slotValue = [&](const Expr& operand) {
        return SlotValueOperand{BoundSlot(NameOf(operand))};
    };
    auto constant = [&](const Expr& operand) {
        return ConstantOperand(static_cast<const LiteralExpr&>(Unparenthesized(operand)).value);
    };
    auto make = [](auto l, auto r) -> ExprCodePtr {
        return std::make_unique<BinaryOp<kOp, decltype(l), decltype(r)>>(std::move(l),
                                                                         std::move(r));
    };
    const OperandKind left = KindOf(*expr.left);
    const OperandKind right = KindOf(*expr.right);
    if (right == OperandKind::Constant) {
        if (left == OperandKind::Slot) return make(slot(*expr.left), constant(*expr.right));
        return make(any(*expr.left), constant(*expr.right));
    }
    if (right == OperandKind::Slot) {
        if (left == OperandKind::Slot) return make(slot(*expr.left), slot(*expr.right));
        return make(any(*expr.left), slot(*expr.right));
    }
    if (left == OperandKind::Slot) return make(slotValue(*expr.left), any(*expr.right));
    return make(any(*expr.left), any(*expr.right));
}

const Expr& Interpreter::Compiler::Unparenthesized(const Expr& expr) {
    const Expr* inner = &expr;
    while (inner->kind == ExprKind::Paren)
        inner = static_cast<const ParenExpr&>(*inner).inner.get();
    return *inner;
}

const NameExpr& Interpreter::Compiler::NameOf(const Expr& expr) {
    return static_cast<const NameExpr&>(Unparenthesized(expr));
}

Interpreter::Compiler::OperandKind Interpreter::Compiler::KindOf(const Expr& expr) const {
    const Expr& inner = Unparenthesized(expr);
    if (inner.kind == ExprKind::Literal) return OperandKind::Constant;
    if (inner.kind == ExprKind::Name && BoundSlot(static_cast<const NameExpr&>(inner)) >= 0) {
        return OperandKind::Slot;
    }
    return OperandKind::Any;
}

ExprCodePtr Interpreter::Compiler::Binary(const BinaryExpr& expr) const {
    switch (expr.op) {
        case Op::Imp:
            return MakeBinary<Op::Imp>(expr);
        case Op::Eqv:
            return MakeBinary<Op::Eqv>(expr);
        case Op::Xor:
            return MakeBinary<Op::Xor>(expr);
        case Op::Or:
            return MakeBinary<Op::Or>(expr);
        case Op::And:
            return MakeBinary<Op::And>(expr);
        case Op::Eq:
            return MakeBinary<Op::Eq>(expr);
        case Op::Ne:
            return MakeBinary<Op::Ne>(expr);
        case Op::Lt:
            return MakeBinary<Op::Lt>(expr);
        case Op::Gt:
            return MakeBinary<Op::Gt>(expr);
        case Op::Le:
            return MakeBinary<Op::Le>(expr);
        case Op::Ge:
            return MakeBinary<Op::Ge>(expr);
        case Op::Is:
            return MakeBinary<Op::Is>(expr);
        case Op::Cat:
            return MakeBinary<Op::Cat>(expr);
        case Op::Add:
            return MakeBinary<Op::Add>(expr);
        case Op::Sub:
            return MakeBinary<Op::Sub>(expr);
        case Op::Mod:
            return MakeBinary<Op::Mod>(expr);
        case Op::IntDiv:
            return MakeBinary<Op::IntDiv>(expr);
        case Op::Mul:
            return MakeBinary<Op::Mul>(expr);
        case Op::Div:
            return MakeBinary<Op::Div>(expr);
        case Op::Pow:
            return MakeBinary<Op::Pow>(expr);
        default:
            return std::make_unique<TreeWalk>(expr);
    }
}

ExprCodePtr Interpreter::Compiler::Call(const CallExpr& expr) const {
    if (expr.callee->kind != ExprKind::Name) return std::make_unique<TreeWalk>(expr);
    const auto& name = static_cast<const NameExpr&>(*expr.callee);
    const int slot = BoundSlot(name);
    // A Function's own name with arguments calls it again; other bound names are variables.
    if (slot >= 0 && slot != proc_->resultSlot) {
        auto read = std::make_unique<ElementRead>(expr, name, slot);
        for (const ExprPtr& index : expr.args) {
            read->indexes.push_back(index ? CompileExpression(*index) : nullptr);
        }
        return read;
    }
    RoutineArgs arguments;
    for (const ExprPtr& arg : expr.args) {
        using Kind = RoutineArgs::Kind;
        RoutineArgs::Arg compiled;
        if (arg) {
            compiled.value = CompileExpression(*arg);
            compiled.kind = compiled.value->AnswersIntegers() ? Kind::Integer : Kind::Value;
            if (arg->kind == ExprKind::Name) {
                const auto& argName = static_cast<const NameExpr&>(*arg);
                compiled.slot = BoundSlot(argName);
                compiled.kind = compiled.slot >= 0 ? Kind::Slot : Kind::Name;
                if (compiled.slot < 0) compiled.name = &argName;
            }
        }
        arguments.args.push_back(std::move(compiled));
    }
    const bool passesElements = MayPassElements(expr.args);
    if (slot >= 0 && !passesElements && expr.args.size() == proc_->params.size()) {
        return std::make_unique<SelfCall>(*proc_, std::move(arguments));
    }
    auto call = std::make_unique<NamedCall>(expr, name);
    call->arguments = std::move(arguments);
    call->passesElements = passesElements;
    return call;
}

}  // namespace koralind::script::vbscript
