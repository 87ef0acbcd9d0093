// Calls, members of objects and assignments of the interpreter.

#include <array>
#include <cmath>
#include <utility>

#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "platform/variant_logic.h"
#include "platform/variant_ops.h"
#include "script/dispatch_call_site.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_fast_paths.h"
#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

using namespace fast;
using platform::varByRef;
using platform::varVariant;

Variant Interpreter::EvalMember(const MemberExpr& member, Frame& frame) {
    // A member named without parentheses is a call with no arguments; kGetOrCall lets either a
    // property or a method answer.
    const Variant object = ObjectOf(member, frame);
    return CallObjectMember(object, member, {}, kGetOrCall, frame);
}

void Interpreter::EvalArgs(const std::vector<ExprPtr>& args, Frame& frame, std::span<Variant> out,
                           ElementArgs* elements) {
    const std::size_t count = args.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Arguments are evaluated from left to right but stored from the end, the order
        // IDispatch::Invoke expects: for f(a, b, c) out[0] holds c and out[2] holds a. out must
        // have as many slots as there are arguments.
        Variant& slot = out[count - 1 - i];
        const Expr* arg = args[i].get();
        // Elements are passed by reference only when the caller supplies copy slots. There are
        // then as many slots as arguments, so copies[i] exists for each of them.
        if (elements != nullptr && !elements->copies.empty() && arg != nullptr &&
            arg->kind == ExprKind::Call &&
            static_cast<const CallExpr&>(*arg).callee->kind == ExprKind::Name) {
            const auto& element = static_cast<const CallExpr&>(*arg);
            const auto& name = static_cast<const NameExpr&>(*element.callee);
            ElementArg passed{nullptr, {}, element.args.size(), &elements->copies[i]};
            // When the name is no array variable, or there are too many indexes, nothing has been
            // evaluated yet and the argument goes on to the ordinary evaluation below.
            if (Variant* array = ArrayVariable(name, frame);
                array && EvalIndexes(element.args, frame, passed.at)) {
                // Looked up again after the indexes, because evaluating them can run script code
                // that assigns something else to the variable.
                const Variant& current = Deref(*array);
                if (!platform::VarIsArray(current)) RaiseRuntime(kErrTypeMismatch, name.name);
                *passed.copy = current.ArrayValue().At(
                    std::span<const std::int32_t>(passed.at.data(), passed.dims));
                passed.variable = array;
                elements->passed.push_back(passed);
                // The callee gets a reference to the copy, not to the element itself, so it may
                // resize the array while it runs. WriteBack carries the copy into the array
                // afterwards.
                slot = Variant::ByRef(passed.copy);
                continue;
            }
        }
        if (arg == nullptr) {
            // An omitted argument, as in f(1, , 3), keeps its place and is marked by COM's
            // "parameter not found" error value.
            slot = Variant::FromError(platform::kDispParamNotFound);
        } else if (arg->kind == ExprKind::Name) {
            // A plain name is passed as a reference where it is a variable, so the callee can
            // change it. Other expressions are passed as their value.
            slot = NameArgument(static_cast<const NameExpr&>(*arg), frame);
        } else {
            slot = Eval(*arg, frame);
        }
    }
}

Variant Interpreter::NameArgument(const NameExpr& name, Frame& frame) {
    Variant* target = VariableRef(name, frame, false);
    if (target == nullptr && name.binding.kind == BindingKind::Unresolved) {
        // A name still unresolved is asked for again with true, as AssignName does for an
        // assignment, so that a callee can fill a variable the script has not used before.
        target = VariableRef(name, frame, true);
    }
    // GetRefVariant goes through to the variable at the end, so a parameter that is itself a
    // reference and is passed on does not make a reference to a reference. A name without a
    // variable behind it, such as a function, is evaluated instead.
    return target != nullptr ? Variant::ByRef(&GetRefVariant(*target)) : EvalName(name, frame);
}

