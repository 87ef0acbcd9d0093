#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/class_info.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "script/dispatch_ref.h"
#include "script/method_info.h"
#include "script/name_compare.h"
#include "script/native_call.h"

namespace koralind::script {

// The script registry: the one process-wide table of everything native a script may name. Binding
// units fill it at start-up: global routines, classes with their methods and properties, global
// variables, constants, record creators and event types; the object bridge resolves every name
// against it. Names are compared without regard to case. Registration and lookups take no lock:
// the program registers on one thread before scripts run.
//
// Duplicates: RegisterProc (and every form of it), RegisterVar and RegisterConst refuse a name
// already held (null result, the old entry stays); a second property of a name is kept but
// lookups find the first, while its default flag still makes it the default property;
// RegisterEventType replaces. Lookups of members walk from a class up its ancestors; global
// routines are reached only without a class.

// Accessors of registered properties and variables. params are in dispatch order: for a read of
// a property with one index the index is params[0]; for a write the new value is params[0] and
// the indices follow, last index first.
using TPropertyReader =
    std::function<void(const TInstance& instance, TArgs params, platform::Variant& result)>;
using TPropertyWriter = std::function<void(const TInstance& instance, TArgs params)>;

class TPropertyInfo : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::string Name;
    std::int32_t ParamCount = 0;  // index parameters; 0 for a plain property
    TPropertyReader Read;
    TPropertyWriter Write;  // none for a read-only property
};

// A global variable: not a memory location, two routines of the binding unit.
class TVarInfo : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::string Name;
    TPropertyReader Getter;
    TPropertyWriter Setter;  // none for a variable scripts may only read
};

class TRegisteredConstInfo : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::string Name;
    platform::Variant Value;
};

// The registrations of one class (the global routines for a null class).
class TRegisteredClassInfo : public platform::TObject {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    const platform::TClassInfo* Class = nullptr;
    std::map<std::string, TMethodInfo*, NameLess> Methods;
    std::map<std::string, TPropertyInfo*, NameLess> Properties;
    TPropertyInfo* DefaultProperty = nullptr;
};

// Makes a handler of an event type (std::any holding its std::function) that passes the event's
// arguments to target (dispatch order, var arguments by reference) and stores target's result.
using TScriptEventTarget = std::function<void(TArgs args, platform::Variant& result)>;
using TEventHandlerFactory = std::function<std::any(TScriptEventTarget target)>;
// A handler of an event type bound to a script routine: target first, then the handler held in
// the previous slot (a handler of the same type, or empty), called with the event's arguments as
// target left them. The slot is shared with the binding, which may change it while bound.
using TChainedHandlerFactory =
    std::function<std::any(TScriptEventTarget target, std::shared_ptr<std::any> previous)>;
// The target of a handler that either factory made; null for any other handler.
using TEventTargetQuery = std::function<const TScriptEventTarget*(const std::any& handler)>;
// Whether a handler of the event type is set (an empty one is no handler).
using TEventAssignedQuery = std::function<bool(const std::any& handler)>;

// A registered event (method-pointer) type: its name as the run-time type information gives it
// (TPropInfo::TypeName), its C++ type, its signature and the maker of handlers.
struct TEventInfo {
    std::string TypeName;
    std::type_index Type;
    TMethodInfo Method;
    TEventHandlerFactory MakeHandler;
    TChainedHandlerFactory MakeChainedHandler;
    TEventTargetQuery TargetOf;
    TEventAssignedQuery IsAssigned;
};

// Builds the routine of an expression for a language: "Calculate" returning the expression.
using TEvaluateTemplate = std::function<std::string(std::string_view expression)>;

// ---- Registration ----------------------------------------------------------------------------

// Adds method under name to cls's entry (the global entry for null); null when the entry already
// has that name (method is discarded).
TMethodInfo* RegisterMethodInfo(const platform::TClassInfo* cls, const std::string& name,
                                std::unique_ptr<TMethodInfo> method);

// A native routine of the given kind; code's form must fit the kind (see script/native_call.h):
// mtProc takes no instance, mtMethod and mtDestructor an object, mtClassMethod and mtConstructor
// a class (a constructor answers its new object, which its wrapper does not own).
template <typename F>
TMethodInfo* RegisterProc(const platform::TClassInfo* cls, const std::string& name,
                          TMethodKind kind, F code, TCallConv callConv = TCallConv::cRegister);

