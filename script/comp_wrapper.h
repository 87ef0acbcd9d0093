#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/free_notification.h"
#include "platform/mutex.h"
#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispid_table.h"
#include "script/host_variables.h"
#include "script/method_info.h"
#include "script/object_bridge.h"

namespace koralind::script {

class TScriptRunner;
class TWrapperList;

// The dispatch object that stands for one native object inside scripts. It resolves a script's
// names against the registry, the object's owned components and the published properties of its
// class, and calls what it found with the script's Variant arguments.
//
// Roles: the null wrapper (no object: the global object through which scripts reach global
// routines, classes, constants and variables), a class-reference wrapper (a registered class, so
// that a script calls constructors and class methods on a class name), a runner's own wrapper
// (its language's runner routines and its scripter's host variables), and the wrapper of an
// object.
//
// Lifetime: the reference count is the shared ownership of the dispatch. While it wraps a live
// object that it does not own, the wrapper holds a reference to itself and hears of the object's
// destruction (free notification): it then forgets the object, drops that reference and answers
// every later name as a wrapper without object. OwnObject turns this around: the object lives
// exactly as long as scripts hold the wrapper. Wrappers are made by the object bridge
// (script/object_bridge.h), never directly.
//
// DISPIDs: 0 the object's default value; 1 to 65535 an owned component (its index + 1); -2 to
// -65511 a host variable of a runner's scripter; any other value an entry handle of the DISPID
// table (script/dispid_table.h): a registered routine, property, variable, constant or class, or
// a published property.
class TQXCompWrapper : public IDispatch,
                       public platform::TFreeNotifyTarget,
                       public std::enable_shared_from_this<TQXCompWrapper> {
public:
    // Only the bridge's factory can name the tag.
    class PrivateTag {
        friend std::shared_ptr<TQXCompWrapper> MakeWrapper(TInstance instance);
        PrivateTag() = default;
    };
    explicit TQXCompWrapper(PrivateTag);
    ~TQXCompWrapper() override;
    TQXCompWrapper(const TQXCompWrapper&) = delete;
    TQXCompWrapper& operator=(const TQXCompWrapper&) = delete;

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;
    TQXCompWrapper* AsBridgeWrapper() override { return this; }

    // The object (or class) wrapped; none once the object was destroyed.
    TInstance WrappObject() const;
    // Changes whenever the wrapped object does, and is never the same for two bindings of any
    // wrappers: a caller that kept WrappObject with its epoch may use it while the epoch is
    // unchanged, without taking the wrapper's lock.
    std::uint64_t InstanceEpoch() const { return instanceEpoch_.load(std::memory_order_acquire); }
    // Rebinds the wrapper to another object, as a script writing WrappObject does.
    void SetWrappObject(TInstance instance);

    // The wrapper destroys its object when it is destroyed, and gives up its reference on itself.
    void OwnObject();
    // The wrapper stands for whatever object of its object's class is the thread's current
    // object (see SetCurrentObject).
    void SetShared();
    bool OwnsObject() const { return ownsObject_; }
    bool IsShared() const { return shared_; }
    bool IsClassReference() const { return isClassReference_; }

    // A runner's own wrapper: the runner and the host variables of its scripter. The scripter
    // detaches both (null) before it frees the runner.
    void SetRunner(TScriptRunner* runner, TScriptHostVariables* host);
    TScriptRunner* Runner() const { return runner_; }

    // The get and put paths behind Invoke (also offered to scripts under these names); they
    // raise instead of answering DISP_E_EXCEPTION.
    HRESULT GetProperty(DispId id, std::span<platform::Variant> args, platform::Variant& result);
    HRESULT PutProperty(DispId id, std::span<platform::Variant> args);
    // Calls a registered routine on instance with the count check of its kind; result may be
    // null when no value is wanted.
    static HRESULT MethodCall(const TInstance& instance, const TMethodInfo& method,
                              std::span<platform::Variant> args, platform::Variant* result);
    // What InvokeOn answers when the native code raised error: DISP_E_EXCEPTION, with
    // excepInfo (when given) naming the exception's class and message.
    static HRESULT NativeExceptionStatus(const std::exception& error, ExcepInfo* excepInfo);

    // The name cache: the last name resolved and its id (for tests and diagnostics).
    std::string CachedName() const;

    // ---- What call sites (script/call_site.h) build on ----

    // What a name's resolution depends on besides the registry and the object's own
    // components: two resolution objects with equal keys and no components resolve every name
    // alike.
    struct TResolutionKey {
        const platform::TClassInfo* Class = nullptr;
        bool HasObject = false;
        bool ClassReference = false;
        bool operator==(const TResolutionKey&) const = default;
    };
    // Whether names resolve by the key and the registry alone: not for a runner's wrapper, whose
    // names also come from its scripter.
    bool ResolvesByKey() const { return runner_ == nullptr; }
    // Whether a runner's wrapper's names change only with the registry: its runner's routines are
    // registered, its scripter's module class stays while the runner lives, and its scripter
    // answers no name as a host variable.
    bool RunnerNamesFollowTheRegistry() const {
        return runner_ != nullptr && (host_ == nullptr || !host_->AnswersUserVars());
    }
    TResolutionKey ResolutionKeyOf(const TInstance& object) const {
        return {object.ClassType(), object.Object != nullptr, isClassReference_};
    }
    // The object when it owns components, whose names come before every other; null otherwise.
    static const platform::TComponent* ComponentOwnerOf(const TInstance& object);
    // The object names resolve against: the current object for a shared wrapper.
    TInstance ResolutionObject() const;
    // The id of name on object; DISPID_UNKNOWN when it knows no such member.
    DispId ResolveOn(const TInstance& object, const std::string& name) const;
    // Whether the component id still stands for the component of that name.
    static bool ComponentStillNamed(const TInstance& object, DispId id, const std::string& name);
    // Invoke on a resolution object, with the entry of an entry id already found (null for the
    // other ids).
    HRESULT InvokeOn(const TInstance& object, DispId id, const TEntryHandle* entry,
                     std::uint16_t flags, std::span<platform::Variant> args,
                     platform::Variant* result, ExcepInfo* excepInfo);

private:
    friend class TWrapperList;
    friend std::shared_ptr<TQXCompWrapper> MakeWrapper(TInstance instance);

    void ObjectFreed(platform::TObject* object) override;

    // Watches the object and holds the self-reference; Unbind undoes both.
    void Bind(TInstance instance);
    void SetInstance(TInstance instance);
    void Unbind();
    DispId ResolveForRunner(const std::string& name) const;
    bool CacheStillValid(const TInstance& object) const REQUIRES(cacheLock_);

    HRESULT GetMember(const TInstance& object, DispId id, const TEntryHandle* entry,
                      std::span<platform::Variant> args, platform::Variant& result);
    HRESULT PutMember(const TInstance& object, DispId id, const TEntryHandle* entry,
                      std::span<platform::Variant> args);
    HRESULT GetComponent(const TInstance& object, DispId id, std::span<platform::Variant> args,
                         platform::Variant& result);

    mutable platform::Mutex cacheLock_;
    std::string cachedName_ GUARDED_BY(cacheLock_);
    DispId cachedId_ GUARDED_BY(cacheLock_) = DISPID_UNKNOWN;
    // The registry's generation the cached id was resolved under.
    std::uint64_t cachedGeneration_ GUARDED_BY(cacheLock_) = 0;

    // Read by every call without the global lock (a resolved call takes no lock of the whole
    // process); written with the global lock held as well, so that a writer's reads see it
    // settled.
    mutable platform::Mutex instanceLock_;
    TInstance instance_ GUARDED_BY(instanceLock_);
    std::atomic<std::uint64_t> instanceEpoch_{0};
    bool ownsObject_ = false;
    bool shared_ = false;
    bool isClassReference_ = false;
    TScriptRunner* runner_ = nullptr;
    TScriptHostVariables* host_ = nullptr;
    // Held while a live object is wrapped and not owned.
    std::shared_ptr<TQXCompWrapper> self_ GUARDED_BY(ScriptGlobalLock());
    // The live-wrapper lists this wrapper is in.
    std::vector<TWrapperList*> lists_ GUARDED_BY(ScriptGlobalLock());
};

}  // namespace koralind::script
