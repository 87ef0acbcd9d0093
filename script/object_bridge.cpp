/*
 * Maps native objects and class references to the dispatch wrappers scripts hold, and back.
 * GetWrapper reuses a live wrapper from the main or shared list or makes and lists a new one;
 * Disp2Object goes the other way by looking a dispatch up in both lists. The lists hold plain
 * pointers and do not keep wrappers alive, so lookups hand out strong references. One recursive
 * global lock guards the lists and the wrappers' links back to them. The Var functions build on
 * these lookups, and a separate slot per thread holds the current object.
 */
#include "script/object_bridge.h"

#include <algorithm>
#include <atomic>

#include "platform/free_notification.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"

namespace koralind::script {

using platform::Variant;

namespace {

// The thread's current object, forgotten when the object is destroyed (on any thread).
class CurrentObjectSlot : public platform::TFreeNotifyTarget {
public:
    platform::TObject* Get() const { return object_.load(); }

    // Moves the free notification from the previous object to the new one. Setting the same object
    // again returns early, so it is not registered twice. The caller passes the slot's own shared
    // pointer as self because Add takes that, while Remove takes the plain one.
    void Set(platform::TObject* object, const std::shared_ptr<CurrentObjectSlot>& self) {
        platform::TObject* previous = object_.exchange(object);
        if (previous == object) return;
        if (previous != nullptr) platform::TFreeNotifications::Remove(*previous, this);
        if (object != nullptr) platform::TFreeNotifications::Add(*object, self);
    }