// RegisterProc with mtMethod.
template <typename F>
TMethodInfo* RegisterMethod(const platform::TClassInfo& cls, const std::string& name, F code) {
    return RegisterProc(&cls, name, TMethodKind::mtMethod, std::move(code));
}

// Routines that take the script's arguments as they come (any count).
TMethodInfo* RegisterScriptProc(const std::string& name, TScriptProc code);
TMethodInfo* RegisterScriptMethod(const platform::TClassInfo& cls, const std::string& name,
                                  TScriptMethod code);

// A global routine named after a record type that answers a new, zeroed record wrapper.
TMethodInfo* RegisterRWProc(const std::string& name, std::function<IDispatchRef()> create);

// No duplicate test (see above). Result the entry.
TPropertyInfo* RegisterIndexedProperty(const platform::TClassInfo* cls, const std::string& name,
                                       std::int32_t paramCount, bool isDefault,
                                       TPropertyReader read, TPropertyWriter write);
TPropertyInfo* RegisterProperty(const platform::TClassInfo* cls, const std::string& name,
                                TPropertyReader read, TPropertyWriter write);

// Null when a variable, respectively constant, of that name exists.
TVarInfo* RegisterVar(const std::string& name, TPropertyReader getter, TPropertyWriter setter);
TRegisteredConstInfo* RegisterConst(const std::string& name, const platform::Variant& value);

// Makes classes known: scripts can name them and reach their published properties.
void RegisterClassList(std::initializer_list<const platform::TClassInfo*> classes);
void RegisterClassList(std::span<const platform::TClassInfo* const> classes);

// The event type F (a std::function) under its type name; a second registration replaces.
template <typename F>
void RegisterEventType(const std::string& typeName);
// Another name of a registered event type (a second method-pointer type of the same signature,
// which one C++ type cannot hold twice). Nothing when typeName is not registered.
void RegisterEventTypeAlias(const std::string& alias, std::string_view typeName);

// A routine that only scripts of one language can call, kept under its runner class (no
// duplicate test: a second one of a name is kept, lookups find the first).
template <typename F>
TMethodInfo* RegisterRunnerProc(const platform::TClassInfo& runnerClass, const std::string& name,
                                F code, TCallConv callConv = TCallConv::cRegister);
TMethodInfo* RegisterRunnerScriptProc(const platform::TClassInfo& runnerClass,
                                      const std::string& name, TScriptProc code);

// Unregistration frees the entry only when name is registered with exactly that entry;
// otherwise nothing changes. The entry must not be used afterwards.
void UnregisterProcedure(const std::string& name, TMethodInfo* info);
void UnregisterMethod(const platform::TClassInfo* cls, const std::string& name, TMethodInfo* info);
void UnregisterVar(const std::string& name, TVarInfo* info);
void UnregisterConst(const std::string& name, TRegisteredConstInfo* info);

void RegisterEvaluateTemplate(const std::string& language, TEvaluateTemplate builder);

// ---- Lookups -----------------------------------------------------------------------------------

// The position of cls's entry in the class registry (ordered by class identity), creating the
// entry when missing; a new class's name enters the class-name list.
std::size_t GetClassInfoIndex(const platform::TClassInfo* cls);
// The index-th entry in class-registry order; null outside the range.
const TRegisteredClassInfo* GetRegisteredClassInfo(std::size_t index);
std::size_t RegisteredClassCount();

const TMethodInfo* FindRegisteredMethod(const platform::TClassInfo* cls, std::string_view name);
const TPropertyInfo* FindRegisteredProperty(const platform::TClassInfo* cls, std::string_view name);
const TMethodInfo* FindRunnerMember(const platform::TClassInfo* runnerClass, std::string_view name);
// The default property of the nearest class from cls up with exactly paramCount indices.
const TPropertyInfo* FindDefaultProperty(const platform::TClassInfo* cls, std::int32_t paramCount);
// A constructor named "Create" of cls or its nearest ancestor that has one.
const TMethodInfo* FindConstructor(const platform::TClassInfo& cls);

