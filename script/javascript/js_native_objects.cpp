#include "script/javascript/js_native_objects.h"

#include <memory>
#include <string>

#include "script/comp_wrapper.h"
#include "script/host/dispatch_member_kind.h"
#include "script/javascript/js_engine.h"
#include "script/javascript/js_native_entry.h"
#include "script/javascript/js_text.h"
#include "script/javascript/js_values.h"
#include "script/script_error.h"

namespace koralind::script::javascript {

using platform::Variant;

namespace {

// Keys as literals: duktape keeps their interned strings in its literal cache.
constexpr char kHolderKey[] = DUK_HIDDEN_SYMBOL("klHolder");
constexpr char kProxyKey[] = DUK_HIDDEN_SYMBOL("klProxy");
constexpr char kMembersKey[] = DUK_HIDDEN_SYMBOL("klMembers");
constexpr char kTargetKey[] = DUK_HIDDEN_SYMBOL("klTarget");
constexpr char kMemberKey[] = DUK_HIDDEN_SYMBOL("klMember");
constexpr char kKeysKey[] = DUK_HIDDEN_SYMBOL("klKeys");

// How a member function calls (its magic): a method as a method; a member that needs arguments
// to be read (an indexed property, or a member of an object that does not tell kinds) either
// way, as calling a property and reading a method both work.
constexpr std::uint16_t kMethodCall = DISPATCH_METHOD;
constexpr std::uint16_t kIndexedRead = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
constexpr char kHandlerKey[] = "koralindNativeHandler";
constexpr char kMemberTableKey[] = "koralindNativeMembers";
constexpr char kMemberGetterKey[] = "koralindNativeGetter";
constexpr char kMemberSetterKey[] = "koralindNativeSetter";

duk_ret_t NeverCalled(duk_context*, JsEngine&) {
    return 0;
}
duk_ret_t CallObject(duk_context* ctx, JsEngine& engine);

// Our own objects (targets, member tables, member functions) hold only data properties, so
// reading them cannot raise. A target's magic is its place in the holder table, as -1 - slot,
// or 0 when the table was full (or the target is finalized): then its property holds it. Null
// for a value that is no target: an accessor of the shared prototype may be called on any
// object that inherits it.
NativeObjects::Holder* HolderOfTarget(duk_context* ctx, const NativeObjects& natives,
                                      duk_idx_t target) {
    const duk_c_function function = duk_get_c_function(ctx, target);
    if (function != NativeEntry<NeverCalled> && function != NativeEntry<CallObject>) {
        return nullptr;
    }
    const duk_int_t magic = duk_get_magic(ctx, target);
    if (magic < 0) return natives.HolderAt(-1 - magic);
    duk_get_prop_literal(ctx, target, kHolderKey);
    auto* holder = static_cast<NativeObjects::Holder*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return holder;
}

// The property key at index as duktape's text; false for a Symbol.
bool KeyText(duk_context* ctx, duk_idx_t index, std::string_view& text) {
    if (duk_is_symbol(ctx, index) || !duk_is_string(ctx, index)) return false;
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, index, &length);
    text = std::string_view(key, length);
    return true;
}

// The member the script names with the key at keyIndex of the target's object; null for a
// Symbol or an object that is no dispatch object.
NativeObjects::Member* MemberOfKey(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex,
                                   duk_idx_t keyIndex) {
    NativeObjects::Holder* holder = HolderOfTarget(ctx, engine.Natives(), targetIndex);
    if (holder == nullptr || holder->Dispatch == nullptr) return nullptr;
    return holder->MemberOfKey(ctx, keyIndex);
}

void CallNative(duk_context* ctx, JsEngine& engine, NativeObjects::Member& member,
                std::uint16_t flags, duk_idx_t first, duk_idx_t count) {
    NativeArgs args(ctx, engine, first, count);
    Variant result;
    ExcepInfo info;
    HRESULT answer = member.Site.Invoke(member.Owner.Dispatch, flags, args.Span(), &result, &info);
    if (engine.StopRequested()) throw ScriptAbort{};
    if (Failed(answer)) engine.NativeFailure(ctx, answer, info);
    args.WriteBack();
    PushResult(ctx, engine, result);
}

// A member function: [args...], bound to its member (and keeping the object's Proxy target, so
// that the member's holder lives as long as the function). Its magic is its call flags, or, for
// a kept method, its place in the method table as -1 - slot, so that a call finds its member
// with no property read.
duk_ret_t MemberCall(duk_context* ctx, JsEngine& engine) {
    duk_idx_t count = duk_get_top(ctx);
    const duk_int_t magic = duk_get_current_magic(ctx);
    NativeObjects::Member* member = nullptr;
    std::uint16_t flags = 0;
    if (magic < 0) {
        const NativeObjects::MethodEntry& entry = engine.Natives().Method(-1 - magic);
        member = entry.Target;
        flags = entry.Flags;
    } else {
        flags = static_cast<std::uint16_t>(magic);
        duk_push_current_function(ctx);
        duk_get_prop_literal(ctx, -1, kMemberKey);
        member = static_cast<NativeObjects::Member*>(duk_get_pointer(ctx, -1));
        duk_pop_2(ctx);
    }
    if (member == nullptr || member->Owner.Dispatch == nullptr) return 0;
    CallNative(ctx, engine, *member, flags, 0, count);
    return 1;
}

// A new function calling the member with flags; slot is its place in the method table, or -1.
void PushMemberFunction(duk_context* ctx, duk_idx_t target, NativeObjects::Member& member,
                        std::uint16_t flags, int slot = -1) {
    duk_push_c_function(ctx, NativeEntry<MemberCall>, DUK_VARARGS);
    duk_dup(ctx, target);
    duk_put_prop_literal(ctx, -2, kTargetKey);
    if (slot >= 0) {
        duk_set_magic(ctx, -1, -1 - slot);
        return;
    }
    duk_set_magic(ctx, -1, flags);
    duk_push_pointer(ctx, &member);
    duk_put_prop_literal(ctx, -2, kMemberKey);
}

// A new function for a method, kept by the member and, for its life, by the target's member
// table.
void PushNewMethod(duk_context* ctx, JsEngine& engine, duk_idx_t target,
                   NativeObjects::Member& member, std::uint16_t flags) {
    if (!duk_get_prop_literal(ctx, target, kMembersKey)) {
        duk_pop(ctx);
        duk_push_bare_object(ctx);
        duk_dup(ctx, -1);
        duk_put_prop_literal(ctx, target, kMembersKey);
    }
    PushMemberFunction(ctx, target, member, flags, engine.Natives().AddMethod(member, flags));
    member.Method = duk_get_heapptr(ctx, -1);
    duk_dup(ctx, -1);
    duk_put_prop_lstring(ctx, -3, member.DukName.data(), member.DukName.size());
    duk_remove(ctx, -2);
}

// The default value of the object this is, for valueOf and toString.
bool DefaultValue(duk_context* ctx, JsEngine& engine, Variant& value) {
    duk_push_this(ctx);
    const NativeObjects::Holder* holder = engine.Natives().Find(ctx, -1);
    duk_pop(ctx);
    if (holder == nullptr || holder->Dispatch == nullptr) return false;
    HRESULT answer =
        holder->Dispatch->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, nullptr);
    return Succeeded(answer) && !platform::VarIsObject(value);
}

