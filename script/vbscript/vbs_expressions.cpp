// Values and expressions of the interpreter.

#include <array>
#include <cmath>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_fast_paths.h"
#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_regexp.h"
#include "script/vbscript/vbs_run_errors.h"
#include "script/vbscript/vbs_text.h"

namespace koralind::script::vbscript {

using namespace fast;
using platform::varByRef;
using platform::varVariant;

// --- values ---

Variant Interpreter::DefaultValue(const Variant& value) {
    // References are followed first and a value that is no object comes back unchanged, so callers
    // may pass any kind of value. An object goes down one of three routes: an instance OwnInstance
    // recognizes, an object with a dispatch interface, or one that answers through
    // GetDefaultValue.
    const Variant& v = GetRefVariant(value);
    if (!platform::VarIsObject(v)) return v;
    if (!v.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
    if (ClassInstance* instance = OwnInstance(v)) {
        // A negative index means the class declares no default member.
        if (instance->Decl().defaultMember < 0) RaiseRuntime(kErrNoSuchMember);
        // The guard is held across both the member call and the nested DefaultValue, so a default
        // member that returns yet another object goes one level deeper at each link of the chain.
        const DepthGuard depth(*this);
        return DefaultValue(
            CallClassMember(*instance, instance->Decl().defaultMember, {}, nullptr));
    }
    const IDispatchRef dispatch = VariantDispatch(v);
    if (!dispatch) {
        Variant resolved;
        // Unlike the class route above, this result is handed back without another round, so it
        // may itself be an object.
        if (v.ObjectValue()->GetDefaultValue(resolved)) return resolved;
        RaiseRuntime(kErrNoSuchMember);
    }
    return InvokeDispatch(dispatch, DISPID_VALUE, DISPATCH_PROPERTYGET, {});
}

// Settles the common types without conversion. Null and Empty count as false here and raise
// nothing; the remaining types, objects included, go through DefaultValue and a conversion.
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
        default: {
            const Variant plain = DefaultValue(v);
            bool flag = false;
            // Text goes to TryHashBooleanText before the general conversion; ApplyUnary does the
            // same for Not, so both read such text alike.
            if (platform::VarIsStr(plain) && TryHashBooleanText(plain.StringValue(), flag)) {
                return flag;
            }
            return platform::VarToBoolean(plain);
        }
    }
}

// Tries three tiers in turn: 64-bit arithmetic for two Integers or Longs, double arithmetic, then
// the variant operators. A tier that cannot give the result breaks out of its switch and the next
// one takes over, so a break here is no error.
Variant Interpreter::Operate(Op op, const Variant& left, const Variant& right) {
    const Variant& a = GetRefVariant(left);
    const Variant& b = GetRefVariant(right);
    if (IsSmallInteger(a.VarType()) && IsSmallInteger(b.VarType())) {
        // Widening to 64 bits comes before the arithmetic because even the product of two 32-bit
        // values fits there. Two Integers 300 and 200 multiply to 60000, which is beyond 32767, so
        // FitInteger returns a Long.
        const std::int64_t x = SmallIntegerValue(a);
        const std::int64_t y = SmallIntegerValue(b);
        // The 16-bit type survives only if both operands have it: an Integer 2 plus a Long 3 gives
        // a Long 5.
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
                // A zero divisor is undefined behaviour in C++, so it is left to VarMod at the
                // bottom.
                if (y == 0) break;
                return FitInteger(x % y, small);
            case Op::IntDiv:
                if (y == 0) break;
                // In 64 bits the lowest Long divided by -1 is a plain 2147483648, which FitInteger
                // returns as a Double; in 32 bits that division would overflow.
                return FitInteger(x / y, small);
            case Op::Eq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge:
                return Variant(CompareNumbers(op, x, y));
            // Operators without an integer form leave here. Div goes on to the double tier, so 7 /
            // 2 gives 3.5.
            default:
                break;
        }
    }
    if (IsFastNumber(a.VarType()) && IsFastNumber(b.VarType())) {
        const double x = FastNumber(a);
        const double y = FastNumber(b);
        switch (op) {
            case Op::Add:
                // A result that is not finite is dropped and the operands go on to the variant
                // operator unchanged.
                if (std::isfinite(x + y)) return Variant(x + y);
                break;
            case Op::Sub:
                if (std::isfinite(x - y)) return Variant(x - y);
                break;
            case Op::Mul:
                if (std::isfinite(x * y)) return Variant(x * y);
                break;
            case Op::Div:
                // The zero test comes first, so neither 1 / 0 nor 0 / 0 is computed here; VarDiv
                // gets them.
                if (y != 0 && std::isfinite(x / y)) return Variant(x / y);
                break;
            case Op::Eq:
            case Op::Ne:
            case Op::Lt:
            case Op::Gt:
            case Op::Le:
            case Op::Ge:
                // Comparisons with a NaN are left to VarCompare, as the C++ operators would answer
                // false for each of them but Ne.
                if (!std::isnan(x) && !std::isnan(y)) return Variant(CompareNumbers(op, x, y));
                break;
            default:
                break;
        }
    }
    // Identity has to be settled before objects are replaced by their default values below. Two
    // variants holding Nothing are identical, as both pointers are null; an operand that is no
    // object raises in ObjectIdentity.
    if (op == Op::Is) return Variant(ObjectIdentity(a) == ObjectIdentity(b));
    if (platform::VarIsObject(a) || platform::VarIsObject(b)) {
        // Starting over lets the plain values use the fast tiers, and reduces once more a default
        // value that is still an object.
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
            // The result is Null only when both sides are; a single Null goes through VbsText like
            // other operands.
            if (platform::VarIsNull(a) && platform::VarIsNull(b)) return Variant::Null();
            return Variant::FromOleStr(VbsText(a) + VbsText(b));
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
            // Operators with no binary meaning, such as Not, end here.
            RaiseRuntime(kErrTypeMismatch);
    }
}

