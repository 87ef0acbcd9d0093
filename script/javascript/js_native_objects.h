#pragma once

#include <duktape.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_call_site.h"
#include "script/dispatch_ref.h"
#include "script/host/dispatch_member_kind.h"
#include "script/javascript/js_text.h"

namespace koralind::script::javascript {

class JsEngine;

// Native objects in scripts. Each native object is one callable object, the same for as long as
// it lives, so that === compares native objects as the host does:
// - reading a member resolves its name; a method (script/host/dispatch_member_kind.h) gives a
//   function bound to the object, a value is read (DISPATCH_PROPERTYGET); an object that does not
//   say which is which is read, and a member that cannot be read without arguments is a method;
// - writing a member puts the value (by reference for an object);
// - calling the object calls its default member (DISPID_VALUE);
// - valueOf and toString, unless the object has them, give its default value.
//
// An object of the object bridge (script/comp_wrapper.h) names its members as the program's
// classes, components and registry do, and scripts name them in their text: such an object is a
// plain callable object whose prototype, shared by all of them, holds an accessor for every word
// of every text the host parsed (js_global_scope.h collects them). The accessor resolves the name
// on the object at every access, as the object's members may change (a component added or
// renamed, a registration), so that a read or write costs what a script's own getter does. Own
// properties cannot be added to the object. Unlike a Proxy, it cannot see a name that appears in
// no text (one put together at run time): such a name reads undefined and is not written; and
// "name" in object is true for every word of the texts.
//
// Any other dispatch object (a script object of another language, an object whose members are
// data) is a callable Proxy, whose traps see every name; there "name" in object tells whether the
// object knows the name. The Proxy's target is a native function object that holds the native
// object (the holder) and, to keep the Proxy alive until then, the Proxy itself; its finalizer
// releases the native object.
//
// Every name a script uses on an object is a member of the holder with its call site
// (script/dispatch_call_site.h), so that a name is resolved once and its function or value
// reached without asking the object again while the resolution holds.
class NativeObjects {
public:
    struct Holder;

    // One name a script used on a native object.
    struct Member {
        // A script's objects may drop members at any time (a component freed or renamed, a
        // script object's property deleted): only the bridge's resolutions are kept.
        Member(Holder& owner, std::string_view dukName, std::string name)
            : Owner(owner),
              DukName(dukName),
              Site(std::move(name), TDispatchCallSite::OtherObjects::AskEveryTime) {}

        Holder& Owner;
        std::string_view DukName;  // the holder's key of this member
        TDispatchCallSite Site;
        // The member's kind as the object told it, for the id it was asked for.
        DispId KindId = DISPID_UNKNOWN;
        DispMemberKind Kind = DispMemberKind::Unknown;
        // The function handed out for a method: a member that was a method once stays one, so
        // that obj.Close === obj.Close. The target's member table keeps it alive.
        void* Method = nullptr;
        // The method function's place in the engine's method table; -1 for none.
        int MethodSlot = -1;
    };

    // What a method function calls, found by its magic with no property read.
    struct MethodEntry {
        Member* Target = nullptr;
        std::uint16_t Flags = 0;
    };
    // The most method functions, and holders, that the tables serve: the functions' magic is a
    // negative 16-bit number.
    static constexpr std::size_t kMaxSlots = 32768;

    struct Holder {
        platform::VariantObjectRef Object;
        IDispatchRef Dispatch;  // null for an object that is no dispatch object
        // The object scripts see, and the object that holds the holder's data: the same object
        // for an object with member accessors, the Proxy and its target otherwise.
        void* Proxy = nullptr;
        void* Target = nullptr;

        // The member of that name (duktape's text), made on first use.
        Member& MemberNamed(std::string_view dukName);
        // The same for the property key at keyIndex; null for a Symbol. Found by the address of
        // the key's interned string: the holder's target keeps every key it was asked for, so
        // that no other string can take that address while the holder lives.
        Member* MemberOfKey(duk_context* ctx, duk_idx_t keyIndex);
        // Whether the object knows the member now.
        bool Knows(Member& member) { return member.Site.Resolve(Dispatch) != DISPID_UNKNOWN; }

        // The holder's place in the engine's holder table; -1 for none.
        int Slot = -1;

