#include "script/dispatch_call_site.h"

#include "script/registry.h"

namespace koralind::script {

namespace {

bool SameObject(const std::weak_ptr<IDispatch>& kept, const IDispatchRef& object) {
    // The kept reference holds the object's control block, so no other object can share it.
    return !kept.owner_before(object) && !object.owner_before(kept);
}

bool IsEntryDispId(DispId id) {
    return id != DISPID_VALUE && id != DISPID_UNKNOWN && !IsComponentDispId(id) &&
           !IsHostVarDispId(id);
}

}  // namespace

DispId TDispatchCallSite::Resolve(const IDispatchRef& object) {
    TQXCompWrapper* wrapper = object->AsBridgeWrapper();
    if (wrapper != nullptr && wrapper->ResolvesByKey()) {
        if (KeptTargetHolds(*wrapper)) return id_;
        resolvedTarget_ = ReadResolutionObject(*wrapper);
        return ResolveOnWrapper(*wrapper, resolvedTarget_);
    }
    return ResolveOnObject(object);
}

bool TDispatchCallSite::KeptTargetHolds(const TQXCompWrapper& wrapper) const {
    // The epoch is unique to one binding of one wrapper: equal, it is the wrapper and object the
    // kept resolution was made for, read without the wrapper's lock.
    if (targetEpoch_ == 0 || wrapper.InstanceEpoch() != targetEpoch_ || wrapper.IsShared() ||
        kept_ != Kept::WrapperMember || RegistryGeneration() != generation_) {
        return false;
    }
    // The same object: the same class, so only its components can have changed the name.
    return ComponentsStillAgree(resolvedTarget_);
}

TInstance TDispatchCallSite::ReadResolutionObject(const TQXCompWrapper& wrapper) {
    // A shared wrapper's object is the thread's current one, whatever its epoch.
    // Read first: a rebinding meanwhile leaves an epoch that no longer matches.
    targetEpoch_ = wrapper.IsShared() ? 0 : wrapper.InstanceEpoch();
    return wrapper.ResolutionObject();
}

HRESULT TDispatchCallSite::InvokeResolved(const IDispatchRef& object, std::uint16_t flags,
                                          std::span<platform::Variant> args,
                                          platform::Variant* result, ExcepInfo* excepInfo) {
    if (id_ == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    switch (kept_) {
        case Kept::WrapperMember:
            return object->AsBridgeWrapper()->InvokeOn(resolvedTarget_, id_,
                                                       entry_ ? &*entry_ : nullptr, flags, args,
                                                       result, excepInfo);
        case Kept::ObjectMember:
            return object->Invoke(id_, flags, args, result, excepInfo);
        case Kept::Nothing:
            break;
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT TDispatchCallSite::Invoke(const IDispatchRef& object, std::uint16_t flags,
                                  std::span<platform::Variant> args, platform::Variant* result,
                                  ExcepInfo* excepInfo) {
    TQXCompWrapper* wrapper = object->AsBridgeWrapper();
    if (wrapper != nullptr && wrapper->ResolvesByKey()) {
        // One read of the resolution object serves both steps, so that a shared wrapper's call
        // goes to the object its name was resolved on.
        if (!KeptTargetHolds(*wrapper)) {
            resolvedTarget_ = ReadResolutionObject(*wrapper);
            ResolveOnWrapper(*wrapper, resolvedTarget_);
        }
        if (id_ == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
        return wrapper->InvokeOn(resolvedTarget_, id_, entry_ ? &*entry_ : nullptr, flags, args,
                                 result, excepInfo);
    }
    const DispId id = ResolveOnObject(object);
    if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    return object->Invoke(id, flags, args, result, excepInfo);
}

bool TDispatchCallSite::KeptResolutionHolds(const TQXCompWrapper::TResolutionKey& key,
                                            std::uint64_t generation,
                                            const TInstance& target) const {
    if (kept_ != Kept::WrapperMember || generation != generation_ || !(key == key_)) return false;
    return ComponentsStillAgree(target);
}

bool TDispatchCallSite::ComponentsStillAgree(const TInstance& target) const {
    if (IsComponentDispId(id_)) return TQXCompWrapper::ComponentStillNamed(target, id_, name_);
    // An owner's components come first: a name no component has now resolves as before.
    const platform::TComponent* owner = ComponentsOf(target.Object);
    if (owner == nullptr || owner->ComponentCount() == 0) return true;
    return id_ != DISPID_UNKNOWN && owner->FindComponent(name_) == nullptr;
}

const platform::TComponent* TDispatchCallSite::ComponentsOf(platform::TObject* object) const {
    // The cast asks the type information (a string compare per base class on a miss): asked once
    // per object, as an object's class never changes.
    if (object != castObject_) {
        castObject_ = object;
        castComponent_ = dynamic_cast<const platform::TComponent*>(object);
    }
    return castComponent_;
}

DispId TDispatchCallSite::ResolveOnWrapper(TQXCompWrapper& wrapper, const TInstance& target) {
    const TQXCompWrapper::TResolutionKey key = wrapper.ResolutionKeyOf(target);
    // Read before resolving: a registration while the name resolves makes the next use resolve
    // again.
    const std::uint64_t generation = RegistryGeneration();
    if (KeptResolutionHolds(key, generation, target)) return id_;
    // Another class may live at an address cast before: the cast is kept for this key only.
    castObject_ = nullptr;
    castComponent_ = nullptr;
    id_ = wrapper.ResolveOn(target, name_);
    entry_.reset();
    if (IsEntryDispId(id_)) {
        entry_ = FindEntry(id_);
        if (!entry_) id_ = DISPID_UNKNOWN;
    }
    kept_ = Kept::WrapperMember;
    key_ = key;
    generation_ = generation;
    object_.reset();
    return id_;
}

DispId TDispatchCallSite::ResolveOnObject(const IDispatchRef& object) {
    if (kept_ == Kept::ObjectMember && SameObject(object_, object) &&
        otherObjects_ == OtherObjects::AskOnce) {
        return id_;
    }
    kept_ = Kept::Nothing;
    targetEpoch_ = 0;
    entry_.reset();
    DispId id = DISPID_UNKNOWN;
    if (Failed(object->GetIDsOfNames(std::span<const std::string>(&name_, 1),
                                     std::span<DispId>(&id, 1)))) {
        return DISPID_UNKNOWN;
    }
    kept_ = Kept::ObjectMember;
    object_ = object;
    id_ = id;
    return id;
}

}  // namespace koralind::script