    // Clears the slot only if it still holds the freed object: if A is being freed while the slot
    // already points to B, the exchange fails and B stays.
    void ObjectFreed(platform::TObject* object) override {
        platform::TObject* expected = object;
        object_.compare_exchange_strong(expected, nullptr);
    }

private:
    std::atomic<platform::TObject*> object_{nullptr};
};

// Each thread gets its own slot, made on its first call.
const std::shared_ptr<CurrentObjectSlot>& ThreadSlot() {
    thread_local std::shared_ptr<CurrentObjectSlot> slot = std::make_shared<CurrentObjectSlot>();
    return slot;
}

// Returns the first match that can still be locked. An expired match does not end the search, so a
// newer wrapper for the same instance further on is found. Callers hold the global lock.
template <typename Matches>
TQXCompWrapperRef FindLive(const std::vector<TQXCompWrapper*>& wrappers, Matches matches) {
    for (TQXCompWrapper* wrapper : wrappers) {
        if (!matches(*wrapper)) continue;
        // A wrapper whose last reference is gone is on its way out of the list.
        if (TQXCompWrapperRef live = wrapper->weak_from_this().lock()) return live;
    }
    return nullptr;
}

// Only compares addresses and never reads through pointer, so it may be given an arbitrary value.
// Wrappers of class references have no object and cannot match.
TQXCompWrapperRef FindByObjectAddress(const void* pointer) {
    auto matches = [&](const TQXCompWrapper& w) {
        platform::TObject* object = w.WrappObject().Object;
        return object != nullptr && static_cast<const void*>(object) == pointer;
    };
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    if (auto found = MainWrapperList().FindIf(matches)) return found;
    return SharedWrapperList().FindIf(matches);
}

}  // namespace

// Must be recursive: GetWrapper holds it while calling Find and Add, and Add calls Contains, each
// of which locks again.
platform::RecursiveMutex& ScriptGlobalLock() {
    static auto* lock = new platform::RecursiveMutex;
    return *lock;
}

// Removes this list from every wrapper's lists_, which would otherwise keep a pointer to a
// destroyed list.
TWrapperList::~TWrapperList() {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    for (TQXCompWrapper* wrapper : wrappers_) std::erase(wrapper->lists_, this);
}

// Records the link on both sides, list to wrapper and wrapper to list; Remove undoes both. Adding
// a wrapper twice changes nothing.
void TWrapperList::Add(const TQXCompWrapperRef& wrapper) {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    if (Contains(wrapper.get())) return;
    wrappers_.push_back(wrapper.get());
    wrapper->lists_.push_back(this);
}

// The wrapper is dereferenced only if it was in the list.
void TWrapperList::Remove(TQXCompWrapper* wrapper) {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    if (std::erase(wrappers_, wrapper) > 0) std::erase(wrapper->lists_, this);
}

// Goes by address alone, so unlike FindIf it also reports a wrapper whose last reference is gone.
bool TWrapperList::Contains(const TQXCompWrapper* wrapper) const {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    return std::find(wrappers_.begin(), wrappers_.end(), wrapper) != wrappers_.end();
}

// Object and Class must both be equal, so an object's wrapper is not found for a reference to its
// class.
TQXCompWrapperRef TWrapperList::Find(const TInstance& instance) const {
    return FindIf([&](const TQXCompWrapper& w) { return w.WrappObject() == instance; });
}

// Compares addresses without using dispatch, so one that is no wrapper simply yields null.
TQXCompWrapperRef TWrapperList::FindByDispatch(const IDispatch* dispatch) const {
    return FindIf([&](const TQXCompWrapper& w) { return &w == dispatch; });
}

// The predicate runs under the global lock. The strong reference returned keeps the wrapper alive
// after the lock is released.
TQXCompWrapperRef TWrapperList::FindIf(
    const std::function<bool(const TQXCompWrapper&)>& matches) const {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    return FindLive(wrappers_, matches);
}

std::size_t TWrapperList::Count() const {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    return wrappers_.size();
}

TWrapperList& MainWrapperList() {
    static auto* list = new TWrapperList;
    return *list;
}

TWrapperList& SharedWrapperList() {
    static auto* list = new TWrapperList;
    return *list;
}

// The static reference keeps this one wrapper alive for the rest of the process. It is not added
// to a list here.
const TQXCompWrapperRef& NullWrapper() {
    static auto* wrapper = new TQXCompWrapperRef(MakeWrapper(TInstance()));
    return *wrapper;
}

// Searching and adding happen under one lock, so two threads asking for the same instance get the
// same wrapper. A wrapper that is found is returned as it is and not added to list.
TQXCompWrapperRef GetWrapper(const TInstance& instance, TWrapperList* list, bool shared) {
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    TWrapperList& searched = shared ? SharedWrapperList() : MainWrapperList();
    if (TQXCompWrapperRef found = searched.Find(instance)) return found;
    TQXCompWrapperRef wrapper = MakeWrapper(instance);
    TWrapperList& target = list != nullptr ? *list : MainWrapperList();
    target.Add(wrapper);
    // A wrapper made for a caller's own list must also enter the main list, because that is where
    // the next unshared call searches. Without this, the same object would get a second wrapper.
    if (&target != &MainWrapperList() && !shared) MainWrapperList().Add(wrapper);
    return wrapper;
}

// Unlike GetWrapper this never creates one; the answer is null when no live wrapper exists.
TQXCompWrapperRef FindWrapper(const TInstance& instance, bool shared) {
    return (shared ? SharedWrapperList() : MainWrapperList()).Find(instance);
}

IDispatchRef GetObjectDispatch(platform::TObject* object, TWrapperList* list) {
    return GetInstanceDispatch(TInstance::Of(object), list);
}

IDispatchRef GetInstanceDispatch(const TInstance& instance, TWrapperList* list) {
    if (instance.IsNone()) return NullWrapper();
    return GetWrapper(instance, list, false);
}

IDispatchRef GetClassDispatch(const platform::TClassInfo& classInfo) {
    return GetWrapper(TInstance::ClassReference(classInfo), nullptr, false);
}

// Searches only the shared list, so an object may have a main wrapper and a separate shared one.
// SetShared is called on a found wrapper as well as on a new one.
IDispatchRef GetSharedDispatch(platform::TObject* object) {
    TQXCompWrapperRef wrapper = GetWrapper(TInstance::Of(object), &SharedWrapperList(), true);
    wrapper->SetShared();
    return wrapper;
}

// A dispatch found in neither list gives the empty instance. The lock spans both searches.
TInstance Disp2Object(const IDispatch* dispatch) {
    if (dispatch == nullptr) return {};
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    TQXCompWrapperRef found = MainWrapperList().FindByDispatch(dispatch);
    if (!found) found = SharedWrapperList().FindByDispatch(dispatch);
    return found ? found->WrappObject() : TInstance();
}

// Does not go through GetWrapper, which would return an already listed wrapper with an empty
// instance; here each call makes its own.
TQXCompWrapperRef MakeRunnerWrapper() {
    TQXCompWrapperRef wrapper = MakeWrapper(TInstance());
    MainWrapperList().Add(wrapper);
    return wrapper;
}

// After release() the unique pointer no longer deletes the object, so OwnObject must follow. The
// wrapper is not added to a list here.
TQXCompWrapperRef MakeOwningWrapper(std::unique_ptr<platform::TObject> object) {
    TQXCompWrapperRef wrapper = MakeWrapper(TInstance());
    wrapper->SetWrappObject(TInstance::Of(object.release()));
    wrapper->OwnObject();
    return wrapper;
}

// Asks the dispatch for its type instead of searching the lists, so it also works for unlisted
// wrappers, but needs a pointer to a living dispatch or null.
platform::TObject* WrappedObject(const IDispatch* dispatch) {
    auto* wrapper = dynamic_cast<const TQXCompWrapper*>(dispatch);
    return wrapper != nullptr ? wrapper->WrappObject().Object : nullptr;
}

platform::TObject* CurrentObject() {
    return ThreadSlot()->Get();
}

void SetCurrentObject(platform::TObject* object) {
    ThreadSlot()->Set(object, ThreadSlot());
}

// A null object becomes a Null Variant, not the NullWrapper that GetObjectDispatch would return.
Variant VarFromObject(platform::TObject* object) {
    if (object == nullptr) return Variant::Null();
    TScriptGlobalLockGuard guard(ScriptGlobalLock());
    return Variant::FromDispatch(GetObjectDispatch(object));
}

Variant VarFromClass(const platform::TClassInfo* classInfo) {
    if (classInfo == nullptr) return Variant::Null();
    return Variant::FromDispatch(GetClassDispatch(*classInfo));
}

// The empty instance falls through to VarFromObject and becomes Null.
Variant VarFromInstance(const TInstance& instance) {
    if (instance.IsClassReference()) return VarFromClass(instance.Class);
    return VarFromObject(instance.Object);
}

TInstance VarToInstance(const Variant& value) {
    IDispatchRef dispatch = VarToInterface(value);
    return Disp2Object(dispatch.get());
}

platform::TObject* VarToObject(const Variant& value) {
    return VarToInstance(value).Object;
}

// Answers only for a class reference; a wrapped object gives null, not its class.
const platform::TClassInfo* VarToClass(const Variant& value) {
    return VarToInstance(value).Class;
}

// Follows a by-reference Variant first. Empty, Null and integer 0 give null, while integer 5
// raises. A dispatch that is no listed wrapper gives null, but a class reference raises.
void* VarToPointer(const Variant& value) {
    const Variant& target = platform::GetRefVariant(value);
    switch (target.VarType()) {
        case platform::varEmpty:
        case platform::varNull:
            return nullptr;
        case platform::varDispatch: {
            TInstance instance = VarToInstance(target);
            if (instance.IsClassReference()) RaiseParamTypeMismatch();
            return instance.Object;
        }
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varByte:
            if (platform::VarToInteger(target) == 0) return nullptr;
            RaiseParamTypeMismatch();
        default:
            RaiseParamTypeMismatch();
    }
}

// Null becomes integer 0, which VarToPointer reads back as null. An address belonging to no
// wrapped object becomes Null, so the number itself never reaches the script.
Variant PointerToVariant(void* pointer) {
    if (pointer == nullptr) return Variant(std::int32_t{0});
    if (TQXCompWrapperRef wrapper = FindByObjectAddress(pointer)) {
        return Variant::FromDispatch(wrapper);
    }
    return Variant::Null();
}

// No null test here, unlike VarFromObject: a null reference goes to FromDispatch as it is.
Variant VarFromInterface(const IDispatchRef& dispatch) {
    return Variant::FromDispatch(dispatch);
}

IDispatchRef VarToInterface(const Variant& value) {
    return VariantDispatch(value);
}

}  // namespace koralind::script