// --- expressions ---

Variant Interpreter::Eval(const Expr& expr, Frame& frame) {
    // The casts below are static, so kind must agree with the node's real class; nothing checks it
    // at run time.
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
    // value and small count only when the result is true: a refusal may leave them already
    // overwritten.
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
            // Generation 0 marks a binding that does not depend on the set of names. One from
            // another generation may point at the wrong place; it is refused, not resolved, and
            // the general walk renews it through EnsureResolved.
            if (binding.generation != 0 && binding.generation != names_.Generation()) return false;
            const Variant* v = nullptr;
            switch (binding.kind) {
                case BindingKind::Local:
                case BindingKind::FunctionResult:
                    // CallProcedure may have put a reference to the caller's variable into a slot,
                    // so it is followed. A reference met in the other kinds fails the type test
                    // below.
                    v = &Deref(frame.slots[binding.index]);
                    break;
                case BindingKind::Global:
                    v = &names_.Global(binding.index).value;
                    break;
                case BindingKind::ClassField:
                    v = &frame.me->Fields()[binding.index];
                    break;
                default:
                    // Procedures, built-ins and object members would run code here, and the
                    // general walk would then run it a second time.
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
            // Operands that come back true fit in 32 bits, because the final range test holds at
            // every level, so none of the operations below can overflow 64 bits.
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
                    // Refusing lets the general walk reach the variant operator with the zero
                    // divisor.
                    if (y == 0) return false;
                    value = x % y;
                    break;
                case Op::IntDiv:
                    if (y == 0) return false;
                    value = x / y;
                    break;
                // Div, Pow, Cat and the comparisons do not give an Integer or Long, so one of them
                // anywhere inside refuses the whole tree.
                default:
                    return false;
            }
            // Same widening as FitInteger: 32767 + 1 from two Integers leaves small false and
            // becomes a Long.
            small = smallX && smallY && value >= INT16_MIN && value <= INT16_MAX;
            // The test applies to intermediate results too. In 2147483647 + 1 - 1 the sum already
            // refuses, and the general walk gives a Double, as step by step evaluation must,
            // although the final value would fit a Long.
            return value >= INT32_MIN && value <= INT32_MAX;
        }
        default:
            return false;
    }
}

// integerTried tells that the caller has already had TryEvalInteger refuse this same expression,
// which saves a second walk. Comparisons ignore it, because they try their two sides and not
// themselves.
Variant Interpreter::EvalBinary(const BinaryExpr& expr, Frame& frame, bool integerTried) {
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
            // If the left side succeeds and the right does not, both are evaluated again below;
            // the first attempt had no effect that could be repeated.
            if (TryEvalInteger(*expr.left, frame, x, small) &&
                TryEvalInteger(*expr.right, frame, y, small)) {
                return Variant(CompareNumbers(expr.op, x, y));
            }
            break;
        }
        default:
            // A refusal covers only the tree as a whole: nested binary expressions come back here
            // through Eval and get their own attempt.
            if (!integerTried && TryEvalInteger(expr, frame, x, small)) {
                return small ? Variant::FromSmallint(static_cast<std::int16_t>(x))
                             : Variant(static_cast<std::int32_t>(x));
            }
            break;
    }
    // Two separate statements fix the order as left before right, which C++ would leave open
    // between the arguments of one call. And and Or do not short-circuit: the right side is
    // evaluated whatever the left gave.
    const Variant a = Eval(*expr.left, frame);
    const Variant b = Eval(*expr.right, frame);
    return Operate(expr.op, a, b);
}

