/*
 * Lets scripts use native objects and classes through dispatch calls. GetIDsOfNames turns a member
 * name into an id, and Invoke sorts the call by its flags into GetMember or PutMember, which act
 * by the kind of id: the object itself, a child component, a host variable or a registry entry.
 * The script global lock guards binding and ownership, while separate inner locks guard the
 * wrapped instance and the name cache. A wrapper of an object it does not own holds a reference to
 * itself until the object is freed, ownership is taken or another instance is set.
 */
#include "script/comp_wrapper.h"

#include <exception>
#include <utility>

#include "platform/component.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"
#include "script/dispid_table.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/script_runner.h"
#include "script/value_convert.h"

namespace koralind::script {

using platform::TTypeKind;
using platform::Variant;

namespace {

// The wCode by which scripts recognise an exception of native code.
constexpr std::uint16_t kNativeExceptionCode = 9999;

// The method bit is ignored because callers may add it to a put. With the standard values, 5
// (method and put) counts as a put, while 6 (get and put) is neither a put nor a get.
bool IsPutFlags(std::uint16_t flags) {
    std::uint16_t rest = flags & ~DISPATCH_METHOD;
    return rest == DISPATCH_PROPERTYPUT || rest == DISPATCH_PROPERTYPUTREF ||
           rest == (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
}

// Accepts method, get, or both together, since a script's syntax often does not tell a call
// without arguments from a read. Flags of 0 match neither test.
bool IsGetFlags(std::uint16_t flags) {
    return flags == DISPATCH_METHOD || (flags & ~DISPATCH_METHOD) == DISPATCH_PROPERTYGET;
}

// Compares addresses, not names, along the whole chain of ancestors. The accessors of a property
// may be applied only to an object whose class publishes it, and an id can be used with a
// different object than the one it was resolved on.
bool PublishedBy(const platform::TClassInfo& cls, const platform::TPropInfo* property) {
    for (const platform::TClassInfo* c = &cls; c != nullptr; c = c->Parent()) {
        for (const platform::TPropInfo& own : c->OwnProperties()) {
            if (&own == property) return true;
        }
    }
    return false;
}

// Serves an index applied directly to an object. The number of arguments selects the default
// property, so obj[1] and obj[1, 2] may reach different ones.
HRESULT DefaultIndexedRead(const TInstance& object, std::span<Variant> args, Variant& result) {
    const TPropertyInfo* property =
        FindDefaultProperty(object.ClassType(), static_cast<std::int32_t>(args.size()));
    if (property == nullptr || !property->Read) return DISP_E_BADPARAMCOUNT;
    property->Read(object, args, result);
    return S_OK;
}

HRESULT DefaultIndexedWrite(const TInstance& object, std::span<Variant> args) {
    if (args.empty()) return DISP_E_BADPARAMCOUNT;
    // The arguments hold the indexes and the assigned value, so one is taken off: obj[1, 2] := x
    // has three arguments and looks for a property with two indexes. The test for an empty list
    // above keeps the count from becoming -1.
    const TPropertyInfo* property =
        FindDefaultProperty(object.ClassType(), static_cast<std::int32_t>(args.size()) - 1);
    if (property == nullptr) return DISP_E_BADPARAMCOUNT;
    // A property that fits but cannot be written is reported as a missing member, to set it apart
    // from a wrong number of indexes.
    if (!property->Write) return DISP_E_MEMBERNOTFOUND;
    property->Write(object, args);
    return S_OK;
}

// Sets belong here because they travel as integers, one bit per element.
bool IsOrdinalKind(TTypeKind kind) {
    return kind == TTypeKind::tkInteger || kind == TTypeKind::tkChar ||
           kind == TTypeKind::tkEnumeration || kind == TTypeKind::tkSet;
}

bool IsStringKind(TTypeKind kind) {
    return kind == TTypeKind::tkString || kind == TTypeKind::tkLString ||
           kind == TTypeKind::tkWString;
}

HRESULT ReadPublished(const TInstance& object, const platform::TPropInfo& property,
                      std::span<Variant> args, Variant& result) {
    platform::TObject* self = object.Object;
    // A class reference has no object to read from, so it fails here as well as an object of an
    // unrelated class.
    if (self == nullptr || !PublishedBy(self->ClassInfo(), &property)) {
        return DISP_E_MEMBERNOTFOUND;
    }
    TTypeKind kind = property.Kind;
    if (kind == TTypeKind::tkClass) {
        platform::TObject* child = property.GetObject ? property.GetObject(*self) : nullptr;
        if (child == nullptr) {
            result = Variant::Null();
        } else if (args.empty()) {
            result = VarFromObject(child);
        } else {
            // Arguments after an object property are indexes into the child: Owner.Child[0] reads
            // the child's default indexed property, not the property itself.
            return DefaultIndexedRead(TInstance::Of(child), args, result);
        }
        return S_OK;
    }
    if (!property.GetValue) {
        // A property without a getter reads as Empty and still counts as success.
        result.Clear();
        return S_OK;
    }
    if (IsOrdinalKind(kind) || kind == TTypeKind::tkVariant) {
        result = VariantFromNative(property.GetValue(*self));
    } else if (kind == TTypeKind::tkFloat) {
        // Goes through a double whatever the getter returned, so scripts see one floating-point
        // type.
        result = Variant(platform::VarToDouble(property.GetValue(*self)));
    } else if (IsStringKind(kind)) {
        result = StringFromNative(platform::VarToStr(property.GetValue(*self)));
    } else {
        // Kinds with no script form read as Empty instead of failing.
        result.Clear();
    }
    return S_OK;
}

HRESULT WritePublished(const TInstance& object, const platform::TPropInfo& property,
                       std::span<Variant> args) {
    platform::TObject* self = object.Object;
    if (self == nullptr || !PublishedBy(self->ClassInfo(), &property) || !property.IsWritable()) {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The assigned value comes first and any indexes follow it. The list must not be empty, which
    // PutMember checks before calling.
    const Variant& value = platform::GetRefVariant(args[0]);
    TTypeKind kind = property.Kind;
    if (kind == TTypeKind::tkClass) {
        if (args.size() > 1) {
            platform::TObject* child = property.GetObject ? property.GetObject(*self) : nullptr;
            // With indexes present the assignment goes into the child, as in Owner.Child[0] := x,
            // and the object property itself keeps its value.
            return DefaultIndexedWrite(TInstance::Of(child), args);
        }
        if (!property.SetObject) return S_OK;
        // Null detaches the object and a dispatch value is turned back into its native object. Any
        // other value leaves the property unchanged, and the call still returns S_OK.
        if (platform::VarIsNull(value)) {
            property.SetObject(*self, nullptr);
        } else if (value.VarType() == platform::varDispatch) {
            property.SetObject(*self, VarToObject(value));
        }
        return S_OK;
    }
    if (!property.SetValue) return S_OK;
    if (IsOrdinalKind(kind)) {
        std::int32_t ordinal = NormalisedInteger(value);
        // A Boolean property has an ordinal kind, so its type name is what tells it apart. Any
        // nonzero number counts as true, which makes 1 and -1 store the same value.
        if (platform::SameText(property.TypeName, "Boolean")) {
            property.SetValue(*self, Variant(ordinal != 0));
        } else {
            property.SetValue(*self, Variant(ordinal));
        }
    } else if (kind == TTypeKind::tkFloat) {
        property.SetValue(*self, Variant(platform::VarToDouble(value)));
    } else if (IsStringKind(kind)) {
        property.SetValue(*self, Variant(platform::VarToStr(value)));
    } else if (kind == TTypeKind::tkVariant) {
        property.SetValue(*self, platform::VarCopyIndirect(value));
    }
    return S_OK;
}

// A type cast written as a class name applied to a value: the value must be an object of that
// class (or Null); a number is never taken for an object.
void CastToClass(const platform::TClassInfo& cls, const Variant& value, Variant& result) {
    const Variant& target = platform::GetRefVariant(value);
    // Empty is treated like Null, so casting a variable that was never assigned gives Null and no
    // error.
    if (platform::VarIsNull(target) || platform::VarIsEmpty(target)) {
        result = Variant::Null();
        return;
    }
    platform::TObject* object = VarToObject(target);
    // An object of a descendant class passes. Null from VarToObject means the value held no native
    // object and raises the same error as a wrong class.
    if (object == nullptr || !object->InheritsFrom(cls)) RaiseParamTypeMismatch();
    result = VarFromObject(object);
}

}  // namespace

TQXCompWrapperRef MakeWrapper(TInstance instance) {
    auto wrapper = std::make_shared<TQXCompWrapper>(TQXCompWrapper::PrivateTag{});
    // Binding cannot be done in the constructor: Bind calls weak_from_this and shared_from_this,
    // which work only once a shared pointer owns the wrapper.
    wrapper->Bind(instance);
    return wrapper;
}

TQXCompWrapper::TQXCompWrapper(PrivateTag) {}

// Detaches the wrapper under the global lock and deletes an owned object after releasing it,
// because that object's destructor can run other code that should not run inside the lock.
TQXCompWrapper::~TQXCompWrapper() {
    platform::TObject* owned = nullptr;
    {
        TScriptGlobalLockGuard guard(ScriptGlobalLock());
        if (platform::TObject* object = WrappObject().Object) {
            // Must precede the deletion below, or the object would notify a wrapper that is
            // already being destroyed.
            platform::TFreeNotifications::Remove(*object, this);
            if (ownsObject_) owned = object;
        }
        SetInstance({});
        // The lists hold plain pointers, so an entry left behind would dangle.
        for (TWrapperList* list : lists_) std::erase(list->wrappers_, this);
        lists_.clear();
    }
    delete owned;
}

void TQXCompWrapper::Bind(TInstance instance) {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    SetInstance(instance);
    isClassReference_ = instance.IsClassReference();
    // Class references and empty instances stop here: there is no object whose end has to be
    // watched.
    if (instance.Object == nullptr) return;
    // Registered weakly, so the notification list by itself does not keep the wrapper alive.
    platform::TFreeNotifications::Add(*instance.Object, weak_from_this());
    // Keeps the wrapper, and with it its identity, for as long as the object lives, even when
    // scripts hold no reference. An owned object must not get this reference: the wrapper would
    // then wait for the object and the object for the wrapper, and neither would be freed.
    if (!ownsObject_) self_ = shared_from_this();
}

void TQXCompWrapper::SetInstance(TInstance instance) {
    // Counted across all wrappers, so that a wrapper made at a freed one's address never shows
    // an epoch a caller kept of the old one.
    static std::atomic<std::uint64_t> lastEpoch{0};
    platform::MutexLock guard(instanceLock_);
    instance_ = instance;
    // fetch_add returns the previous count, so the first instance set gets epoch 1. The epoch is
    // stored after the instance with release order, so a reader that loads the new epoch with
    // acquire order also sees the writes made before it.
    instanceEpoch_.store(lastEpoch.fetch_add(1, std::memory_order_relaxed) + 1,
                         std::memory_order_release);
}

// Leaves ownsObject_ and self_ to the caller, which has to settle both. The cached name goes too,
// because its id was resolved on the old instance.
void TQXCompWrapper::Unbind() {
    if (platform::TObject* object = WrappObject().Object) {
        platform::TFreeNotifications::Remove(*object, this);
    }
    SetInstance({});
    platform::MutexLock cache(cacheLock_);
    cachedName_.clear();
    cachedId_ = DISPID_UNKNOWN;
}

// Returns a copy, so callers work without holding the lock. The copy does not keep the native
// object alive.
TInstance TQXCompWrapper::WrappObject() const {
    platform::MutexLock guard(instanceLock_);
    return instance_;
}

void TQXCompWrapper::SetWrappObject(TInstance instance) {
    // Dropping self_ below may release the last other reference, and this one keeps the wrapper in
    // existence until the function ends.
    std::shared_ptr<TQXCompWrapper> keep = shared_from_this();
    platform::TObject* owned = nullptr;
    {
        TScriptGlobalLockGuard guard(ScriptGlobalLock());
        // Has to be read before Unbind, which clears the instance.
        if (ownsObject_) owned = WrappObject().Object;
        // Ownership does not carry over to the new instance. It must be cleared before Bind, which
        // takes the self reference only for an object that is not owned.
        ownsObject_ = false;
        Unbind();
        self_.reset();
        Bind(instance);
    }
    // Done outside the lock, as in the destructor; deleting null does nothing.
    delete owned;
}

void TQXCompWrapper::OwnObject() {
    // Declared before the guard so that it is destroyed after it. If self_ was the last reference,
    // the wrapper dies here with the lock already released, and its destructor deletes the object
    // it has just come to own.
    std::shared_ptr<TQXCompWrapper> self;
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    ownsObject_ = true;
    self = std::move(self_);
}

// From here on ResolutionObject may answer with the current object in place of the bound one.
void TQXCompWrapper::SetShared() {
    shared_ = true;
}

void TQXCompWrapper::SetRunner(TScriptRunner* runner, TScriptHostVariables* host) {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    runner_ = runner;
    host_ = host;
    platform::MutexLock cache(cacheLock_);
    // A wrapper with a runner resolves names by other rules, so an id found earlier may mean
    // something else. CacheStillValid accepts host variable ids without a check and depends on the
    // cache being cleared here.
    cachedName_.clear();
    cachedId_ = DISPID_UNKNOWN;
}

void TQXCompWrapper::ObjectFreed(platform::TObject* object) {
    std::shared_ptr<TQXCompWrapper> self;
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    // A notice can concern an object the wrapper has already let go of, and the current binding
    // must then stay.
    if (WrappObject().Object != object) return;
    SetInstance({});
    // The object is already being destroyed, so the destructor must not delete it a second time.
    ownsObject_ = false;
    {
        platform::MutexLock cache(cacheLock_);
        cachedName_.clear();
        cachedId_ = DISPID_UNKNOWN;
    }
    // Releases the self reference taken in Bind. The local outlives the guard, so if the wrapper
    // is destroyed as a result, that happens after the lock has been released.
    self = std::move(self_);
}

std::string TQXCompWrapper::CachedName() const {
    platform::MutexLock cache(cacheLock_);
    return cachedName_;
}

// Decides which instance a call works on. A wrapper that is not shared uses its own, and so does a
// shared one when there is no current object.
TInstance TQXCompWrapper::ResolutionObject() const {
    TInstance own = WrappObject();
    if (!shared_) return own;
    platform::TObject* current = CurrentObject();
    if (current == nullptr) return own;
    // A shared wrapper bound to nothing stands for whatever object is current.
    if (own.Object == nullptr && !own.IsClassReference()) return TInstance::Of(current);
    // The current object replaces the bound one only when both have exactly the same class,
    // compared by address. One wrapper can thus serve many objects of a class, while a
    // descendant's object does not take its place.
    if (own.Object != nullptr && &own.Object->ClassInfo() == &current->ClassInfo()) {
        return TInstance::Of(current);
    }
    return own;
}

HRESULT TQXCompWrapper::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    for (DispId& id : ids) id = DISPID_UNKNOWN;
    if (names.empty() || ids.empty()) return DISP_E_UNKNOWNNAME;
    // Only the member name is resolved. Ids for further names, which would be named arguments,
    // stay DISPID_UNKNOWN.
    const std::string& name = names[0];
    TInstance object = ResolutionObject();
    // Read before resolving: a registration while the name resolves makes the next use resolve
    // again.
    const std::uint64_t generation = RegistryGeneration();
    {
        platform::MutexLock cache(cacheLock_);
        // The comparison is exact, so the same name in different case misses the cache and is
        // resolved again. The checks run under the cache lock, and CacheStillValid relies on that
        // when it reads the cached fields.
        if (cachedId_ != DISPID_UNKNOWN && name == cachedName_ && cachedGeneration_ == generation &&
            CacheStillValid(object)) {
            ids[0] = cachedId_;
            return S_OK;
        }
    }
    // Resolved without the cache lock. Two threads may do the same work at once, and the one that
    // stores last fills the cache.
    DispId id = ResolveOn(object, name);
    if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    platform::MutexLock cache(cacheLock_);
    cachedName_ = name;
    cachedId_ = id;
    cachedGeneration_ = generation;
    ids[0] = id;
    return S_OK;
}

// A component id stays right only while the owner still has a component of that name at that
// index; an entry id only while its entry is registered.
bool TQXCompWrapper::CacheStillValid(const TInstance& object) const {
    if (IsComponentDispId(cachedId_)) return ComponentStillNamed(object, cachedId_, cachedName_);
    // Needs no check, because SetRunner empties the cache when the host changes.
    if (IsHostVarDispId(cachedId_)) return true;
    return FindEntry(cachedId_).has_value();
}

bool TQXCompWrapper::ComponentStillNamed(const TInstance& object, DispId id,
                                         const std::string& name) {
    auto* owner = dynamic_cast<platform::TComponent*>(object.Object);
    // Component ids are the index plus one, since 0 is DISPID_VALUE: id 1 is the component at
    // index 0. Comparing the name as well catches components that were removed or reordered since
    // the id was given out.
    auto index = static_cast<std::size_t>(id - 1);
    return owner != nullptr && index < owner->ComponentCount() &&
           platform::SameText(owner->Components(index)->Name(), name);
}

// Null also for a component that owns no others, so a result other than null means there are
// children to search.
const platform::TComponent* TQXCompWrapper::ComponentOwnerOf(const TInstance& object) {
    auto* owner = dynamic_cast<const platform::TComponent*>(object.Object);
    return owner != nullptr && owner->ComponentCount() > 0 ? owner : nullptr;
}

// The runner's own members come first, then the host's module class, then the host's variables.
DispId TQXCompWrapper::ResolveForRunner(const std::string& name) const {
    if (const TMethodInfo* routine = FindRunnerMember(&runner_->ClassInfo(), name)) {
        return EntryDispId(TEntryKind::Method, routine);
    }
    DispId id = DISPID_UNKNOWN;
    if (host_ == nullptr) return id;
    std::int32_t index = host_->GetUserVarID(name);
    // Host variables count down from -2 because -1 is DISPID_UNKNOWN: index 0 becomes -2 and index
    // 3 becomes -5, and -id - 2 turns them back. An index outside the reserved range leaves the
    // name unresolved.
    if (index >= 0 && index <= kFirstHostVarDispId - kLastHostVarDispId) id = -index - 2;
    const platform::TClassInfo* moduleClass = host_->ModuleClass();
    if (moduleClass != nullptr && platform::SameText(name, moduleClass->Name())) {
        // Replaces an id found for a variable, so the module class wins when both have the same
        // name.
        id = EntryDispId(TEntryKind::RegisteredClass, moduleClass);
    }
    return id;
}

// The order of the lookups is the order of precedence: a child component hides a method of the
// same name, members of the class hide global names, and a registered class hides a constant. A
// wrapper with a runner uses none of these. Moving a lookup changes what existing scripts mean by
// a name.
DispId TQXCompWrapper::ResolveOn(const TInstance& object, const std::string& name) const {
    if (runner_ != nullptr) return ResolveForRunner(name);
    const platform::TClassInfo* cls = object.Class;
    if (object.Object != nullptr) {
        if (auto* owner = dynamic_cast<platform::TComponent*>(object.Object)) {
            if (platform::TComponent* child = owner->FindComponent(name)) {
                DispId id = static_cast<DispId>(child->ComponentIndex()) + 1;
                // An index too large for the component range is not given out, and the search goes
                // on with the other kinds.
                if (IsComponentDispId(id)) return id;
            }
        }
        cls = &object.Object->ClassInfo();
    }
    if (const TMethodInfo* method = FindRegisteredMethod(cls, name)) {
        return EntryDispId(TEntryKind::Method, method);
    }
    // Published properties need an instance to read from, so a class reference skips them.
    if (object.Object != nullptr && !isClassReference_) {
        if (const platform::TPropInfo* published = cls->FindProperty(name)) {
            return EntryDispId(TEntryKind::PublishedProperty, published);
        }
    }
    if (const TPropertyInfo* property = FindRegisteredProperty(cls, name)) {
        return EntryDispId(TEntryKind::Property, property);
    }
    // From here on the names are global and do not depend on the object.
    if (const platform::TClassInfo* registered = FindRegisteredClass(name)) {
        return EntryDispId(TEntryKind::RegisteredClass, registered);
    }
    if (const TRegisteredConstInfo* constant = FindRegisteredConst(name)) {
        return EntryDispId(TEntryKind::Constant, constant);
    }
    if (const TVarInfo* var = FindRegisteredVar(name)) {
        return EntryDispId(TEntryKind::Variable, var);
    }
    return DISPID_UNKNOWN;
}

HRESULT TQXCompWrapper::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args,
                               Variant* result, ExcepInfo* excepInfo) {
    return InvokeOn(ResolutionObject(), id, nullptr, flags, args, result, excepInfo);
}

// The common path of dispatch calls. A caller that already holds the entry passes it and saves the
// lookup; with null, GetMember or PutMember finds it by id.
HRESULT TQXCompWrapper::InvokeOn(const TInstance& object, DispId id, const TEntryHandle* entry,
                                 std::uint16_t flags, std::span<Variant> args, Variant* result,
                                 ExcepInfo* excepInfo) {
    if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
    try {
        if (IsGetFlags(flags)) {
            // The caller may not want a result, but the getters need somewhere to write.
            Variant discarded;
            Variant& target = result != nullptr ? *result : discarded;
            target.Clear();
            return GetMember(object, id, entry, args, target);
        }
        if (IsPutFlags(flags)) return PutMember(object, id, entry, args);
        // Reached by mixtures such as get and put together.
        return DISP_E_MEMBERNOTFOUND;
    } catch (const std::exception& error) {
        // Turns exceptions derived from std::exception into a status, so that the script engine
        // can report them as script errors.
        return NativeExceptionStatus(error, excepInfo);
    }
}

HRESULT TQXCompWrapper::NativeExceptionStatus(const std::exception& error, ExcepInfo* excepInfo) {
    // Without a place for the details the caller still learns of the failure from the status.
    if (excepInfo != nullptr) {
        excepInfo->wCode = kNativeExceptionCode;
        excepInfo->bstrSource = ExceptionClassName(error);
        excepInfo->bstrDescription = error.what();
        excepInfo->dwHelpContext = 0;
    }
    return DISP_E_EXCEPTION;
}

HRESULT TQXCompWrapper::GetComponent(const TInstance& object, DispId id, std::span<Variant> args,
                                     Variant& result) {
    auto* owner = dynamic_cast<platform::TComponent*>(object.Object);
    auto index = static_cast<std::size_t>(id - 1);
    if (owner == nullptr || index >= owner->ComponentCount()) return DISP_E_MEMBERNOTFOUND;
    platform::TComponent* child = owner->Components(index);
    if (!args.empty()) return DefaultIndexedRead(TInstance::Of(child), args, result);
    result = VarFromObject(child);
    return S_OK;
}

// Unlike Invoke, this neither clears the result first nor catches exceptions, so the caller has to
// deal with both.
HRESULT TQXCompWrapper::GetProperty(DispId id, std::span<Variant> args, Variant& result) {
    return GetMember(ResolutionObject(), id, nullptr, args, result);
}

HRESULT TQXCompWrapper::GetMember(const TInstance& object, DispId id, const TEntryHandle* entry,
                                  std::span<Variant> args, Variant& result) {
    // DISPID_VALUE is the object itself: with arguments it is indexed, without them it is the
    // result.
    if (id == DISPID_VALUE) {
        if (!args.empty()) return DefaultIndexedRead(object, args, result);
        result = VarFromInstance(object);
        return S_OK;
    }
    if (IsHostVarDispId(id)) {
        if (runner_ != nullptr && host_ != nullptr) {
            host_->GetUserVar(-id - 2, result);
        } else {
            // Without a runner and host a variable reads as Empty, whereas PutMember reports
            // writing one as a missing member.
            result.Clear();
        }
        return S_OK;
    }
    if (IsComponentDispId(id)) return GetComponent(object, id, args, result);
    // Declared outside the if because entry points into it for the rest of the function.
    std::optional<TEntryHandle> found;
    if (entry == nullptr) {
        found = FindEntry(id);
        if (!found) return DISP_E_MEMBERNOTFOUND;
        entry = &*found;
    }
    switch (entry->Kind) {
        case TEntryKind::RegisteredClass: {
            const auto& cls = *static_cast<const platform::TClassInfo*>(entry->Entry);
            // A class name alone gives a class reference; applied to an argument, as in
            // TSomeClass(x), it is a cast.
            if (args.empty()) {
                result = VarFromClass(&cls);
            } else {
                CastToClass(cls, args[0], result);
            }
            return S_OK;
        }
        case TEntryKind::Method:
            return MethodCall(object, *static_cast<const TMethodInfo*>(entry->Entry), args,
                              &result);
        case TEntryKind::Property: {
            const auto& property = *static_cast<const TPropertyInfo*>(entry->Entry);
            if (!property.Read) return DISP_E_MEMBERNOTFOUND;
            if (static_cast<std::int32_t>(args.size()) < property.ParamCount) {
                return DISP_E_BADPARAMCOUNT;
            }
            // Arguments on a property without parameters are meant for its value: for Obj.Items[2]
            // this reads Items and passes 2 to the default property of the object found there. A
            // value that is no object cannot be indexed, so the arguments are then too many.
            if (property.ParamCount == 0 && !args.empty()) {
                Variant value;
                property.Read(object, {}, value);
                TInstance inner = VarToInstance(value);
                if (inner.IsNone()) return DISP_E_BADPARAMCOUNT;
                return DefaultIndexedRead(inner, args, result);
            }
            property.Read(object, args, result);
            return S_OK;
        }
        case TEntryKind::Variable: {
            const auto& var = *static_cast<const TVarInfo*>(entry->Entry);
            // A variable without a getter leaves the result as it was, which is Empty when the
            // call came through InvokeOn.
            if (var.Getter) var.Getter(object, args, result);
            return S_OK;
        }
        case TEntryKind::Constant:
            if (!args.empty()) return DISP_E_BADPARAMCOUNT;
            result = static_cast<const TRegisteredConstInfo*>(entry->Entry)->Value;
            return S_OK;
        case TEntryKind::PublishedProperty:
            return ReadPublished(object, *static_cast<const platform::TPropInfo*>(entry->Entry),
                                 args, result);
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT TQXCompWrapper::PutProperty(DispId id, std::span<Variant> args) {
    return PutMember(ResolutionObject(), id, nullptr, args);
}

HRESULT TQXCompWrapper::PutMember(const TInstance& object, DispId id, const TEntryHandle* entry,
                                  std::span<Variant> args) {
    if (id == DISPID_VALUE) return DefaultIndexedWrite(object, args);
    // Child components can be read by name but not replaced by an assignment.
    if (IsComponentDispId(id)) return DISP_E_MEMBERNOTFOUND;
    if (IsHostVarDispId(id)) {
        if (runner_ == nullptr || host_ == nullptr) return DISP_E_MEMBERNOTFOUND;
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        return host_->SetUserVar(-id - 2, args[0]);
    }
    std::optional<TEntryHandle> found;
    if (entry == nullptr) {
        found = FindEntry(id);
        if (!found) return DISP_E_MEMBERNOTFOUND;
        entry = &*found;
    }
    switch (entry->Kind) {
        case TEntryKind::Method:
            // An assignment to a method name calls the method with the value as its argument and
            // drops the result.
            return MethodCall(object, *static_cast<const TMethodInfo*>(entry->Entry), args,
                              nullptr);
        case TEntryKind::Property: {
            const auto& property = *static_cast<const TPropertyInfo*>(entry->Entry);
            if (!property.Write) return DISP_E_MEMBERNOTFOUND;
            // The count must match exactly, the indexes plus the value. A value without an index
            // to a property with one parameter, for instance, has 1 argument where 2 are needed.
            if (static_cast<std::int32_t>(args.size()) != property.ParamCount + 1) {
                return DISP_E_BADPARAMCOUNT;
            }
            property.Write(object, args);
            return S_OK;
        }
        case TEntryKind::Variable: {
            const auto& var = *static_cast<const TVarInfo*>(entry->Entry);
            // Assigning a variable that has no setter does nothing and reports success.
            if (var.Setter) var.Setter(object, args);
            return S_OK;
        }
        case TEntryKind::Constant:
        case TEntryKind::RegisteredClass:
            return DISP_E_MEMBERNOTFOUND;
        case TEntryKind::PublishedProperty:
            // WritePublished takes args[0] without a check of its own.
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            return WritePublished(object, *static_cast<const platform::TPropInfo*>(entry->Entry),
                                  args);
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT TQXCompWrapper::MethodCall(const TInstance& instance, const TMethodInfo& method,
                                   std::span<Variant> args, Variant* result) {
    // Methods in script form receive the argument list as it is and judge its length themselves,
    // so the count is compared only for the other kinds.
    bool scriptForm =
        method.Kind == TMethodKind::mtScriptProc || method.Kind == TMethodKind::mtScriptMethod;
    if (!scriptForm && static_cast<std::int32_t>(args.size()) != method.ParamCount()) {
        return DISP_E_BADPARAMCOUNT;
    }
    // PutMember passes no result, but the call needs a place to put one.
    Variant discarded;
    CallRegisteredMethod(instance, method, args, result != nullptr ? *result : discarded);
    return S_OK;
}

}  // namespace koralind::script
