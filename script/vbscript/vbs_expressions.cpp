// Expressions, calls and assignments of the interpreter.

#include <array>
#include <cmath>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

using platform::GetRefVariant;
using platform::TVarType;
using platform::varByRef;
using platform::varInteger;
using platform::varSmallint;
using platform::varVariant;

namespace {

constexpr std::uint16_t kGetOrCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

bool IsSmallInteger(TVarType type) {
    return type == varSmallint || type == varInteger;
}

std::int64_t SmallIntegerValue(const Variant& v) {
    return v.VarType() == varSmallint ? v.SmallintValue() : v.IntegerValue();
}

// Integer arithmetic keeps the wider operand's type and widens on overflow, as the variant
// operators do; this is their fast path for the common case.
Variant FitInteger(std::int64_t value, bool bothSmall) {
    if (bothSmall && value >= INT16_MIN && value <= INT16_MAX) {
        return Variant::FromSmallint(static_cast<std::int16_t>(value));
    }
    if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<std::int32_t>(value));
    return Variant(static_cast<double>(value));
}

// Doubles beside Doubles, Integers or Longs: the variant operators give a Double; so does this
// fast path, with the same overflow rule (a result that is no longer finite goes the slow way,
// which raises).
bool IsFastNumber(TVarType type) {
    return type == platform::varDouble || type == varSmallint || type == varInteger;
}

double FastNumber(const Variant& v) {
    if (v.VarType() == platform::varDouble) return v.DoubleValue();
    return static_cast<double>(SmallIntegerValue(v));
}

template <typename T>
bool CompareNumbers(Op op, T a, T b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Gt:
            return a > b;
        case Op::Le:
            return a <= b;
        default:
            return a >= b;
    }
}

platform::VarCompareOp CompareOp(Op op) {
    using platform::VarCompareOp;
    switch (op) {
        case Op::Eq:
            return VarCompareOp::Equal;
        case Op::Ne:
            return VarCompareOp::NotEqual;
        case Op::Lt:
            return VarCompareOp::Less;
        case Op::Gt:
            return VarCompareOp::Greater;
        case Op::Le:
            return VarCompareOp::LessOrEqual;
        default:
            return VarCompareOp::GreaterOrEqual;
    }
}

const platform::VariantObject* ObjectIdentity(const Variant& value) {
    const Variant& v = GetRefVariant(value);
    if (!platform::VarIsObject(v)) RaiseRuntime(kErrObjectRequired);
    return v.ObjectValue().get();
}

// The indexes of an element access, first dimension first, from arguments in dispatch order.
class Indexes {
public:
    explicit Indexes(std::span<Variant> args) {
        std::int32_t* out =
            args.size() <= kInline ? inline_.data() : (large_.resize(args.size()), large_.data());
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Variant& v = GetRefVariant(args[i]);
            out[args.size() - 1 - i] = v.VarType() == varInteger    ? v.IntegerValue()
                                       : v.VarType() == varSmallint ? v.SmallintValue()
                                                                    : platform::VarToInteger(v);
        }
        span_ = {out, args.size()};
    }
    operator std::span<const std::int32_t>() const { return span_; }

private:
    static constexpr std::size_t kInline = 4;
    std::array<std::int32_t, kInline> inline_{};
    std::vector<std::int32_t> large_;
    std::span<const std::int32_t> span_;
};

}  // namespace

// --- values ---