    private:
        friend class NativeObjects;
        // Makes the target keep the property key at keyIndex.
        void KeepKey(duk_context* ctx, duk_idx_t keyIndex);

        // The key asked last and its member: a script reads one name many times in a row.
        const void* lastKey_ = nullptr;
        Member* lastMember_ = nullptr;
        std::unordered_map<std::string, std::unique_ptr<Member>, TextHash, std::equal_to<>>
            members_;
        std::unordered_map<const void*, Member*> byKey_;
    };

    NativeObjects() = default;
    NativeObjects(const NativeObjects&) = delete;
    NativeObjects& operator=(const NativeObjects&) = delete;
    ~NativeObjects();

    // Builds the shared Proxy handler and member accessors; called once when the heap is made.
    void Init(duk_context* ctx);
    // The word (duktape's text) may name a member: objects with member accessors get one for it.
    void NoteName(duk_context* ctx, std::string_view name);
    // Pushes the Proxy of object.
    Holder& Push(duk_context* ctx, const platform::VariantObjectRef& object);
    // The holder when the value at index is the Proxy of a native object.
    const Holder* Find(duk_context* ctx, duk_idx_t index) const;
    // Releases every native object still held (the heap is gone).
    void Clear();

    // Finalizer side: the holder's target is going away.
    void Forget(Holder* holder);

    // The member an accessor read last, when object (its holder's target) and key (the property
    // key's interned string) are those it was read with; null otherwise. A script reads one
    // member of one object many times in a row: this finds it with no question to the object's
    // function. The holder keeps both the target and the key alive, and forgetting the holder
    // forgets the member, so no other object or key can take their addresses meanwhile.
    Member* LastRead(const void* object, const void* key) const {
        return object == lastReadObject_ && key == lastReadKey_ ? lastRead_ : nullptr;
    }
    void NoteRead(const void* object, const void* key, Member& member) {
        lastReadObject_ = object;
        lastReadKey_ = key;
        lastRead_ = &member;
    }

    // A place in the method table for the member's method function, called with flags; -1 when
    // the table is full.
    int AddMethod(Member& member, std::uint16_t flags);
    const MethodEntry& Method(int slot) const { return methods_[static_cast<std::size_t>(slot)]; }
    // The holder whose target's magic names slot.
    Holder* HolderAt(int slot) const { return holders_[static_cast<std::size_t>(slot)]; }

private:
    void ForgetLastRead() {
        lastReadObject_ = nullptr;
        lastReadKey_ = nullptr;
        lastRead_ = nullptr;
    }
    void ReleaseMethods(Holder& holder);
    int AddHolder(Holder& holder);
    // Pushes the object scripts see of holder, with the target that holds its data.
    void PushProxy(duk_context* ctx, Holder& holder);
    void PushWithAccessors(duk_context* ctx, Holder& holder);

    std::vector<Holder*> holders_;
    std::vector<int> freeHolderSlots_;
    std::vector<MethodEntry> methods_;
    std::vector<int> freeMethodSlots_;
    std::unordered_map<const platform::VariantObject*, Holder*> byObject_;
    std::unordered_map<void*, Holder*> byProxy_;
    void* handler_ = nullptr;
    // The prototype of the objects with member accessors, and the accessors' functions.
    void* memberTable_ = nullptr;
    void* memberGetter_ = nullptr;
    void* memberSetter_ = nullptr;
    const void* lastReadObject_ = nullptr;
    const void* lastReadKey_ = nullptr;
    Member* lastRead_ = nullptr;
};

// The kind of a member the object knows, as the object tells it (asked again when the member's
// id changed).
DispMemberKind MemberKind(NativeObjects::Member& member);
// Pushes a member of a native object the object knows, for reading: a bound function for a
// method, else its value. targetIndex is the object's Proxy target; id is what the member's call
// site resolved just before. Throws ScriptAbort when the read failed and the site did not
// continue.
void PushNativeMember(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex,
                      NativeObjects::Member& member, DispId id);
// Writes the value at valueIndex into a member the object knows.
void PutNativeMember(duk_context* ctx, JsEngine& engine, NativeObjects::Member& member,
                     duk_idx_t valueIndex);

}  // namespace koralind::script::javascript