Variant Interpreter::EvalUnary(const UnaryExpr& expr, Frame& frame) {
    return ApplyUnary(expr.op, Eval(*expr.operand, frame));
}

// Takes the value by copy so that it can be replaced in place, first by an object's default value
// and then by a recognized Boolean. Any operator other than Not is treated as negation.
Variant Interpreter::ApplyUnary(Op op, Variant value) {
    if (platform::VarIsObject(value)) value = DefaultValue(value);
    if (op == Op::Not) {
        bool flag = false;
        if (platform::VarIsStr(value) && TryHashBooleanText(value.StringValue(), flag)) {
            value = Variant(flag);
        }
        return platform::VarNot(value);
    }
    // The lowest Long has no positive counterpart in 32 bits, and negating it would be undefined,
    // so VarNeg gets it.
    if (value.VarType() == varInteger && value.IntegerValue() != INT32_MIN) {
        return Variant(-value.IntegerValue());
    }
    return platform::VarNeg(value);
}

Variant Interpreter::EvalMe(const Frame& frame) {
    if (frame.me == nullptr) RaiseRuntime(kErrObjectRequired, "Me");
    // frame.me is a bare pointer. Locking its weak pointer joins the existing owners, where a new
    // shared pointer made from it would delete the object twice. Once the last owner is gone the
    // lock gives null.
    return Variant::FromDispatch(frame.me->weak_from_this().lock());
}

Variant Interpreter::EvalNew(const NewExpr& expr, Frame& frame) {
    // The run-time library's RegExp comes first: a script's own class of that name is never
    // made by New.
    if (expr.key == NameKey("RegExp")) return Variant::FromDispatch(NewRegExp());
    const ClassDecl* decl = names_.FindClass(expr.key);
    if (decl == nullptr) RaiseRuntime(kErrClassNotDefined, expr.className);
    // The current frame is passed as the caller of the class's initialize routine.
    return NewInstance(*decl, &frame);
}

// Finds the innermost With object. The search moves outward only through frames that run no
// routine, so a routine never sees its caller's With, while ExecuteGlobal text started inside a
// With block does see that block's object.
Variant Interpreter::WithObject(const Frame& frame) const {
    for (const Frame* f = &frame; f != nullptr; f = f->isEntry ? nullptr : f->caller) {
        if (!f->withObjects.empty()) return f->withObjects.back();
        // Tested after withObjects, so a routine's own With blocks are still found before the
        // search ends.
        if (f->proc != nullptr) break;
    }
    RaiseRuntime(kErrObjectRequired);
}

Variant Interpreter::ObjectOf(const MemberExpr& member, Frame& frame) {
    // A member expression without an object is the leading dot form, .Name, inside a With block.
    return member.object ? Eval(*member.object, frame) : WithObject(frame);
}

Variant Interpreter::EvalName(const NameExpr& name, Frame& frame) {
    Binding& binding = name.binding;
    // A declared name's slot never changes; an undeclared one's may become a global's.
    if (binding.kind == BindingKind::Local && binding.generation == 0) {
        return Deref(frame.slots[binding.index]);
    }
    // binding is a reference into the node, so the switch below already sees what this call
    // resolved.
    names_.EnsureResolved(name, frame);
    switch (binding.kind) {
        case BindingKind::Local:
        case BindingKind::FunctionResult:
            return GetRefVariant(frame.slots[binding.index]);
        case BindingKind::Global:
            return names_.Global(binding.index).value;
        case BindingKind::ClassField:
            return frame.me->Fields()[binding.index];
        case BindingKind::Extra:
            return frame.extras->values[binding.index];
        case BindingKind::Procedure:
            // A bare routine name is a call without arguments; if the routine has parameters,
            // CallProcedure raises for the wrong count.
            return CallProcedure(*binding.procedure, nullptr, {}, &frame, false);
        case BindingKind::Builtin: {
            BuiltinCall call{*this, frame, {}};
            return CallBuiltin(binding.index, call);
        }
        case BindingKind::ClassMember:
            return CallClassMember(*frame.me, binding.index, {}, &frame);
        case BindingKind::NamedItem:
            return Variant::FromDispatch(names_.Item(binding.index).dispatch);
        case BindingKind::ItemMember:
            return InvokeDispatch(names_.Item(binding.index).dispatch, binding.dispId, kGetOrCall,
                                  {});
        case BindingKind::Unresolved:
            if (frame.explicitNames) RaiseRuntime(kErrVariableUndefined, name.name);
            // Asking for write access makes VariableRef create the variable; for a read it would
            // return nullptr, which must not be dereferenced here.
            return *VariableRef(name, frame, true);
    }
    return Variant();
}

}  // namespace koralind::script::vbscript