Variant Interpreter::DefaultValue(const Variant& value) {
    const Variant& v = GetRefVariant(value);
    if (!platform::VarIsObject(v)) return v;
    if (!v.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
    if (ClassInstance* instance = OwnInstance(v)) {
        if (instance->Decl().defaultMember < 0) RaiseRuntime(kErrNoSuchMember);
        const DepthGuard depth(*this);
        return DefaultValue(
            CallClassMember(*instance, instance->Decl().defaultMember, {}, nullptr));
    }
    const IDispatchRef dispatch = VariantDispatch(v);
    if (!dispatch) {
        Variant resolved;
        if (v.ObjectValue()->GetDefaultValue(resolved)) return resolved;
        RaiseRuntime(kErrNoSuchMember);
    }
    return InvokeDispatch(dispatch, DISPID_VALUE, DISPATCH_PROPERTYGET, {});
}

bool Interpreter::Truth(const Variant& value) {
    const Variant& v = GetRefVariant(value);
    switch (v.VarType()) {
        case platform::varBoolean:
            return v.BooleanValue();
        case varSmallint:
            return v.SmallintValue() != 0;
        case varInteger:
            return v.IntegerValue() != 0;
        case platform::varNull:
        case platform::varEmpty:
            return false;
        default:
            return platform::VarToBoolean(DefaultValue(v));
    }
}

Variant Interpreter::Operate(Op op, const Variant& left, const Variant& right) {
    const Variant& a = GetRefVariant(left);
    const Variant& b = GetRefVariant(right);
    if (IsSmallInteger(a.VarType()) && IsSmallInteger(b.VarType())) {
        const std::int64_t x = SmallIntegerValue(a);
        const std::int64_t y = SmallIntegerValue(b);
        const bool small = a.VarType() == varSmallint && b.VarType() == varSmallint;
        switch (op) {
            case Op::Add:
                return FitInteger(x + y, small);
            case Op::Sub:
                return FitInteger(x - y, small);
            case Op::Mul:
                return FitInteger(x * y, small);
            case Op::And:
                return FitInteger(x & y, small);
            case Op::Or:
                return FitInteger(x | y, small);
            case Op::Xor:
                return FitInteger(x ^ y, small);
            case Op::Mod:
                if (y == 0) break;
                return FitInteger(x % y, small);
            case Op::IntDiv:
                if (y == 0) break;
                return FitInteger(x / y, small);
            case Op::Eq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge:
                return Variant(CompareNumbers(op, x, y));
            default:
                break;
        }
    }
    if (IsFastNumber(a.VarType()) && IsFastNumber(b.VarType())) {
        const double x = FastNumber(a);
        const double y = FastNumber(b);
        switch (op) {
            case Op::Add:
                if (std::isfinite(x + y)) return Variant(x + y);
                break;
            case Op::Sub:
                if (std::isfinite(x - y)) return Variant(x - y);
                break;
            case Op::Mul:
                if (std::isfinite(x * y)) return Variant(x * y);
                break;
            case Op::Div:
                if (y != 0 && std::isfinite(x / y)) return Variant(x / y);
                break;
            case Op::Eq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge:
                if (!std::isnan(x) && !std::isnan(y)) return Variant(CompareNumbers(op, x, y));
                break;
            default:
                break;
        }
    }
    if (op == Op::Is) return Variant(ObjectIdentity(a) == ObjectIdentity(b));
    if (platform::VarIsObject(a) || platform::VarIsObject(b)) {
        return Operate(op, DefaultValue(a), DefaultValue(b));
    }
    switch (op) {
        case Op::Imp:
            return platform::VarImp(a, b);
        case Op::Eqv:
            return platform::VarEqv(a, b);
        case Op::Xor:
            return platform::VarXor(a, b);
        case Op::Or:
            return platform::VarOr(a, b);
        case Op::And:
            return platform::VarAnd(a, b);
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge:
            return platform::VarCompare(CompareOp(op), a, b);
        case Op::Cat:
            return platform::VarCat(a, b);
        case Op::Add:
            return platform::VarAdd(a, b);
        case Op::Sub:
            return platform::VarSub(a, b);
        case Op::Mod:
            return platform::VarMod(a, b);
        case Op::IntDiv:
            return platform::VarIntDiv(a, b);
        case Op::Mul:
            return platform::VarMul(a, b);
        case Op::Div:
            return platform::VarDiv(a, b);
        case Op::Pow:
            return platform::VarPower(a, b);
        default:
            RaiseRuntime(kErrTypeMismatch);
    }
}

// A For loop whose end, step and counter are Integers or Longs in a variable runs on machine
// integers. The counter is read back after every pass, since the body may change it; once it
// holds anything else, the loop goes on the general way (false).
bool Interpreter::ForFastPath(const ForStmt& stmt, Frame& frame, const Variant& to,
                              const Variant& step, Flow& result) {
    if (!IsSmallInteger(to.VarType()) || !IsSmallInteger(step.VarType())) return false;
    const auto& variable = static_cast<const NameExpr&>(*stmt.variable);
    Variant* slot = VariableRef(variable, frame, false);
    if (slot == nullptr) return false;
    const std::int64_t end = SmallIntegerValue(to);
    const std::int64_t increment = SmallIntegerValue(step);
    const bool smallStep = step.VarType() == varSmallint;
    while (true) {
        CheckStop();
        Variant& counter = GetRefVariant(*slot);
        if (!IsSmallInteger(counter.VarType())) return false;
        const std::int64_t current = SmallIntegerValue(counter);
        if (increment >= 0 ? current > end : current < end) break;
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitFor) break;
        if (flow != Flow::Normal) {
            result = flow;
            return true;
        }
        Variant& after = GetRefVariant(*slot);
        if (IsSmallInteger(after.VarType())) {
            after = FitInteger(SmallIntegerValue(after) + increment,
                               smallStep && after.VarType() == varSmallint);
        } else {
            after = Operate(Op::Add, after, step);
        }
    }
    result = Flow::Normal;
    return true;
}