duk_ret_t NativeValueOf(duk_context* ctx, JsEngine& engine) {
    Variant value;
    if (DefaultValue(ctx, engine, value)) {
        PushVariant(ctx, engine, value);
    } else {
        duk_push_this(ctx);
    }
    return 1;
}

duk_ret_t NativeToString(duk_context* ctx, JsEngine& engine) {
    Variant value;
    if (DefaultValue(ctx, engine, value)) {
        PushVariant(ctx, engine, value);
        duk_safe_to_string(ctx, -1);
    } else {
        duk_push_string(ctx, "[object Object]");
    }
    return 1;
}

// Reads the member of the object whose target is at targetIndex.
duk_ret_t ReadMemberOf(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex,
                       NativeObjects::Member& member) {
    if (const DispId id = member.Site.Resolve(member.Owner.Dispatch); id != DISPID_UNKNOWN) {
        PushNativeMember(ctx, engine, targetIndex, member, id);
    } else if (member.DukName == "valueOf") {
        duk_push_c_function(ctx, NativeEntry<NativeValueOf>, 0);
    } else if (member.DukName == "toString") {
        duk_push_c_function(ctx, NativeEntry<NativeToString>, 0);
    } else {
        return 0;
    }
    return 1;
}

// Reads the member the key at keyIndex names of the object whose target is at targetIndex.
duk_ret_t ReadMember(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex,
                     duk_idx_t keyIndex) {
    NativeObjects::Member* member = MemberOfKey(ctx, engine, targetIndex, keyIndex);
    return member != nullptr ? ReadMemberOf(ctx, engine, targetIndex, *member) : 0;
}

