#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/variant.h"
#include "script/comp_wrapper.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/dispid_table.h"

namespace koralind::script {

// One place in a script's code that names a member of an object: a call of a routine, a read or
// write of a property. The name is resolved on the first use and kept with what its resolution
// depends on, so that later uses go to the member without asking for the name again:
// - on a wrapper of the object bridge, the resolution object's class and the registry's
//   generation: the site serves every object of that class, calls the registered entry directly,
//   and resolves again when the class differs or anything was registered or unregistered since.
//   An object's own components come before every other name: a component id is checked to be
//   that component's still, another id to be no component's name, and a name an owner of
//   components did not know is resolved again on every use;
// - on any other dispatch object, whose ids are its own: by the site's choice, the object asked
//   last (another object is asked again, and so is a name it did not know), or nothing, for a
//   language whose objects may drop members at any time.
// No lock of the whole process is taken once the name is resolved, and no lock of the wrapper's
// either while it stands for the object the name was resolved on (its instance epoch tells).
//
// A site belongs to one thread at a time (the thread running the script); the objects it calls
// may be called through other sites from other threads meanwhile.
class TDispatchCallSite {
public:
    // What the site keeps of a dispatch object that is no wrapper of the bridge.
    enum class OtherObjects : std::uint8_t {
        AskOnce,        // its id of the name, while the object is the same
        AskEveryTime,   // nothing: the object is asked for the name on every use
    };

    explicit TDispatchCallSite(std::string name,
                               OtherObjects otherObjects = OtherObjects::AskOnce)
        : name_(std::move(name)), otherObjects_(otherObjects) {}

    const std::string& Name() const { return name_; }

    // The member's id on object; DISPID_UNKNOWN when the object does not know the name.
    DispId Resolve(const IDispatchRef& object);

    // What IDispatch::Invoke does with the member's id; DISP_E_UNKNOWNNAME when the object does
    // not know the name.
    HRESULT Invoke(const IDispatchRef& object, std::uint16_t flags,
                   std::span<platform::Variant> args, platform::Variant* result,
                   ExcepInfo* excepInfo);

    // Invoke with the member the last Resolve on object found, not checked again: only right
    // after that Resolve, with nothing run in between that could change what the name means.
    HRESULT InvokeResolved(const IDispatchRef& object, std::uint16_t flags,
                           std::span<platform::Variant> args, platform::Variant* result,
                           ExcepInfo* excepInfo);

private:
    enum class Kept : std::uint8_t { Nothing, WrapperMember, ObjectMember };

    bool KeptResolutionHolds(const TQXCompWrapper::TResolutionKey& key, std::uint64_t generation,
                             const TInstance& target) const;
    // Whether the kept id is still what the target's components leave the name meaning.
    bool ComponentsStillAgree(const TInstance& target) const;
    DispId ResolveOnWrapper(TQXCompWrapper& wrapper, const TInstance& target);
    DispId ResolveOnObject(const IDispatchRef& object);
    // Whether the wrapper is still bound to the object the kept resolution was made on, and the
    // resolution holds for it.
    bool KeptTargetHolds(const TQXCompWrapper& wrapper) const;
    // The wrapper's resolution object, with its epoch kept.
    TInstance ReadResolutionObject(const TQXCompWrapper& wrapper);
    // The object as a component (null when it is none), remembered for the object last asked.
    const platform::TComponent* ComponentsOf(platform::TObject* object) const;

    std::string name_;
    OtherObjects otherObjects_;
    Kept kept_ = Kept::Nothing;
    DispId id_ = DISPID_UNKNOWN;
    // WrapperMember: what the resolution holds for, and the entry of an entry id.
    TQXCompWrapper::TResolutionKey key_;
    std::uint64_t generation_ = 0;
    std::optional<TEntryHandle> entry_;
    // The resolution object the last Resolve on a wrapper read, for InvokeResolved, and the
    // wrapper's instance epoch then (0 for a shared wrapper, whose object is the thread's).
    TInstance resolvedTarget_;
    std::uint64_t targetEpoch_ = 0;
    // ObjectMember: the object asked.
    std::weak_ptr<IDispatch> object_;
    // The object ComponentsOf cast last, and what the cast gave.
    mutable platform::TObject* castObject_ = nullptr;
    mutable const platform::TComponent* castComponent_ = nullptr;
};

}  // namespace koralind::script