// --- expressions ---

Variant Interpreter::Eval(const Expr& expr, Frame& frame) {
    switch (expr.kind) {
        case ExprKind::Literal:
            return static_cast<const LiteralExpr&>(expr).value;
        case ExprKind::Name:
            return EvalName(static_cast<const NameExpr&>(expr), frame);
        case ExprKind::Me:
            return EvalMe(frame);
        case ExprKind::Member:
            return EvalMember(static_cast<const MemberExpr&>(expr), frame);
        case ExprKind::Call:
            return EvalCall(static_cast<const CallExpr&>(expr), frame);
        case ExprKind::Unary:
            return EvalUnary(static_cast<const UnaryExpr&>(expr), frame);
        case ExprKind::Binary:
            return EvalBinary(static_cast<const BinaryExpr&>(expr), frame);
        case ExprKind::Paren:
            return Eval(*static_cast<const ParenExpr&>(expr).inner, frame);
        case ExprKind::New:
            return EvalNew(static_cast<const NewExpr&>(expr), frame);
    }
    return Variant();
}

// Integer arithmetic over variables and literals without a Variant for each step: the tree is
// walked only where reading it has no effect (literals, variables, operators over them), so when
// a step is no Integer or Long the general walk can start again from the top.
bool Interpreter::TryEvalInteger(const Expr& expr, Frame& frame, std::int64_t& value, bool& small) {
    switch (expr.kind) {
        case ExprKind::Literal: {
            const Variant& v = static_cast<const LiteralExpr&>(expr).value;
            if (!IsSmallInteger(v.VarType())) return false;
            value = SmallIntegerValue(v);
            small = v.VarType() == varSmallint;
            return true;
        }
        case ExprKind::Name: {
            const Binding& binding = static_cast<const NameExpr&>(expr).binding;
            if (binding.generation != 0 && binding.generation != generation_) return false;
            const Variant* v = nullptr;
            switch (binding.kind) {
                case BindingKind::Local:
                case BindingKind::FunctionResult:
                    v = &GetRefVariant(frame.slots[binding.index]);
                    break;
                case BindingKind::Global:
                    v = &globals_[binding.index].value;
                    break;
                case BindingKind::ClassField:
                    v = &frame.me->Fields()[binding.index];
                    break;
                default:
                    return false;
            }
            if (!IsSmallInteger(v->VarType())) return false;
            value = SmallIntegerValue(*v);
            small = v->VarType() == varSmallint;
            return true;
        }
        case ExprKind::Paren:
            return TryEvalInteger(*static_cast<const ParenExpr&>(expr).inner, frame, value, small);
        case ExprKind::Binary: {
            const auto& binary = static_cast<const BinaryExpr&>(expr);
            std::int64_t x = 0;
            std::int64_t y = 0;
            bool smallX = false;
            bool smallY = false;
            if (!TryEvalInteger(*binary.left, frame, x, smallX) ||
                !TryEvalInteger(*binary.right, frame, y, smallY)) {
                return false;
            }
            switch (binary.op) {
                case Op::Add:
                    value = x + y;
                    break;
                case Op::Sub:
                    value = x - y;
                    break;
                case Op::Mul:
                    value = x * y;
                    break;
                case Op::And:
                    value = x & y;
                    break;
                case Op::Or:
                    value = x | y;
                    break;
                case Op::Xor:
                    value = x ^ y;
                    break;
                case Op::Mod:
                    if (y == 0) return false;
                    value = x % y;
                    break;
                case Op::IntDiv:
                    if (y == 0) return false;
                    value = x / y;
                    break;
                default:
                    return false;
            }
            small = smallX && smallY && value >= INT16_MIN && value <= INT16_MAX;
            return value >= INT32_MIN && value <= INT32_MAX;
        }
        default:
            return false;
    }
}

Variant Interpreter::EvalBinary(const BinaryExpr& expr, Frame& frame) {
    std::int64_t x = 0;
    bool small = false;
    switch (expr.op) {
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            std::int64_t y = 0;
            if (TryEvalInteger(*expr.left, frame, x, small) &&
                TryEvalInteger(*expr.right, frame, y, small)) {
                return Variant(CompareNumbers(expr.op, x, y));
            }
            break;
        }
        default:
            if (TryEvalInteger(expr, frame, x, small)) {
                return small ? Variant::FromSmallint(static_cast<std::int16_t>(x))
                             : Variant(static_cast<std::int32_t>(x));
            }
            break;
    }
    const Variant a = Eval(*expr.left, frame);
    const Variant b = Eval(*expr.right, frame);
    return Operate(expr.op, a, b);
}

