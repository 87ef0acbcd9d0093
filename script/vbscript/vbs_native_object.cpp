/*
 * Lets a library object be written as one Call method while hosts and scripts see an ordinary
 * dispatch object. Names become ids by their position in the constructor's list, and Invoke checks
 * the id, reorders the arguments and runs Call. Whatever Call throws, except a script abort, comes
 * back as a failure code.
 */
#include "script/vbscript/vbs_native_object.h"

#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_run_errors.h"

namespace koralind::script::vbscript {

using platform::Variant;

NativeObject::NativeObject(std::vector<std::string> memberNames) {
    for (const std::string& name : memberNames) memberKeys_.push_back(NameKey(name));
}

HRESULT NativeObject::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    for (DispId& id : ids) id = DISPID_UNKNOWN;
    if (names.empty()) return DISP_E_UNKNOWNNAME;
    const std::string key = NameKey(names[0]);
    for (std::size_t i = 0; i < memberKeys_.size(); ++i) {
        if (!memberKeys_[i].empty() && memberKeys_[i] == key) {
            ids[0] = static_cast<DispId>(i);
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT NativeObject::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args,
                             Variant* result, ExcepInfo* excepInfo) {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // The enumerator id lies outside the name list, so it is let through for Call to answer.
    if (id != kDispIdNewEnum && (id < 0 || static_cast<std::size_t>(id) >= memberKeys_.size())) {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::vector<Variant> sourceOrder;
    sourceOrder.reserve(args.size());
    // Dispatch arguments come last first: f(1, 2) arrives as {2, 1}. Reversing them also moves a
    // property write's new value from the front to the end.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        sourceOrder.push_back(platform::GetRefVariant(*it));
    }
    try {
        Variant value = Call(id, put, sourceOrder);
        if (result != nullptr) *result = std::move(value);
        return S_OK;
    } catch (const ScriptAbort&) {
        throw;  // a stopped script ends, whatever object it is inside
    } catch (const VbsError& error) {
        // An unknown member is reported by its code alone; excepInfo stays untouched.
        if (error.Number() == kErrNoSuchMember) return DISP_E_MEMBERNOTFOUND;
        if (excepInfo != nullptr) *excepInfo = error.ToExcepInfo();
        return DISP_E_EXCEPTION;
    } catch (...) {
        if (excepInfo != nullptr) *excepInfo = CurrentError().ToExcepInfo();
        return DISP_E_EXCEPTION;
    }
}

void RequireArgCount(const std::vector<Variant>& args, std::size_t min, std::size_t max) {
    if (args.size() < min || args.size() > max) RaiseRuntime(kErrWrongArgCount);
}

// Only one step is taken: a default value that is itself an object is returned as it is.
Variant PlainValue(const Variant& value) {
    const Variant& plain = platform::GetRefVariant(value);
    if (!platform::VarIsObject(plain)) return plain;
    Variant result;
    const platform::VariantObjectRef object = plain.ObjectValue();
    if (!object || !object->GetDefaultValue(result)) RaiseRuntime(kErrNoSuchMember);
    return result;
}

}  // namespace koralind::script::vbscript