bool IsRegisteredClass(const platform::TClassInfo* cls);
const platform::TClassInfo* FindRegisteredClass(std::string_view name);
const TRegisteredConstInfo* FindRegisteredConst(std::string_view name);
const TVarInfo* FindRegisteredVar(std::string_view name);

bool IsMethodInfo(const void* entry);
bool IsPropertyInfo(const void* entry);
bool IsConstInfo(const void* entry);
bool IsVarInfo(const void* entry);

const TEventInfo* FindEventType(std::type_index type);
// By the type's name or an alias of it.
const TEventInfo* FindEventType(std::string_view typeName);

// Null when no template is registered for the language (compared without regard to case).
const TEvaluateTemplate* FindEvaluateTemplate(std::string_view language);

// Calls a registered routine on instance with args (dispatch order), without the argument-count
// check of the object bridge: a native routine still refuses another count, a script procedure
// takes any.
void CallRegisteredMethod(const TInstance& instance, const TMethodInfo& method, TArgs args,
                          platform::Variant& result);

namespace detail {
// Counted up by every change to what a name resolves to. Constant-initialised, so that it is
// right before any other static is made.
extern constinit std::atomic<std::uint64_t> registryGeneration;
}  // namespace detail

// Changes whenever a registration or unregistration may change what a name resolves to: what was
// resolved under one generation holds while it lasts (script/call_site.h). Inline: every call
// through a resolved call site reads it.
inline std::uint64_t RegistryGeneration() {
    return detail::registryGeneration.load(std::memory_order_acquire);
}

// ---- Queries offered to scripts ------------------------------------------------------------

bool IsMethodRegistered(std::string_view name);
bool IsVarRegistered(std::string_view name);
bool IsConstRegistered(std::string_view name);
bool IsClassRegistered(std::string_view name);
bool IsPropRegistered(std::string_view name);
bool IsIdentRegistered(std::string_view name);
// A copy of the constant's value; Unassigned when there is none.
void GetRegisteredConst(std::string_view name, platform::Variant& value);
// The name lists, sorted without regard to case.
std::vector<std::string> GetRegisteredProcList();
std::vector<std::string> GetRegisteredVarList();
std::vector<std::string> GetRegisteredConstList();
std::vector<std::string> GetRegisteredPropNames();
std::vector<std::string> GetRegisteredClassesList();

// Typed accessors for RegisterProperty: a getter (a const member function, or a callable taking
// const C&) and a setter (a member function taking the value, or a callable taking C& and the
// value), the value converted by its row of the conversion table. Another instance raises
// "Invalid class typecast".
template <typename C, typename G>
TPropertyReader ReadVia(G getter);
template <typename C, typename S>
TPropertyWriter WriteVia(S setter);

// ---- Templates ---------------------------------------------------------------------------------

namespace detail {

void CheckKindFitsCode(TMethodKind kind, SelfMode mode, const std::string& name);

template <typename F>
std::unique_ptr<TMethodInfo> DescribeNative(const std::string& name, TMethodKind kind, F code,
                                            TCallConv callConv, bool hasSelf) {
    CheckKindFitsCode(kind, SelfModeOf<F>(), name);
    auto info = std::make_unique<TMethodInfo>();
    info->Name = name;
    BuildParamDescriptors(ScriptParamTypes<F>(), ScriptResultType<F>(), callConv, *info, kind,
                          hasSelf);
    info->Invoker = MakeInvoker(std::move(code), callConv);
    return info;
}

TMethodInfo* AddRunnerMember(const platform::TClassInfo& runnerClass, const std::string& name,
                             std::unique_ptr<TMethodInfo> method);
void StoreEventType(TEventInfo info);

// The handler of event type std::function<R(A...)>: each argument as a Variant (a var argument
// by reference, written back after the script ran), the script's result converted back.
template <typename F>
struct EventAdapter;

template <typename R, typename... A>
struct EventAdapter<std::function<R(A...)>> {
    using Handler = std::function<R(A...)>;

    // The callable held by the handler; a named type so that TargetOf can recognise it.
    struct Call {
        TScriptEventTarget target;
        std::shared_ptr<std::any> previous;