// Whether an argument may be an array element (a name with indexes), which needs a copy slot.
bool Interpreter::MayPassElements(const std::vector<ExprPtr>& args) {
    // Goes by the syntax alone, so f(g(1)) also says true when g is a function. That costs unused
    // slots and nothing more, since EvalArgs decides once the name is resolved.
    for (const ExprPtr& arg : args) {
        if (arg && arg->kind == ExprKind::Call &&
            static_cast<const CallExpr&>(*arg).callee->kind == ExprKind::Name) {
            return true;
        }
    }
    return false;
}

void Interpreter::WriteBack(const ElementArgs& elements) {
    // Call this after the callee has returned; an error it throws passes by this step and the
    // array keeps its elements. Copies go back in argument order, so of one element passed twice
    // the later argument's value stays.
    for (const ElementArg& passed : elements.passed) {
        Variant& current = Deref(*passed.variable);
        // The callee may have assigned something other than an array to the variable, and then the
        // copy has nowhere to go.
        if (!platform::VarIsArray(current)) continue;
        platform::VariantArray& array = current.ArrayValue();
        const std::span<const std::int32_t> at(passed.at.data(), passed.dims);
        try {
            if (array.ElementType() == varVariant) {
                array.ElementRef(at) = *passed.copy;
            } else {
                array.Put(at, *passed.copy);
            }
        } catch (const platform::EVariantError&) {
            // The callee made the array smaller or changed its shape: nothing to write back to.
        }
    }
}

Variant* Interpreter::ArrayVariable(const NameExpr& name, Frame& frame) {
    // The binding's kind is read next and means something only after the name has been resolved.
    names_.EnsureResolved(name, frame);
    switch (name.binding.kind) {
        case BindingKind::Local:
        case BindingKind::Global:
        case BindingKind::ClassField:
        case BindingKind::Extra:
            break;
        // A function's own name is left out on purpose: inside the function f(1) is a recursive
        // call, which CallNamed makes, and not an index into the result.
        default:
            return nullptr;
    }
    Variant* variable = VariableRef(name, frame, false);
    // The variable may be a reference to an array held elsewhere, so callers go through Deref or
    // GetRefVariant before they use it.
    return variable != nullptr && platform::VarIsArray(*variable) ? variable : nullptr;
}

bool Interpreter::EvalIndexes(const std::vector<ExprPtr>& args, Frame& frame,
                              std::array<std::int32_t, 8>& out) {
    // Checked before anything is evaluated: on false the caller takes the general way and
    // evaluates the arguments there, and no side effect may happen twice.
    if (args.size() > out.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i]) RaiseRuntime(kErrSubscript);
        std::int64_t value = 0;
        bool small = false;
        // Integer expressions are computed without making a Variant. The others are evaluated in
        // full, and an object used as an index gives its default value. Unlike EvalArgs this fills
        // out in source order.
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
            // Fetched and tested again, since an index such as a(f()) may have run code that put
            // another value into the variable.
            const Variant& current = GetRefVariant(*array);
            if (!platform::VarIsArray(current)) RaiseRuntime(kErrTypeMismatch, name.name);
            return current.ArrayValue().At(
                std::span<const std::int32_t>(at.data(), call.args.size()));
        }
    }
    const ArgList argList(slots_, call.args.size());
    const std::span<Variant> args = argList.Span();
    // Either no slots or one for each argument, as EvalArgs requires. The copies must live until
    // the end of this function: the arguments refer to them during the call and WriteBack reads
    // them after it.
    const ArgList copies(slots_, MayPassElements(call.args) ? call.args.size() : 0);
    ElementArgs elements{copies.Span(), {}};
    switch (call.callee->kind) {
        case ExprKind::Name: {
            const auto& name = static_cast<const NameExpr&>(*call.callee);
            Binding& binding = name.binding;
            names_.EnsureResolved(name, frame);
            // Built-in routines take values in source order, so their arguments do not go through
            // EvalArgs: args[0] is the first one here, and no reference to a variable is passed.
            if (binding.kind == BindingKind::Builtin) {
                for (std::size_t i = 0; i < args.size(); ++i) {
                    const Expr* arg = call.args[i].get();
                    args[i] =
                        arg ? Eval(*arg, frame) : Variant::FromError(platform::kDispParamNotFound);
                }
                BuiltinCall builtin{*this, frame, args};
                return CallBuiltin(binding.index, builtin);
            }
            EvalArgs(call.args, frame, args, &elements);
            // The result is held in a variable because changed array elements have to be written
            // back before it is returned.
            Variant result = CallNamed(name, args, frame, true);
            WriteBack(elements);
            return result;
        }
        case ExprKind::Member: {
            const auto& member = static_cast<const MemberExpr&>(*call.callee);
            // The object is found before the arguments are evaluated, and the const copy keeps it
            // for the length of the call even if an argument's code reassigns the variable it came
            // from.
            const Variant object = ObjectOf(member, frame);
            EvalArgs(call.args, frame, args, &elements);
            Variant result = CallObjectMember(object, member, args, kGetOrCall, frame);
            WriteBack(elements);
            return result;
        }
        default: {
            // The callee is an expression of its own, as in f(1)(2): f(1) is evaluated first, and
            // its value is then indexed or called with 2.
            const Variant callee = Eval(*call.callee, frame);
            EvalArgs(call.args, frame, args, &elements);
            Variant result = CallValue(callee, args);
            WriteBack(elements);
            return result;
        }
    }
}

