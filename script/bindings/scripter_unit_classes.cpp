/*
 * Registers a set of class descriptors with the script registry and gives members to two of them.
 * A script hands a component wrapper to a class method as a dispatch value; WrapperOf turns it
 * back into the wrapper, IdOf turns the member name into an id, the wrapper does the work, and
 * Check turns a failed result into EScriptError. Nothing is cached, so the name is looked up
 * afresh on each call.
 */
#include "script/bindings/scripter_unit_classes.h"

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/variant_array.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"

namespace koralind::script {
namespace {

using platform::Variant;

// Classes that exist for scripts as names: their objects never reach a script.
const platform::TClassInfo& ItemInfoClass() {
    // A function-local static is built on the first call and keeps one address, so each use of the
    // accessor refers to the same descriptor.
    static const platform::TClassInfo info("TItemInfo", &platform::TObject::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& FreeNotifierClass() {
    static const platform::TClassInfo info("TFreeNotifier",
                                           &platform::TComponent::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& EngineRunExceptionClass() {
    static const platform::TClassInfo info("SScriptEngineRunException",
                                           &platform::TObject::StaticClassInfo(), {});
    return info;
}

// Component wrappers are dispatch objects, not objects of the component model: scripts pass the
// wrapper to the class's methods.
const platform::TClassInfo& CompWrapperClass() {
    static const platform::TClassInfo info("TQXCompWrapper", &platform::TObject::StaticClassInfo(),
                                           {});
    return info;
}

// Raises EScriptError for a null reference as well as for a dispatch object of another type, since
// dynamic_cast yields null for both. The returned reference does not keep the wrapper alive; the
// caller must hold the dispatch.
TQXCompWrapper& WrapperOf(const IDispatchRef& dispatch) {
    auto* wrapper = dynamic_cast<TQXCompWrapper*>(dispatch.get());
    if (wrapper == nullptr) throw EScriptError("Not a component wrapper");
    return *wrapper;
}

// Asks for a single name, so the id span has length one. A failed lookup raises here, before the
// property or method call is tried.
DispId IdOf(TQXCompWrapper& wrapper, const std::string& name) {
    DispId id = DISPID_UNKNOWN;
    const std::string names[] = {name};
    if (!Succeeded(wrapper.GetIDsOfNames(names, std::span<DispId>(&id, 1)))) {
        throw EScriptError("Unknown name " + name);
    }
    return id;
}

// Prefers the description found in excepInfo; the property calls pass an empty record, so their
// failures read like "Cannot call Width".
void Check(HRESULT result, const ExcepInfo& excepInfo, const std::string& name) {
    if (Succeeded(result)) return;
    throw EScriptError(!excepInfo.bstrDescription.empty() ? excepInfo.bstrDescription
                                                          : "Cannot call " + name);
}

void RegisterCompWrapper() {
    const platform::TClassInfo& cls = CompWrapperClass();
    RegisterProc(&cls, "GetProperty", TMethodKind::mtClassMethod,
                 [](const platform::TClassInfo&, IDispatchRef dispatch, std::string name) {
                     TQXCompWrapper& wrapper = WrapperOf(dispatch);
                     Variant result;
                     Check(wrapper.GetProperty(IdOf(wrapper, name), {}, result), {}, name);
                     return result;
                 });
    RegisterProc(
        &cls, "PutProperty", TMethodKind::mtClassMethod,
        [](const platform::TClassInfo&, IDispatchRef dispatch, std::string name, Variant value) {
            TQXCompWrapper& wrapper = WrapperOf(dispatch);
            Check(wrapper.PutProperty(IdOf(wrapper, name), std::span<Variant>(&value, 1)), {},
                  name);
        });
    // Args: the arguments first to last, as an array.
    RegisterProc(
        &cls, "MethodCall", TMethodKind::mtClassMethod,
        [](const platform::TClassInfo&, IDispatchRef dispatch, std::string name, Variant args) {
            TQXCompWrapper& wrapper = WrapperOf(dispatch);
            std::vector<Variant> dispatchOrder;
            if (platform::VarIsArray(args)) {
                // Invoke takes its arguments last to first, as IDispatch does, so the array is
                // walked down from its high bound: 1, 2, 3 is passed as 3, 2, 1. A value that is
                // not an array gives a call without arguments.
                for (std::int32_t i = platform::VarArrayHighBound(args, 1);
                     i >= platform::VarArrayLowBound(args, 1); --i) {
                    dispatchOrder.push_back(platform::VarArrayGet(args, {i}));
                }
            }
            Variant result;
            ExcepInfo excepInfo;
            // Check takes excepInfo by reference, so it reads what Invoke wrote there even though
            // both are arguments of one call.
            Check(wrapper.Invoke(IdOf(wrapper, name), DISPATCH_METHOD, dispatchOrder, &result,
                                 &excepInfo),
                  excepInfo, name);
            return result;
        });
    RegisterIndexedProperty(
        &cls, "WrappObject", 1, false,
        [](const TInstance&, TArgs params, Variant& result) {
            result = VarFromInstance(WrapperOf(VarToInterface(params[0])).WrappObject());
        },
        [](const TInstance&, TArgs params) {
            // The setter gets the new value first and the index after it, so the wrapper is
            // params[1] here but params[0] in the getter.
            WrapperOf(VarToInterface(params[1])).SetWrappObject(VarToInstance(params[0]));
        });
}

}  // namespace

void RegisterScripterUnitClasses() {
    RegisterClassList({&ItemInfoClass(), &FreeNotifierClass(), &EngineRunExceptionClass(),
                       &CompWrapperClass(), &TPropertyInfo::StaticClassInfo(),
                       &TVarInfo::StaticClassInfo(), &TRegisteredConstInfo::StaticClassInfo(),
                       &TRegisteredClassInfo::StaticClassInfo()});
    RegisterProc(&TRegisteredClassInfo::StaticClassInfo(), "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo&) { return new TRegisteredClassInfo(); });
    RegisterCompWrapper();
}

}  // namespace koralind::script