Variant Interpreter::EvalUnary(const UnaryExpr& expr, Frame& frame) {
    Variant value = Eval(*expr.operand, frame);
    if (platform::VarIsObject(value)) value = DefaultValue(value);
    if (expr.op == Op::Not) return platform::VarNot(value);
    if (value.VarType() == varInteger && value.IntegerValue() != INT32_MIN) {
        return Variant(-value.IntegerValue());
    }
    return platform::VarNeg(value);
}

Variant Interpreter::EvalMe(const Frame& frame) {
    if (frame.me == nullptr) RaiseRuntime(kErrObjectRequired, "Me");
    return Variant::FromDispatch(frame.me->weak_from_this().lock());
}

Variant Interpreter::EvalNew(const NewExpr& expr, Frame& frame) {
    const ClassDecl* decl = FindClass(expr.key);
    if (decl == nullptr) RaiseRuntime(kErrClassNotDefined, expr.className);
    return NewInstance(*decl, &frame);
}

Variant Interpreter::WithObject(const Frame& frame) const {
    for (const Frame* f = &frame; f != nullptr; f = f->isEntry ? nullptr : f->caller) {
        if (!f->withObjects.empty()) return f->withObjects.back();
        if (f->proc != nullptr) break;
    }
    RaiseRuntime(kErrObjectRequired);
}

Variant Interpreter::ObjectOf(const MemberExpr& member, Frame& frame) {
    return member.object ? Eval(*member.object, frame) : WithObject(frame);
}

Variant Interpreter::EvalName(const NameExpr& name, Frame& frame) {
    Binding& binding = name.binding;
    if (binding.kind == BindingKind::Local) return GetRefVariant(frame.slots[binding.index]);
    if (binding.kind == BindingKind::Unresolved ||
        (binding.generation != 0 && binding.generation != generation_)) {
        Resolve(name, frame);
    }
    switch (binding.kind) {
        case BindingKind::Local:
        case BindingKind::FunctionResult:
            return GetRefVariant(frame.slots[binding.index]);
        case BindingKind::Global:
            return globals_[binding.index].value;
        case BindingKind::ClassField:
            return frame.me->Fields()[binding.index];
        case BindingKind::Extra:
            return frame.extras->values[binding.index];
        case BindingKind::Procedure:
            return CallProcedure(*binding.procedure, nullptr, {}, &frame, false);
        case BindingKind::Builtin: {
            BuiltinCall call{*this, frame, {}};
            return CallBuiltin(binding.index, call);
        }
        case BindingKind::ClassMember:
            return CallClassMember(*frame.me, binding.index, {}, &frame);
        case BindingKind::NamedItem:
            return Variant::FromDispatch(items_[binding.index].dispatch);
        case BindingKind::ItemMember:
            return InvokeDispatch(items_[binding.index].dispatch, binding.dispId, kGetOrCall, {});
        case BindingKind::Unresolved:
            if (frame.explicitNames) RaiseRuntime(kErrVariableUndefined, name.name);
            return *VariableRef(name, frame, true);
    }
    return Variant();
}

Variant Interpreter::EvalMember(const MemberExpr& member, Frame& frame) {
    const Variant object = ObjectOf(member, frame);
    return CallObjectMember(object, member, {}, kGetOrCall, frame);
}

void Interpreter::EvalArgs(const std::vector<ExprPtr>& args, Frame& frame, std::span<Variant> out) {
    const std::size_t count = args.size();
    for (std::size_t i = 0; i < count; ++i) {
        Variant& slot = out[count - 1 - i];
        const Expr* arg = args[i].get();
        if (arg == nullptr) {
            slot = Variant::FromError(platform::kDispParamNotFound);
        } else if (arg->kind == ExprKind::Name) {
            const auto& name = static_cast<const NameExpr&>(*arg);
            Variant* target = VariableRef(name, frame, false);
            if (target == nullptr && name.binding.kind == BindingKind::Unresolved) {
                target = VariableRef(name, frame, true);
            }
            slot =
                target != nullptr ? Variant::ByRef(&GetRefVariant(*target)) : EvalName(name, frame);
        } else {
            slot = Eval(*arg, frame);
        }
    }
}