// Writes the value at valueIndex into the member the key at keyIndex names; a name the object
// does not know raises.
void WriteMember(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex, duk_idx_t keyIndex,
                 duk_idx_t valueIndex) {
    if (NativeObjects::Member* member = MemberOfKey(ctx, engine, targetIndex, keyIndex)) {
        if (!member->Owner.Knows(*member)) {
            engine.NativeFailure(ctx, DISP_E_UNKNOWNNAME, ExcepInfo{});
        } else {
            PutNativeMember(ctx, engine, *member, valueIndex);
        }
    }
}

// Calls the default member of the holder's object with the count values from first.
void CallDefault(duk_context* ctx, JsEngine& engine, NativeObjects::Holder& holder, duk_idx_t first,
                 duk_idx_t count) {
    NativeArgs args(ctx, engine, first, count);
    Variant result;
    ExcepInfo info;
    HRESULT answer = holder.Dispatch->Invoke(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                             args.Span(), &result, &info);
    if (engine.StopRequested()) throw ScriptAbort{};
    if (Failed(answer)) engine.NativeFailure(ctx, answer, info);
    args.WriteBack();
    PushVariant(ctx, engine, result);
}

// get(target, key, receiver)
duk_ret_t GetTrap(duk_context* ctx, JsEngine& engine) {
    return ReadMember(ctx, engine, 0, 1);
}

// set(target, key, value, receiver)
duk_ret_t SetTrap(duk_context* ctx, JsEngine& engine) {
    WriteMember(ctx, engine, 0, 1, 2);
    duk_push_true(ctx);
    return 1;
}

// has(target, key)
duk_ret_t HasTrap(duk_context* ctx, JsEngine& engine) {
    NativeObjects::Member* member = MemberOfKey(ctx, engine, 0, 1);
    duk_push_boolean(ctx, member != nullptr && member->Owner.Knows(*member));
    return 1;
}

// apply(target, thisArg, args): calls the default member.
duk_ret_t ApplyTrap(duk_context* ctx, JsEngine& engine) {
    NativeObjects::Holder* holder = HolderOfTarget(ctx, engine.Natives(), 0);
    if (holder == nullptr || holder->Dispatch == nullptr) return 0;
    // The engine made args, a plain dense array: reading it cannot raise.
    auto count = static_cast<duk_idx_t>(duk_get_length(ctx, 2));
    if (!duk_check_stack(ctx, count + 8)) throw EScriptError("Too many arguments");
    duk_idx_t first = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
    CallDefault(ctx, engine, *holder, first, count);
    return 1;
}

// The member accessors' getter, get(key), with the object as this.
duk_ret_t MemberGet(duk_context* ctx, JsEngine& engine) {
    duk_push_this(ctx);
    NativeObjects& natives = engine.Natives();
    const void* object = duk_get_heapptr(ctx, 1);
    const void* key = duk_get_heapptr(ctx, 0);
    NativeObjects::Member* member = natives.LastRead(object, key);
    if (member == nullptr) {
        member = MemberOfKey(ctx, engine, 1, 0);
        if (member == nullptr) return 0;
        natives.NoteRead(object, key, *member);
    }
    return ReadMemberOf(ctx, engine, 1, *member);
}

// The member accessors' setter, set(value, key). Another object inheriting the accessors is
// not written.
duk_ret_t MemberSet(duk_context* ctx, JsEngine& engine) {
    duk_push_this(ctx);
    WriteMember(ctx, engine, 2, 1, 0);
    return 0;
}

// An object with member accessors called: [args...] to its default member.
duk_ret_t CallObject(duk_context* ctx, JsEngine& engine) {
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    NativeObjects::Holder* holder = HolderOfTarget(ctx, engine.Natives(), -1);
    duk_pop(ctx);
    if (holder == nullptr || holder->Dispatch == nullptr) return 0;
    CallDefault(ctx, engine, *holder, 0, count);
    return 1;
}

duk_ret_t DeleteTrap(duk_context* ctx, JsEngine&) {
    duk_push_false(ctx);
    return 1;
}