Variant Interpreter::CallNamed(const NameExpr& name, std::span<Variant> args, Frame& frame,
                               bool hasArgs) {
    // args come with the last one first, as EvalArgs fills them. The name must have been resolved
    // already; EvalCall sees to that.
    const Binding& binding = name.binding;
    switch (binding.kind) {
        case BindingKind::FunctionResult:
            // Inside a function its name with parentheses calls it again, even with none between
            // them, since EvalCall passes true for f() too; without them it reads the result so
            // far. frame.me is handed on so that a method calls itself on the same object.
            if (hasArgs) return CallProcedure(*binding.procedure, frame.me, args, &frame, false);
            [[fallthrough]];
        case BindingKind::Local:
        case BindingKind::Global:
        case BindingKind::ClassField:
        case BindingKind::Extra: {
            const Variant& value = GetRefVariant(*VariableRef(name, frame, false));
            if (platform::VarIsArray(value)) return IndexArray(value, args);
            // The call gets a copy of the value, because the code it runs may assign to the
            // variable while the value is still in use.
            return CallValue(Variant(value), args);
        }
        case BindingKind::Procedure:
            // A procedure bound this way runs without an object, hence the null instance; methods
            // of the running object come in as ClassMember.
            return CallProcedure(*binding.procedure, nullptr, args, &frame, false);
        case BindingKind::ClassMember:
            return CallClassMember(*frame.me, binding.index, args, &frame);
        case BindingKind::NamedItem:
            return InvokeDispatch(names_.Item(binding.index).dispatch, DISPID_VALUE, kGetOrCall,
                                  args);
        case BindingKind::ItemMember:
            return InvokeDispatch(names_.Item(binding.index).dispatch, binding.dispId, kGetOrCall,
                                  args);
        case BindingKind::Builtin: {
            // Turned round into the source order the built-in routines expect: {c, b, a} becomes
            // {a, b, c}. The references are then replaced by values, as EvalCall's own way to
            // these routines would have given them.
            std::vector<Variant> values(args.rbegin(), args.rend());
            for (Variant& value : values) value = platform::VarCopyIndirect(value);
            BuiltinCall call{*this, frame, values};
            return CallBuiltin(binding.index, call);
        }
        case BindingKind::Unresolved:
            // Where names must be declared, an unknown one is reported as undefined. Otherwise it
            // would be an empty variable, and calling that is a type mismatch.
            if (frame.explicitNames) RaiseRuntime(kErrVariableUndefined, name.name);
            RaiseRuntime(kErrTypeMismatch, name.name);
    }
    return Variant();
}

Variant Interpreter::IndexArray(const Variant& array, std::span<Variant> args) {
    // The arguments arrive with the last index first, in the order of EvalArgs, unlike the plain
    // numbers that EvalIndexes gives to the same At.
    const Indexes indexes(args);
    return GetRefVariant(array).ArrayValue().At(indexes);
}