Variant* Interpreter::ArrayVariable(const NameExpr& name, Frame& frame) {
    EnsureResolved(name, frame);
    switch (name.binding.kind) {
        case BindingKind::Local:
        case BindingKind::Global:
        case BindingKind::ClassField:
        case BindingKind::Extra:
            break;
        default:
            return nullptr;
    }
    Variant* variable = VariableRef(name, frame, false);
    return variable != nullptr && platform::VarIsArray(*variable) ? variable : nullptr;
}

bool Interpreter::EvalIndexes(const std::vector<ExprPtr>& args, Frame& frame,
                              std::array<std::int32_t, 8>& out) {
    if (args.size() > out.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i]) RaiseRuntime(kErrSubscript);
        std::int64_t value = 0;
        bool small = false;
        if (TryEvalInteger(*args[i], frame, value, small)) {
            out[i] = static_cast<std::int32_t>(value);
        } else {
            out[i] = platform::VarToInteger(DefaultValue(Eval(*args[i], frame)));
        }
    }
    return true;
}

Variant Interpreter::EvalCall(const CallExpr& call, Frame& frame) {
    // An element of an array variable: the indexes need no Variants of their own.
    if (call.callee->kind == ExprKind::Name) {
        const auto& name = static_cast<const NameExpr&>(*call.callee);
        std::array<std::int32_t, 8> at;
        if (Variant* array = ArrayVariable(name, frame);
            array && EvalIndexes(call.args, frame, at)) {
            const Variant& current = GetRefVariant(*array);
            if (!platform::VarIsArray(current)) RaiseRuntime(kErrTypeMismatch, name.name);
            return current.ArrayValue().At(
                std::span<const std::int32_t>(at.data(), call.args.size()));
        }
    }
    const ArgList argList(slots_, call.args.size());
    const std::span<Variant> args = argList.Span();
    switch (call.callee->kind) {
        case ExprKind::Name: {
            const auto& name = static_cast<const NameExpr&>(*call.callee);
            Binding& binding = name.binding;
            if (binding.kind == BindingKind::Unresolved ||
                (binding.generation != 0 && binding.generation != generation_)) {
                Resolve(name, frame);
            }
            if (binding.kind == BindingKind::Builtin) {
                for (std::size_t i = 0; i < args.size(); ++i) {
                    const Expr* arg = call.args[i].get();
                    args[i] =
                        arg ? Eval(*arg, frame) : Variant::FromError(platform::kDispParamNotFound);
                }
                BuiltinCall builtin{*this, frame, args};
                return CallBuiltin(binding.index, builtin);
            }
            EvalArgs(call.args, frame, args);
            return CallNamed(name, args, frame, true);
        }
        case ExprKind::Member: {
            const auto& member = static_cast<const MemberExpr&>(*call.callee);
            const Variant object = ObjectOf(member, frame);
            EvalArgs(call.args, frame, args);
            return CallObjectMember(object, member, args, kGetOrCall, frame);
        }
        default: {
            const Variant callee = Eval(*call.callee, frame);
            EvalArgs(call.args, frame, args);
            return CallValue(callee, args);
        }
    }
}

Variant Interpreter::CallNamed(const NameExpr& name, std::span<Variant> args, Frame& frame,
                               bool hasArgs) {
    const Binding& binding = name.binding;
    switch (binding.kind) {
        case BindingKind::FunctionResult:
            if (hasArgs) return CallProcedure(*binding.procedure, frame.me, args, &frame, false);
            [[fallthrough]];
        case BindingKind::Local:
        case BindingKind::Global:
        case BindingKind::ClassField:
        case BindingKind::Extra: {
            const Variant& value = GetRefVariant(*VariableRef(name, frame, false));
            if (platform::VarIsArray(value)) return IndexArray(value, args);
            return CallValue(Variant(value), args);
        }
        case BindingKind::Procedure:
            return CallProcedure(*binding.procedure, nullptr, args, &frame, false);
        case BindingKind::ClassMember:
            return CallClassMember(*frame.me, binding.index, args, &frame);
        case BindingKind::NamedItem:
            return InvokeDispatch(items_[binding.index].dispatch, DISPID_VALUE, kGetOrCall, args);
        case BindingKind::ItemMember:
            return InvokeDispatch(items_[binding.index].dispatch, binding.dispId, kGetOrCall, args);
        case BindingKind::Builtin: {
            std::vector<Variant> values(args.rbegin(), args.rend());
            for (Variant& value : values) value = platform::VarCopyIndirect(value);
            BuiltinCall call{*this, frame, values};
            return CallBuiltin(binding.index, call);
        }
        case BindingKind::Unresolved:
            if (frame.explicitNames) RaiseRuntime(kErrVariableUndefined, name.name);
            RaiseRuntime(kErrTypeMismatch, name.name);
    }
    return Variant();
}