// The target's finalizer: the Proxy is gone (or the heap is), the native object is released.
duk_ret_t TargetFinalizer(duk_context* ctx) {
    NativeObjects& natives = JsEngine::Of(ctx).Natives();
    NativeObjects::Holder* holder = HolderOfTarget(ctx, natives, 0);
    if (holder == nullptr) return 0;
    duk_set_magic(ctx, 0, 0);
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_literal(ctx, 0, kHolderKey);
    natives.Forget(holder);
    return 0;
}

}  // namespace

NativeObjects::~NativeObjects() {
    Clear();
}

void NativeObjects::Init(duk_context* ctx) {
    duk_push_bare_object(ctx);
    duk_push_c_function(ctx, NativeEntry<GetTrap>, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, NativeEntry<SetTrap>, 4);
    duk_put_prop_string(ctx, -2, "set");
    duk_push_c_function(ctx, NativeEntry<HasTrap>, 2);
    duk_put_prop_string(ctx, -2, "has");
    duk_push_c_function(ctx, NativeEntry<ApplyTrap>, 3);
    duk_put_prop_string(ctx, -2, "apply");
    duk_push_c_function(ctx, NativeEntry<DeleteTrap>, 2);
    duk_put_prop_string(ctx, -2, "deleteProperty");
    handler_ = duk_get_heapptr(ctx, -1);
    duk_push_heap_stash(ctx);
    duk_insert(ctx, -2);
    duk_put_prop_literal(ctx, -2, kHandlerKey);

    duk_push_c_function(ctx, NativeEntry<MemberGet>, 1);
    memberGetter_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kMemberGetterKey);
    duk_push_c_function(ctx, NativeEntry<MemberSet>, 2);
    memberSetter_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kMemberSetterKey);
    // A script reaches the table as its objects' prototype: it cannot change it.
    duk_push_bare_object(ctx);
    duk_seal(ctx, -1);
    memberTable_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kMemberTableKey);
    duk_pop(ctx);
    // The names a conversion to a primitive value asks for, whether or not a text has them.
    NoteName(ctx, "valueOf");
    NoteName(ctx, "toString");
}

void NativeObjects::NoteName(duk_context* ctx, std::string_view name) {
    // The table is a bare object of ours: has and define run no script code on it.
    duk_push_heapptr(ctx, memberTable_);
    duk_push_lstring(ctx, name.data(), name.size());
    duk_dup(ctx, -1);
    if (duk_has_prop(ctx, -3)) {
        duk_pop_2(ctx);
        return;
    }
    duk_push_heapptr(ctx, memberGetter_);
    duk_push_heapptr(ctx, memberSetter_);
    duk_def_prop(ctx, -4,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_CLEAR_CONFIGURABLE | DUK_DEFPROP_FORCE);
    duk_pop(ctx);
}

NativeObjects::Member& NativeObjects::Holder::MemberNamed(std::string_view dukName) {
    auto known = members_.find(dukName);
    if (known != members_.end()) return *known->second;
    auto added = members_.emplace(std::string(dukName), nullptr).first;
    added->second = std::make_unique<Member>(*this, added->first, FromDukText(dukName));
    return *added->second;
}

NativeObjects::Member* NativeObjects::Holder::MemberOfKey(duk_context* ctx, duk_idx_t keyIndex) {
    const void* key = duk_get_heapptr(ctx, keyIndex);
    if (key == lastKey_ && key != nullptr) return lastMember_;
    auto known = byKey_.find(key);
    if (known == byKey_.end()) {
        std::string_view text;
        if (!KeyText(ctx, keyIndex, text)) return nullptr;
        Member& member = MemberNamed(text);
        KeepKey(ctx, keyIndex);
        known = byKey_.emplace(key, &member).first;
    }
    lastKey_ = key;
    lastMember_ = known->second;
    return lastMember_;
}

// The keys live in a bare object of the target's, as property names: reading and writing it
// cannot raise.
void NativeObjects::Holder::KeepKey(duk_context* ctx, duk_idx_t keyIndex) {
    keyIndex = duk_normalize_index(ctx, keyIndex);
    duk_push_heapptr(ctx, Target);
    if (!duk_get_prop_literal(ctx, -1, kKeysKey)) {
        duk_pop(ctx);
        duk_push_bare_object(ctx);
        duk_dup(ctx, -1);
        duk_put_prop_literal(ctx, -3, kKeysKey);
    }
    duk_dup(ctx, keyIndex);
    duk_push_true(ctx);
    duk_put_prop(ctx, -3);
    duk_pop_2(ctx);
}