Variant Interpreter::CallValue(const Variant& callee, std::span<Variant> args) {
    const Variant& value = GetRefVariant(callee);
    if (platform::VarIsArray(value)) return IndexArray(value, args);
    if (platform::VarIsObject(value)) {
        if (!value.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
        if (ClassInstance* instance = OwnInstance(value)) {
            // The interpreter's own objects are called directly, without IDispatch. One without a
            // default member stands for itself when there are no arguments and is an error when
            // there are.
            const int member = instance->Decl().defaultMember;
            if (member < 0) {
                if (args.empty()) return value;
                RaiseRuntime(kErrNoSuchMember);
            }
            return CallClassMember(*instance, member, args, nullptr);
        }
        // Another object without arguments is returned as it is; its default property is not read
        // here.
        if (args.empty()) return value;
        return InvokeDispatch(VariantDispatch(value), DISPID_VALUE, kGetOrCall, args);
    }
    // A plain value may be followed by empty parentheses but cannot be indexed, so x(1) is a type
    // mismatch when x holds a number.
    if (args.empty()) return value;
    RaiseRuntime(kErrTypeMismatch);
}

ClassInstance* Interpreter::OwnInstance(const Variant& value) const {
    const Variant& v = GetRefVariant(value);
    if (!platform::VarIsObject(v)) return nullptr;
    auto* instance = dynamic_cast<ClassInstance*>(v.ObjectValue().get());
    // An instance made by another interpreter is treated as a foreign object and reached through
    // IDispatch, so its code runs in the interpreter it belongs to. The pointer returned holds no
    // reference; a caller that runs code on it has to keep the object alive.
    if (instance == nullptr || &instance->Owner() != this) return nullptr;
    return instance;
}

Variant Interpreter::CallObjectMember(const Variant& object, const MemberExpr& member,
                                      std::span<Variant> args, std::uint16_t flags, Frame& frame) {
    const std::string& key = member.key;
    const Variant& v = GetRefVariant(object);
    // A value that is no object and a variable that holds Nothing are different errors for the
    // script, so the two are tested one after the other.
    if (!platform::VarIsObject(v)) RaiseRuntime(kErrObjectRequired);
    if (!v.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
    if (ClassInstance* instance = OwnInstance(v)) {
        // The member may clear the last variable that refers to this object; the hold keeps the
        // instance until the call is over.
        const VariantObjectHold hold(v);
        // FindMember is told whether the running code belongs to this very instance. A second
        // instance of the same class does not count as its own.
        const int index = instance->FindMember(key, instance == frame.me);
        if (index < 0) RaiseRuntime(kErrNoSuchMember, member.name);
        return CallClassMember(*instance, index, args, &frame);
    }
    const IDispatchRef dispatch = VariantDispatch(v);
    if (!dispatch) RaiseRuntime(kErrNoSuchMember, member.name);
    return InvokeDispatch(dispatch, MemberId(dispatch, member), flags, args);
}

// The writing counterpart of CallObjectMember, with the same checks in the same order. args are
// the indexes of the property, with the last one first; value is consumed.
void Interpreter::PutObjectMember(const Variant& object, const MemberExpr& member,
                                  std::span<Variant> args, Variant value, bool isSet,
                                  Frame& frame) {
    const std::string& key = member.key;
    const Variant& v = GetRefVariant(object);
    if (!platform::VarIsObject(v)) RaiseRuntime(kErrObjectRequired);
    if (!v.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
    // Own instances are written without IDispatch, under the same hold and the same lookup rule as
    // a read.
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

// The member's id through the node's call site: a loop that reads one object's property asks for
// the name once, and a name registered anew after that is still found.
DispId Interpreter::MemberId(const IDispatchRef& dispatch, const MemberExpr& member) {
    // Made at the first use and kept in the syntax node, so later runs of the same expression find
    // it there.
    if (!member.site) member.site = std::make_shared<TDispatchCallSite>(member.name);
    const DispId id = member.site->Resolve(dispatch);
    if (id == DISPID_UNKNOWN) RaiseRuntime(kErrNoSuchMember, member.name);
    return id;
}

HRESULT Interpreter::InvokePut(const IDispatchRef& dispatch, DispId id, std::span<Variant> args,
                               Variant value, bool isSet, ExcepInfo& info) {
    std::vector<Variant> putArgs;
    putArgs.reserve(args.size() + 1);
    // The new value goes in front because the arguments run from last to first and a property's
    // value is its last one: obj.Item(1, 2) = v sends {v, 2, 1}.
    putArgs.push_back(std::move(value));
    // References are replaced by their values, so the object receives no pointers into the
    // script's variables.
    for (Variant& arg : args) putArgs.push_back(platform::VarCopyIndirect(arg));
    Variant ignored;
    HRESULT code;
    try {
        code = dispatch->Invoke(id, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, putArgs,
                                &ignored, &info);
        // Many objects offer only an ordinary property put, even for object values. A Set they do
        // not know is therefore tried once more as a put; other failures are returned as they are.
        if (isSet && code == DISP_E_MEMBERNOTFOUND) {
            code = dispatch->Invoke(id, DISPATCH_PROPERTYPUT, putArgs, &ignored, &info);
        }
    } catch (const ScriptAbort&) {
        // An abort has to leave the interpreter unchanged. This handler must stay before the
        // general one, which would turn the abort into an ordinary script error.
        throw;
    } catch (...) {
        throw CurrentError();
    }
    return code;
}

void Interpreter::PutDispatch(const IDispatchRef& dispatch, DispId id, std::span<Variant> args,
                              Variant value, bool isSet) {
    ExcepInfo info;
    // InvokePut only reports the failure, since StoreVariable must be able to look at the code
    // first; here a failure is raised at once.
    const HRESULT code = InvokePut(dispatch, id, args, std::move(value), isSet, info);
    if (Failed(code)) RaiseFromHResult(code, info);
}

// --- class members ---

Variant Interpreter::CallClassMember(ClassInstance& instance, int member, std::span<Variant> args,
                                     Frame* caller) {
    // member must be a valid index into the class's members, as FindMember gives after the check
    // for a negative result.
    const ClassMember& m = instance.Decl().members[member];
    if (m.fieldIndex >= 0) {
        const Variant& value = instance.Fields()[m.fieldIndex];
        if (args.empty()) return value;
        // With arguments the field's value is indexed or called, so obj.list(2) reads an element
        // of an array kept in the field.
        return CallValue(value, args);
    }
    if (m.method != nullptr) return CallProcedure(*m.method, &instance, args, caller, false);
    // Comes after fields and methods. A property that can only be written has no get procedure and
    // ends in the error below.
    if (m.get != nullptr) return CallProcedure(*m.get, &instance, args, caller, false);
    RaiseRuntime(kErrNoSuchMember, m.name);
}

void Interpreter::PutClassMember(ClassInstance& instance, int member, std::span<Variant> args,
                                 Variant value, bool isSet, Frame* caller) {
    const ClassMember& m = instance.Decl().members[member];
    if (m.fieldIndex >= 0) {
        // A field follows the rules of a plain variable, including the one that a value assigned
        // over an object goes to the object's default property.
        StoreVariable(instance.Fields()[m.fieldIndex], args, std::move(value), isSet);
        return;
    }
    const Procedure* proc = isSet ? m.set : m.let;
    // A class may define only one of the two procedures; the other kind of assignment then uses it
    // as well.
    if (proc == nullptr) proc = isSet ? m.let : m.set;
    // Assigning to a method is an illegal assignment; a property with neither procedure counts as
    // a missing member.
    if (proc == nullptr) RaiseRuntime(m.method ? kErrIllegalAssignment : kErrNoSuchMember, m.name);
    std::vector<Variant> callArgs;
    callArgs.reserve(args.size() + 1);
    // In front for the same reason as in InvokePut: obj.Item(3) = 7 passes {7, 3}, and 7 becomes
    // the last parameter of the property procedure. The arguments behind it are copied as they
    // are, so references stay references.
    callArgs.push_back(std::move(value));
    for (const Variant& arg : args) callArgs.push_back(arg);
    CallProcedure(*proc, &instance, callArgs, caller, false);
}

// --- assignment ---

bool Interpreter::HasNoWritableDefault(HRESULT code, const ExcepInfo& info) {
    // Tells an object that offers no default property to write to from one whose property was
    // called and failed. Only the first lets StoreVariable replace the object in the variable.
    if (code == DISP_E_MEMBERNOTFOUND) return true;
    if (code != DISP_E_EXCEPTION) return false;
    // An object reports its error either as a number in wCode or, with wCode at 0, as an HRESULT
    // in scode.
    const std::int32_t number = info.wCode != 0 ? info.wCode : ErrorNumberFromHResult(info.scode);
    return number == kErrNoSuchMember || number == kErrIllegalAssignment;
}

void Interpreter::StoreVariable(Variant& slot, std::span<Variant> indexes, Variant value,
                                bool isSet) {
    Variant& target = GetRefVariant(slot);
    if (indexes.empty()) {
        // A value assigned to a variable holding an object goes to the object's default
        // property; an object without a writable one lets the variable take the value.
        if (!isSet && platform::VarIsObject(target) && target.ObjectValue() &&
            !platform::VarIsObject(value)) {
            // An instance whose class has no default member drops out of this block, and the
            // variable takes the value in place of the object.
            if (ClassInstance* instance = OwnInstance(target)) {
                if (instance->Decl().defaultMember >= 0) {
                    // The property's code may assign to this same variable, so the object is held
                    // until that code has finished.
                    const VariantObjectHold hold(target);
                    PutClassMember(*instance, instance->Decl().defaultMember, {},
                                   std::move(value), false, nullptr);
                    return;
                }
            } else if (const IDispatchRef dispatch = VariantDispatch(target)) {
                ExcepInfo info;
                // value is copied here and not moved, because it is still needed below when the
                // object turns out to have no writable default.
                const HRESULT code = InvokePut(dispatch, DISPID_VALUE, {}, value, false, info);
                if (!Failed(code)) return;
                // An error from a default property that does exist belongs to the script; hiding
                // it would silently replace the object by the value.
                if (!HasNoWritableDefault(code, info)) RaiseFromHResult(code, info);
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
            // The element takes the value as it is. Unlike a variable without indexes, an object
            // already held there is not asked for its default property.
            element = std::move(value);
        } else {
            array.Put(at, value);
        }
        return;
    }
    if (platform::VarIsObject(target)) {
        if (!target.ObjectValue()) RaiseRuntime(kErrObjectNotSet);
        // A copy of the object, not the slot, is used from here on, since the put may run code
        // that changes or clears the variable.
        const Variant hold = target;
        if (ClassInstance* instance = OwnInstance(hold)) {
            // With indexes there must be a default member to take them; replacing the variable, as
            // in the case without indexes, would lose them.
            if (instance->Decl().defaultMember < 0) RaiseRuntime(kErrNoSuchMember);
            PutClassMember(*instance, instance->Decl().defaultMember, indexes, std::move(value),
                           isSet, nullptr);
            return;
        }
        PutDispatch(VariantDispatch(hold), DISPID_VALUE, indexes, std::move(value), isSet);
        return;
    }
    // Indexes on a value that is neither an array nor an object, such as x(1) = 2 where x holds a
    // number.
    RaiseRuntime(kErrTypeMismatch);
}

void Interpreter::AssignName(const NameExpr& name, std::span<Variant> indexes, Variant value,
                             bool isSet, Frame& frame) {
    Binding& binding = name.binding;
    names_.EnsureResolved(name, frame);
    switch (binding.kind) {
        case BindingKind::Local:
        case BindingKind::FunctionResult:
            // The short way for the commonest assignment, to a local or a function's result
            // without indexes. A local constant does not take it and is left to VariableRef below.
            if (indexes.empty() && (binding.kind == BindingKind::FunctionResult ||
                                    !frame.proc->constSlots[binding.index])) {
                Variant& target = Deref(frame.slots[binding.index]);
                // Over an object, an assignment without Set may be meant for its default property,
                // so it is left to StoreVariable.
                if (!IsObjectType(target.VarType()) || isSet) {
                    target = std::move(value);
                    return;
                }
            }
            break;
        case BindingKind::ClassMember:
            // Members of the running object reached by their bare name. Plain fields have a
            // binding kind of their own and go through VariableRef and StoreVariable below.
            PutClassMember(*frame.me, binding.index, indexes, std::move(value), isSet, &frame);
            return;
        case BindingKind::NamedItem:
            // A named item of the host cannot be replaced by the script; the value goes to its
            // default property.
            PutDispatch(names_.Item(binding.index).dispatch, DISPID_VALUE, indexes,
                        std::move(value), isSet);
            return;
        case BindingKind::ItemMember:
            PutDispatch(names_.Item(binding.index).dispatch, binding.dispId, indexes,
                        std::move(value), isSet);
            return;
        case BindingKind::Procedure:
        case BindingKind::Builtin:
            // Reached for a function's name outside that function; inside it the name is bound as
            // FunctionResult and takes the value.
            RaiseRuntime(kErrIllegalAssignment, name.name);
        default:
            break;
    }
    // true asks for a variable that can be written, also for a name seen here for the first time;
    // a null answer means that the name cannot be assigned to.
    Variant* slot = VariableRef(name, frame, true);
    if (slot == nullptr) RaiseRuntime(kErrIllegalAssignment, name.name);
    StoreVariable(*slot, indexes, std::move(value), isSet);
}

// value has been computed before this is called, so the right side of an assignment is evaluated
// before the object and the indexes on the left.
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
                // The same short way as in EvalCall: the indexes are plain numbers, and the array
                // is tested again after they have been evaluated.
                if (Variant* array = ArrayVariable(name, frame);
                    array && EvalIndexes(call.args, frame, at)) {
                    Variant& current = GetRefVariant(*array);
                    if (!platform::VarIsArray(current)) RaiseRuntime(kErrTypeMismatch, name.name);
                    const std::span<const std::int32_t> indexes(at.data(), call.args.size());
                    platform::VariantArray& elements = current.ArrayValue();
                    if (elements.ElementType() == varVariant) {
                        // Written straight into the element, as StoreVariable does for an array,
                        // so both ways have to keep the same rule for elements that hold objects.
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
                // No copy slots are given, so an array element used as an index is passed as its
                // value and there is nothing to write back.
                EvalArgs(call.args, frame, args);
                PutObjectMember(object, member, args, std::move(value), isSet, frame);
                return;
            }
            EvalArgs(call.args, frame, args);
            // The indexes become plain values before the store, so code run by the assignment
            // cannot change them through a variable they refer to.
            for (Variant& arg : args) arg = platform::VarCopyIndirect(arg);
            if (call.callee->kind == ExprKind::Name) {
                AssignName(static_cast<const NameExpr&>(*call.callee), args, std::move(value),
                           isSet, frame);
                return;
            }
            Variant callee = Eval(*call.callee, frame);
            // The target is the result of another expression, as in f(1)(2) = 3. Only an object
            // can keep the value; anything else is a temporary that would vanish together with it.
            if (!platform::VarIsObject(callee)) RaiseRuntime(kErrIllegalAssignment);
            StoreVariable(callee, args, std::move(value), isSet);
            return;
        }
        default:
            RaiseRuntime(kErrIllegalAssignment);
    }
}

Variant Interpreter::AssignedValue(Variant value, bool isSet) {
    if (isSet) {
        // Set takes objects only. Without Set an object is replaced by its default value, so what
        // is stored is usually a plain value.
        if (!IsObjectType(value.VarType())) RaiseRuntime(kErrObjectRequired);
    } else if (IsObjectType(value.VarType())) {
        value = DefaultValue(value);
    }
    return value;
}

}  // namespace koralind::script::vbscript