Variant Interpreter::IndexArray(const Variant& array, std::span<Variant> args) {
    const Indexes indexes(args);
    return GetRefVariant(array).ArrayValue().At(indexes);
}

Variant Interpreter::CallValue(const Variant& callee, std::span<Variant> args) {
    const Variant& value = GetRefVariant(callee);
    if (platform::VarIsArray(value)) return IndexArray(value, args);
    if (platform::VarIsObject(value)) {
        if (!value.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
        if (ClassInstance* instance = OwnInstance(value)) {
            const int member = instance->Decl().defaultMember;
            if (member < 0) {
                if (args.empty()) return value;
                RaiseRuntime(kErrNoSuchMember);
            }
            return CallClassMember(*instance, member, args, nullptr);
        }
        if (args.empty()) return value;
        return InvokeDispatch(VariantDispatch(value), DISPID_VALUE, kGetOrCall, args);
    }
    if (args.empty()) return value;
    RaiseRuntime(kErrTypeMismatch);
}

ClassInstance* Interpreter::OwnInstance(const Variant& value) const {
    const Variant& v = GetRefVariant(value);
    if (!platform::VarIsObject(v)) return nullptr;
    auto* instance = dynamic_cast<ClassInstance*>(v.ObjectValue().get());
    if (instance == nullptr || &instance->Owner() != this) return nullptr;
    return instance;
}

Variant Interpreter::CallObjectMember(const Variant& object, const MemberExpr& member,
                                      std::span<Variant> args, std::uint16_t flags, Frame& frame) {
    const std::string& key = member.key;
    const Variant& v = GetRefVariant(object);
    if (!platform::VarIsObject(v)) RaiseRuntime(kErrObjectRequired);
    if (!v.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
    if (ClassInstance* instance = OwnInstance(v)) {
        const VariantObjectHold hold(v);
        const int index = instance->FindMember(key, instance == frame.me);
        if (index < 0) RaiseRuntime(kErrNoSuchMember, member.name);
        return CallClassMember(*instance, index, args, &frame);
    }
    const IDispatchRef dispatch = VariantDispatch(v);
    if (!dispatch) RaiseRuntime(kErrNoSuchMember, member.name);
    return InvokeDispatch(dispatch, MemberId(dispatch, member), flags, args);
}

void Interpreter::PutObjectMember(const Variant& object, const MemberExpr& member,
                                  std::span<Variant> args, Variant value, bool isSet,
                                  Frame& frame) {
    const std::string& key = member.key;
    const Variant& v = GetRefVariant(object);
    if (!platform::VarIsObject(v)) RaiseRuntime(kErrObjectRequired);
    if (!v.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
    if (ClassInstance* instance = OwnInstance(v)) {
        const VariantObjectHold hold(v);
        const int index = instance->FindMember(key, instance == frame.me);
        if (index < 0) RaiseRuntime(kErrNoSuchMember, member.name);
        PutClassMember(*instance, index, args, std::move(value), isSet, &frame);
        return;
    }
    const IDispatchRef dispatch = VariantDispatch(v);
    if (!dispatch) RaiseRuntime(kErrNoSuchMember, member.name);
    PutDispatch(dispatch, MemberId(dispatch, member), args, std::move(value), isSet);
}

// The member's id, kept in the node for the object it was last asked of: a loop that reads one
// object's property asks the object for the name once.
DispId Interpreter::MemberId(const IDispatchRef& dispatch, const MemberExpr& member) {
    MemberCache& cache = member.cache;
    if (!cache.object.owner_before(dispatch) && !dispatch.owner_before(cache.object) &&
        !cache.object.expired()) {
        return cache.id;
    }
    const std::string names[1] = {member.name};
    DispId id = DISPID_UNKNOWN;
    if (Failed(dispatch->GetIDsOfNames(names, std::span<DispId>(&id, 1)))) {
        RaiseRuntime(kErrNoSuchMember, member.name);
    }
    cache.object = dispatch;
    cache.id = id;
    return id;
}

void Interpreter::PutDispatch(const IDispatchRef& dispatch, DispId id, std::span<Variant> args,
                              Variant value, bool isSet) {
    std::vector<Variant> putArgs;
    putArgs.reserve(args.size() + 1);
    putArgs.push_back(std::move(value));
    for (Variant& arg : args) putArgs.push_back(platform::VarCopyIndirect(arg));
    ExcepInfo info;
    Variant ignored;
    HRESULT code;
    try {
        code = dispatch->Invoke(id, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, putArgs,
                                &ignored, &info);
        if (isSet && code == DISP_E_MEMBERNOTFOUND) {
            code = dispatch->Invoke(id, DISPATCH_PROPERTYPUT, putArgs, &ignored, &info);
        }
    } catch (const ScriptAbort&) {
        throw;
    } catch (...) {
        throw CurrentError();
    }
    if (Failed(code)) RaiseFromHResult(code, info);
}

// --- class members ---

Variant Interpreter::CallClassMember(ClassInstance& instance, int member, std::span<Variant> args,
                                     Frame* caller) {
    const ClassMember& m = instance.Decl().members[member];
    if (m.fieldIndex >= 0) {
        const Variant& value = instance.Fields()[m.fieldIndex];
        if (args.empty()) return value;
        return CallValue(value, args);
    }
    if (m.method != nullptr) return CallProcedure(*m.method, &instance, args, caller, false);
    if (m.get != nullptr) return CallProcedure(*m.get, &instance, args, caller, false);
    RaiseRuntime(kErrNoSuchMember, m.name);
}

void Interpreter::PutClassMember(ClassInstance& instance, int member, std::span<Variant> args,
                                 Variant value, bool isSet, Frame* caller) {
    const ClassMember& m = instance.Decl().members[member];
    if (m.fieldIndex >= 0) {
        StoreVariable(instance.Fields()[m.fieldIndex], args, std::move(value), isSet);
        return;
    }
    const Procedure* proc = isSet ? m.set : m.let;
    if (proc == nullptr) proc = isSet ? m.let : m.set;
    if (proc == nullptr) RaiseRuntime(m.method ? kErrIllegalAssignment : kErrNoSuchMember, m.name);
    std::vector<Variant> callArgs;
    callArgs.reserve(args.size() + 1);
    callArgs.push_back(std::move(value));
    for (Variant& arg : args) callArgs.push_back(std::move(arg));
    CallProcedure(*proc, &instance, callArgs, caller, false);
}

// --- assignment ---

void Interpreter::StoreVariable(Variant& slot, std::span<Variant> indexes, Variant value,
                                bool isSet) {
    Variant& target = GetRefVariant(slot);
    if (indexes.empty()) {
        if (!isSet && platform::VarIsObject(target) && target.ObjectValue() &&
            !platform::VarIsObject(value)) {
            if (ClassInstance* instance = OwnInstance(target)) {
                if (instance->Decl().defaultMember < 0) RaiseRuntime(kErrNoSuchMember);
                const VariantObjectHold hold(target);
                PutClassMember(*instance, instance->Decl().defaultMember, {}, std::move(value),
                               false, nullptr);
                return;
            }
            if (const IDispatchRef dispatch = VariantDispatch(target)) {
                PutDispatch(dispatch, DISPID_VALUE, {}, std::move(value), false);
                return;
            }
        }
        target = std::move(value);
        return;
    }
    if (platform::VarIsArray(target)) {
        const Indexes at(indexes);
        platform::VariantArray& array = target.ArrayValue();
        if (array.ElementType() == varVariant) {
            Variant& element = array.ElementRef(at);
            element = std::move(value);
        } else {
            array.Put(at, value);
        }
        return;
    }
    if (platform::VarIsObject(target)) {
        if (!target.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
        const Variant hold = target;
        if (ClassInstance* instance = OwnInstance(hold)) {
            if (instance->Decl().defaultMember < 0) RaiseRuntime(kErrNoSuchMember);
            PutClassMember(*instance, instance->Decl().defaultMember, indexes, std::move(value),
                           isSet, nullptr);
            return;
        }
        PutDispatch(VariantDispatch(hold), DISPID_VALUE, indexes, std::move(value), isSet);
        return;
    }
    RaiseRuntime(kErrTypeMismatch);
}

void Interpreter::AssignName(const NameExpr& name, std::span<Variant> indexes, Variant value,
                             bool isSet, Frame& frame) {
    Binding& binding = name.binding;
    if (binding.kind == BindingKind::Unresolved ||
        (binding.generation != 0 && binding.generation != generation_)) {
        Resolve(name, frame);
    }
    switch (binding.kind) {
        case BindingKind::Local:
            if (indexes.empty() && !frame.proc->constSlots[binding.index]) {
                Variant& target = GetRefVariant(frame.slots[binding.index]);
                if (!platform::VarIsObject(target) || isSet) {
                    target = std::move(value);
                    return;
                }
            }
            break;
        case BindingKind::ClassMember:
            PutClassMember(*frame.me, binding.index, indexes, std::move(value), isSet, &frame);
            return;
        case BindingKind::NamedItem:
            PutDispatch(items_[binding.index].dispatch, DISPID_VALUE, indexes, std::move(value),
                        isSet);
            return;
        case BindingKind::ItemMember:
            PutDispatch(items_[binding.index].dispatch, binding.dispId, indexes, std::move(value),
                        isSet);
            return;
        case BindingKind::Procedure:
        case BindingKind::Builtin:
            RaiseRuntime(kErrIllegalAssignment, name.name);
        default:
            break;
    }
    Variant* slot = VariableRef(name, frame, true);
    if (slot == nullptr) RaiseRuntime(kErrIllegalAssignment, name.name);
    StoreVariable(*slot, indexes, std::move(value), isSet);
}

void Interpreter::AssignTo(const Expr& target, Variant value, bool isSet, Frame& frame) {
    switch (target.kind) {
        case ExprKind::Name:
            AssignName(static_cast<const NameExpr&>(target), {}, std::move(value), isSet, frame);
            return;
        case ExprKind::Member: {
            const auto& member = static_cast<const MemberExpr&>(target);
            const Variant object = ObjectOf(member, frame);
            PutObjectMember(object, member, {}, std::move(value), isSet, frame);
            return;
        }
        case ExprKind::Call: {
            const auto& call = static_cast<const CallExpr&>(target);
            if (call.callee->kind == ExprKind::Name) {
                const auto& name = static_cast<const NameExpr&>(*call.callee);
                std::array<std::int32_t, 8> at;
                if (Variant* array = ArrayVariable(name, frame);
                    array && EvalIndexes(call.args, frame, at)) {
                    Variant& current = GetRefVariant(*array);
                    if (!platform::VarIsArray(current)) RaiseRuntime(kErrTypeMismatch, name.name);
                    const std::span<const std::int32_t> indexes(at.data(), call.args.size());
                    platform::VariantArray& elements = current.ArrayValue();
                    if (elements.ElementType() == varVariant) {
                        elements.ElementRef(indexes) = std::move(value);
                    } else {
                        elements.Put(indexes, value);
                    }
                    return;
                }
            }
            const ArgList argList(slots_, call.args.size());
            const std::span<Variant> args = argList.Span();
            if (call.callee->kind == ExprKind::Member) {
                const auto& member = static_cast<const MemberExpr&>(*call.callee);
                const Variant object = ObjectOf(member, frame);
                EvalArgs(call.args, frame, args);
                PutObjectMember(object, member, args, std::move(value), isSet, frame);
                return;
            }
            EvalArgs(call.args, frame, args);
            for (Variant& arg : args) arg = platform::VarCopyIndirect(arg);
            if (call.callee->kind == ExprKind::Name) {
                AssignName(static_cast<const NameExpr&>(*call.callee), args, std::move(value),
                           isSet, frame);
                return;
            }
            Variant callee = Eval(*call.callee, frame);
            if (!platform::VarIsObject(callee)) RaiseRuntime(kErrIllegalAssignment);
            StoreVariable(callee, args, std::move(value), isSet);
            return;
        }
        default:
            RaiseRuntime(kErrIllegalAssignment);
    }
}

void Interpreter::Assign(const AssignStmt& stmt, Frame& frame) {
    Variant value = Eval(*stmt.value, frame);
    if (stmt.isSet) {
        if (!platform::VarIsObject(value)) RaiseRuntime(kErrObjectRequired);
    } else if (platform::VarIsObject(value)) {
        value = DefaultValue(value);
    }
    AssignTo(*stmt.target, std::move(value), stmt.isSet, frame);
}

void Interpreter::ExecCall(const CallStmt& stmt, Frame& frame) {
    const Expr& call = *stmt.call;
    if (call.kind == ExprKind::Name) {
        const auto& name = static_cast<const NameExpr&>(call);
        Binding& binding = name.binding;
        if (binding.kind == BindingKind::Unresolved ||
            (binding.generation != 0 && binding.generation != generation_)) {
            Resolve(name, frame);
        }
        if (binding.kind == BindingKind::Unresolved) {
            RaiseRuntime(frame.explicitNames ? kErrVariableUndefined : kErrTypeMismatch, name.name);
        }
    }
    Eval(call, frame);
}

}  // namespace koralind::script::vbscript