NativeObjects::Holder& NativeObjects::Push(duk_context* ctx,
                                           const platform::VariantObjectRef& object) {
    auto known = byObject_.find(object.get());
    if (known != byObject_.end()) {
        duk_push_heapptr(ctx, known->second->Proxy);
        return *known->second;
    }
    if (!duk_check_stack(ctx, 4)) throw EScriptError("The script's value stack is full");
    auto holder = std::make_unique<Holder>();
    holder->Object = object;
    if (auto* dispatch = dynamic_cast<IDispatch*>(object.get())) {
        holder->Dispatch = IDispatchRef(object, dispatch);
    }

    const int slot = AddHolder(*holder);
    // The accessors find their object's holder by its magic alone.
    TQXCompWrapper* wrapper =
        holder->Dispatch != nullptr ? holder->Dispatch->AsBridgeWrapper() : nullptr;
    if (slot >= 0 && wrapper != nullptr && wrapper->ResolvesByKey()) {
        PushWithAccessors(ctx, *holder);
    } else {
        PushProxy(ctx, *holder);
    }

    Holder* registered = holder.release();
    byObject_.emplace(object.get(), registered);
    byProxy_.emplace(registered->Proxy, registered);
    return *registered;
}

void NativeObjects::PushProxy(duk_context* ctx, Holder& holder) {
    duk_push_c_function(ctx, NativeEntry<NeverCalled>, 0);
    holder.Target = duk_get_heapptr(ctx, -1);
    if (holder.Slot >= 0) duk_set_magic(ctx, -1, -1 - holder.Slot);
    duk_push_c_function(ctx, TargetFinalizer, 1);
    duk_set_finalizer(ctx, -2);
    duk_dup(ctx, -1);
    duk_push_heapptr(ctx, handler_);
    duk_push_proxy(ctx, 0);
    holder.Proxy = duk_get_heapptr(ctx, -1);
    duk_dup(ctx, -1);
    duk_put_prop_literal(ctx, -3, kProxyKey);
    duk_push_pointer(ctx, &holder);
    duk_put_prop_literal(ctx, -3, kHolderKey);
    duk_remove(ctx, -2);
}

void NativeObjects::PushWithAccessors(duk_context* ctx, Holder& holder) {
    duk_push_c_function(ctx, NativeEntry<CallObject>, DUK_VARARGS);
    holder.Target = duk_get_heapptr(ctx, -1);
    holder.Proxy = holder.Target;
    duk_set_magic(ctx, -1, -1 - holder.Slot);
    duk_push_heapptr(ctx, memberTable_);
    duk_set_prototype(ctx, -2);
    duk_push_c_function(ctx, TargetFinalizer, 1);
    duk_set_finalizer(ctx, -2);
    duk_push_pointer(ctx, &holder);
    duk_put_prop_literal(ctx, -2, kHolderKey);
    // Made before the object is sealed: they are its only own properties.
    duk_push_bare_object(ctx);
    duk_put_prop_literal(ctx, -2, kMembersKey);
    duk_push_bare_object(ctx);
    duk_put_prop_literal(ctx, -2, kKeysKey);
    duk_seal(ctx, -1);
}

const NativeObjects::Holder* NativeObjects::Find(duk_context* ctx, duk_idx_t index) const {
    if (byProxy_.empty() || !duk_is_object(ctx, index)) return nullptr;
    auto found = byProxy_.find(duk_get_heapptr(ctx, index));
    return found != byProxy_.end() ? found->second : nullptr;
}

void NativeObjects::Forget(Holder* holder) {
    if (lastRead_ != nullptr && &lastRead_->Owner == holder) ForgetLastRead();
    byObject_.erase(holder->Object.get());
    byProxy_.erase(holder->Proxy);
    ReleaseMethods(*holder);
    if (holder->Slot >= 0) {
        holders_[static_cast<std::size_t>(holder->Slot)] = nullptr;
        freeHolderSlots_.push_back(holder->Slot);
    }
    delete holder;
}

int NativeObjects::AddHolder(Holder& holder) {
    int slot = -1;
    if (!freeHolderSlots_.empty()) {
        slot = freeHolderSlots_.back();
        freeHolderSlots_.pop_back();
    } else if (holders_.size() < kMaxSlots) {
        slot = static_cast<int>(holders_.size());
        holders_.emplace_back();
    } else {
        return -1;
    }
    holders_[static_cast<std::size_t>(slot)] = &holder;
    holder.Slot = slot;
    return slot;
}