        R operator()(A... args) const {
            constexpr std::size_t n = sizeof...(A);
            platform::Variant values[n + 1];
            platform::Variant passed[n + 1];
            std::size_t i = 0;
            ((values[i] = TraitsOf<A>::FromNative(args), ++i), ...);
            for (std::size_t k = 0; k < n; ++k) {
                bool isVar = VarFlags()[k];
                passed[n - 1 - k] = isVar ? platform::Variant::ByRef(&values[k]) : values[k];
            }
            platform::Variant result;
            target(TArgs(passed, n), result);
            i = 0;
            ((StoreBack<A>(values[i], args), ++i), ...);
            if (previous) {
                const Handler* old = std::any_cast<Handler>(previous.get());
                if (old != nullptr && *old) return (*old)(args...);
            }
            if constexpr (!std::is_void_v<R>) {
                return TraitsOf<R>::ToParam(result);
            }
        }
    };

    static std::any Make(TScriptEventTarget target) {
        return Handler(Call{std::move(target), nullptr});
    }

    static std::any MakeChained(TScriptEventTarget target, std::shared_ptr<std::any> previous) {
        return Handler(Call{std::move(target), std::move(previous)});
    }

    static bool IsAssigned(const std::any& handler) {
        const Handler* typed = std::any_cast<Handler>(&handler);
        return typed != nullptr && static_cast<bool>(*typed);
    }

    static const TScriptEventTarget* TargetOf(const std::any& handler) {
        const Handler* typed = std::any_cast<Handler>(&handler);
        if (typed == nullptr) return nullptr;
        const Call* call = typed->template target<Call>();
        return call != nullptr ? &call->target : nullptr;
    }

private:
    static const bool* VarFlags() {
        static const bool flags[sizeof...(A) + 1] = {IsVarParam<A>..., false};
        return flags;
    }

    template <typename P, typename T>
    static void StoreBack(const platform::Variant& value, T& target) {
        if constexpr (IsVarParam<P>) TraitsOf<P>::ToNative(value, target);
    }
};

}  // namespace detail

template <typename C, typename G>
TPropertyReader ReadVia(G getter) {
    return [getter](const TInstance& self, TArgs, platform::Variant& result) {
        auto* object = dynamic_cast<C*>(self.Object);
        if (object == nullptr) throw platform::EInvalidCast();
        using R = std::remove_cvref_t<decltype(std::invoke(getter, std::as_const(*object)))>;
        result = ParamTraits<R>::FromNative(std::invoke(getter, std::as_const(*object)));
    };
}

template <typename C, typename S>
TPropertyWriter WriteVia(S setter) {
    using Params = typename detail::Binding<S>::ScriptParams;
    using Value = std::remove_cvref_t<typename detail::FirstParam<Params>::Type>;
    return [setter](const TInstance& self, TArgs params) {
        auto* object = dynamic_cast<C*>(self.Object);
        if (object == nullptr) throw platform::EInvalidCast();
        typename ParamTraits<Value>::Holder holder = ParamTraits<Value>::ToParam(params[0]);
        std::invoke(setter, *object, ParamTraits<Value>::Arg(holder));
    };
}

template <typename F>
TMethodInfo* RegisterProc(const platform::TClassInfo* cls, const std::string& name,
                          TMethodKind kind, F code, TCallConv callConv) {
    bool hasSelf = kind != TMethodKind::mtProc;
    return RegisterMethodInfo(
        cls, name, detail::DescribeNative(name, kind, std::move(code), callConv, hasSelf));
}

template <typename F>
TMethodInfo* RegisterRunnerProc(const platform::TClassInfo& runnerClass, const std::string& name,
                                F code, TCallConv callConv) {
    return detail::AddRunnerMember(
        runnerClass, name,
        detail::DescribeNative(name, TMethodKind::mtProc, std::move(code), callConv, false));
}

template <typename F>
void RegisterEventType(const std::string& typeName) {
    using Adapter = detail::EventAdapter<F>;
    TEventInfo info{typeName,
                    std::type_index(typeid(F)),
                    TMethodInfo(),
                    &Adapter::Make,
                    &Adapter::MakeChained,
                    &Adapter::TargetOf,
                    &Adapter::IsAssigned};
    info.Method.Name = typeName;
    BuildParamDescriptors(ScriptParamTypes<F>(), ScriptResultType<F>(), TCallConv::cRegister,
                          info.Method, TMethodKind::mtMethod, true);
    detail::StoreEventType(std::move(info));
}

}  // namespace koralind::script