int NativeObjects::AddMethod(Member& member, std::uint16_t flags) {
    int slot = -1;
    if (!freeMethodSlots_.empty()) {
        slot = freeMethodSlots_.back();
        freeMethodSlots_.pop_back();
    } else if (methods_.size() < kMaxSlots) {
        slot = static_cast<int>(methods_.size());
        methods_.emplace_back();
    } else {
        return -1;
    }
    methods_[static_cast<std::size_t>(slot)] = {&member, flags};
    member.MethodSlot = slot;
    return slot;
}

// The holder's target is gone, and with it every method function of its members (they keep the
// target alive): their places are free again.
void NativeObjects::ReleaseMethods(Holder& holder) {
    for (auto& [name, member] : holder.members_) {
        if (member->MethodSlot < 0) continue;
        methods_[static_cast<std::size_t>(member->MethodSlot)] = {};
        freeMethodSlots_.push_back(member->MethodSlot);
        member->MethodSlot = -1;
    }
}

void NativeObjects::Clear() {
    ForgetLastRead();
    auto held = std::move(byProxy_);
    byProxy_.clear();
    byObject_.clear();
    methods_.clear();
    freeMethodSlots_.clear();
    holders_.clear();
    freeHolderSlots_.clear();
    handler_ = nullptr;
    for (auto& [proxy, holder] : held) delete holder;
}

DispMemberKind MemberKind(NativeObjects::Member& member) {
    const DispId id = member.Site.Resolve(member.Owner.Dispatch);
    if (member.KindId != id) {
        member.Kind = GetDispMemberKind(*member.Owner.Dispatch, id);
        member.KindId = id;
    }
    return member.Kind;
}

void PushNativeMember(duk_context* ctx, JsEngine& engine, duk_idx_t targetIndex,
                      NativeObjects::Member& member, DispId id) {
    if (member.Method != nullptr) {
        duk_push_heapptr(ctx, member.Method);
        return;
    }
    // The kind kept for this id needs no question to the object, so nothing ran since the name
    // was resolved and the read can go to what it found.
    const bool kindKept = member.KindId == id;
    if (!kindKept) {
        member.Kind = GetDispMemberKind(*member.Owner.Dispatch, id);
        member.KindId = id;
    }
    const DispMemberKind kind = member.Kind;
    if (engine.StopRequested()) throw ScriptAbort{};
    if (kind == DispMemberKind::Method) {
        PushNewMethod(ctx, engine, duk_normalize_index(ctx, targetIndex), member, kMethodCall);
        return;
    }
    Variant value;
    ExcepInfo info;
    HRESULT answer = kindKept ? member.Site.InvokeResolved(member.Owner.Dispatch,
                                                           DISPATCH_PROPERTYGET, {}, &value, &info)
                              : member.Site.Invoke(member.Owner.Dispatch, DISPATCH_PROPERTYGET, {},
                                                   &value, &info);
    if (engine.StopRequested()) throw ScriptAbort{};
    if (Succeeded(answer)) {
        PushResult(ctx, engine, value);
        return;
    }
    targetIndex = duk_normalize_index(ctx, targetIndex);
    bool needsArguments = answer == DISP_E_BADPARAMCOUNT || answer == DISP_E_PARAMNOTOPTIONAL;
    if (kind == DispMemberKind::Unknown && (needsArguments || answer == DISP_E_MEMBERNOTFOUND)) {
        PushNewMethod(ctx, engine, targetIndex, member,
                      needsArguments ? kIndexedRead : kMethodCall);
        return;
    }
    // An indexed property: obj.Items(0) reads it with its index. Not kept, as its kind is known.
    if (needsArguments) {
        PushMemberFunction(ctx, targetIndex, member, kIndexedRead);
        return;
    }
    engine.NativeFailure(ctx, answer, info);
}

void PutNativeMember(duk_context* ctx, JsEngine& engine, NativeObjects::Member& member,
                     duk_idx_t valueIndex) {
    Variant value = ToVariant(ctx, engine, valueIndex);
    std::uint16_t flags =
        value.VarType() == platform::varDispatch ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    ExcepInfo info;
    HRESULT answer = member.Site.Invoke(member.Owner.Dispatch, flags, std::span<Variant>(&value, 1),
                                        nullptr, &info);
    if (engine.StopRequested()) throw ScriptAbort{};
    if (Failed(answer)) engine.NativeFailure(ctx, answer, info);
}

}  // namespace koralind::script::javascript
