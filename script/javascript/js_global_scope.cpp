#include "script/javascript/js_global_scope.h"

#include <algorithm>
#include <string>
#include <vector>

#include "script/comp_wrapper.h"
#include "script/javascript/js_engine.h"
#include "script/javascript/js_native_entry.h"
#include "script/javascript/js_native_objects.h"
#include "script/javascript/js_text.h"

namespace koralind::script::javascript {

namespace {

constexpr char kGetterKey[] = "koralindHostGetter";
constexpr char kSetterKey[] = "koralindHostSetter";
constexpr char kBoundKey[] = "koralindHostMethods";
// Where duktape keeps a compiled function's variable names (an internal key of its own).
constexpr char kVarmapKey[] = "\x82" "Varmap";

bool IsWordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsWordPart(unsigned char c) {
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

// Calls visit with every run of identifier characters in text that does not start with a digit.
template <typename Visit>
void ForEachWord(std::string_view text, Visit visit) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!IsWordPart(c)) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && IsWordPart(static_cast<unsigned char>(text[i]))) ++i;
        if (IsWordStart(c)) visit(text.substr(start, i - start));
    }
}

struct Found {
    const JsEngine::GlobalItem* Item = nullptr;
    NativeObjects::Member* Member = nullptr;
    std::size_t Index = 0;  // the item's place in the engine's global items
    DispId Id = DISPID_UNKNOWN;  // the member's id, as its call site resolved it
};

// The member of the item that knows name (duktape's text), the last added first.
template <typename MemberOf>
Found FindMemberWith(JsEngine& engine, MemberOf memberOf) {
    const std::vector<JsEngine::GlobalItem>& items = engine.GlobalItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsEngine::GlobalItem& item = items[i];
        NativeObjects::Member* member = memberOf(*item.Holder);
        if (member == nullptr) continue;
        const DispId id = member->Site.Resolve(item.Holder->Dispatch);
        if (id != DISPID_UNKNOWN) return {&item, member, i, id};
    }
    return {};
}

Found FindMember(JsEngine& engine, std::string_view name) {
    return FindMemberWith(engine, [name](NativeObjects::Holder& holder) {
        return &holder.MemberNamed(name);
    });
}

// The same for the name that is the property key at keyIndex.
Found FindMemberOfKey(duk_context* ctx, JsEngine& engine, duk_idx_t keyIndex) {
    return FindMemberWith(engine, [ctx, keyIndex](NativeObjects::Holder& holder) {
        return holder.MemberOfKey(ctx, keyIndex);
    });
}

TQXCompWrapper* BridgeWrapperOf(const JsEngine::GlobalItem& item) {
    const IDispatchRef& dispatch = item.Holder->Dispatch;
    return dispatch != nullptr ? dispatch->AsBridgeWrapper() : nullptr;
}

// Whether what the item's names mean can change only with the registry: a wrapper of the object
// bridge that stands for no object (the global object, a class, or a runner whose scripter has no
// host variables), so that no component, current object, freed object or host can change it.
bool NamesFollowTheRegistry(const JsEngine::GlobalItem& item) {
    TQXCompWrapper* wrapper = BridgeWrapperOf(item);
    return wrapper != nullptr && !wrapper->IsShared() &&
           (wrapper->ResolvesByKey() || wrapper->RunnerNamesFollowTheRegistry()) &&
           wrapper->WrappObject().Object == nullptr;
}

// Whether the own property of the global object at the top of the stack (its key) is
// configurable, and, when value is given, whether it is a data property holding that heap
// object. Pops the key. The global object is a plain object: this runs no script code.
bool OwnPropertyIs(duk_context* ctx, duk_idx_t global, const void* value) {
    duk_get_prop_desc(ctx, global, 0);
    bool matches = false;
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_literal(ctx, -1, "configurable");
        matches = duk_get_boolean(ctx, -1) != 0;
        duk_pop(ctx);
        if (value != nullptr) {
            duk_get_prop_literal(ctx, -1, "value");
            matches = matches && duk_is_object(ctx, -1) && duk_get_heapptr(ctx, -1) == value;
            duk_pop(ctx);
        }
    }
    duk_pop(ctx);
    return matches;
}

std::string_view KeyAt(duk_context* ctx, duk_idx_t index) {
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, index, &length);
    return key != nullptr ? std::string_view(key, length) : std::string_view();
}

// get(key): duktape passes the property's key to an accessor.
duk_ret_t HostNameGet(duk_context* ctx, JsEngine& engine) {
    std::string_view name = KeyAt(ctx, 0);
    // Read before resolving, as the call sites do: a registration meanwhile unbinds the method.
    const std::uint64_t generation = RegistryGeneration();
    Found found = FindMemberOfKey(ctx, engine, 0);
    if (found.Item == nullptr) {
        std::string text(name);
        duk_push_error_object(ctx, DUK_ERR_REFERENCE_ERROR, "identifier '%s' undefined",
                              text.c_str());
        return JsEngine::kRaise;
    }
    duk_push_heapptr(ctx, found.Item->Holder->Target);
    PushNativeMember(ctx, engine, -1, *found.Member, found.Id);
    if (found.Member->Method != nullptr && duk_get_heapptr(ctx, -1) == found.Member->Method) {
        engine.Scope().BindMethod(ctx, engine, found.Index, 0, -1, generation);
    }
    return 1;
}

// set(value, key)
duk_ret_t HostNameSet(duk_context* ctx, JsEngine& engine) {
    std::string_view name = KeyAt(ctx, 1);
    Found found = FindMemberOfKey(ctx, engine, 1);
    // A routine's name is a function value, whether the accessor or its function holds it: the
    // script assigning it takes it over, as it would a plain global function.
    if (found.Item != nullptr && found.Member->Method == nullptr &&
        MemberKind(*found.Member) != DispMemberKind::Method) {
        PutNativeMember(ctx, engine, *found.Member, 0);
        return 0;
    }
    // As an assignment to a name nothing has makes a global variable of it.
    engine.Scope().Forget(ctx, name);
    duk_push_global_object(ctx);
    duk_dup(ctx, 1);
    duk_dup(ctx, 0);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
    duk_pop(ctx);
    return 0;
}

}  // namespace

void GlobalScope::Init(duk_context* ctx) {
    candidates_.clear();
    hostNames_.clear();
    boundMethods_.clear();
    duk_push_heap_stash(ctx);
    duk_push_bare_object(ctx);
    boundObject_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kBoundKey);
    duk_push_c_function(ctx, NativeEntry<HostNameGet>, 1);
    getter_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kGetterKey);
    duk_push_c_function(ctx, NativeEntry<HostNameSet>, 2);
    setter_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kSetterKey);
    duk_pop(ctx);
}

void GlobalScope::PushGetter(duk_context* ctx) const {
    duk_push_heapptr(ctx, getter_);
}

void GlobalScope::PushBoundMethods(duk_context* ctx) const {
    duk_push_heapptr(ctx, boundObject_);
}

void GlobalScope::BindMethod(duk_context* ctx, JsEngine& engine, std::size_t itemIndex,
                             duk_idx_t keyIndex, duk_idx_t functionIndex,
                             std::uint64_t generation) {
    const std::vector<JsEngine::GlobalItem>& items = engine.GlobalItems();
    const std::size_t searched = std::min(itemIndex + 1, items.size());
    for (std::size_t i = 0; i < searched; ++i) {
        if (!NamesFollowTheRegistry(items[i])) return;
    }
    if (generation != boundGeneration_) {
        UnbindMethods(ctx);
        boundGeneration_ = generation;
    }
    // A runner's scripter may gain host variables later: the bound names hold only until then.
    for (std::size_t i = 0; i < searched; ++i) {
        const IDispatchRef& dispatch = items[i].Holder->Dispatch;
        if (!BridgeWrapperOf(items[i])->ResolvesByKey() &&
            std::find(watchedRunners_.begin(), watchedRunners_.end(), dispatch) ==
                watchedRunners_.end()) {
            watchedRunners_.push_back(dispatch);
        }
    }
    keyIndex = duk_normalize_index(ctx, keyIndex);
    functionIndex = duk_normalize_index(ctx, functionIndex);
    std::string_view name = KeyAt(ctx, keyIndex);
    if (!duk_check_stack(ctx, 6) || hostNames_.find(name) == hostNames_.end()) return;
    duk_push_global_object(ctx);
    duk_dup(ctx, keyIndex);
    // A script that made the global object's properties fixed keeps the accessor.
    if (!OwnPropertyIs(ctx, -2, nullptr)) {
        duk_pop(ctx);
        return;
    }
    duk_dup(ctx, keyIndex);
    duk_dup(ctx, functionIndex);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
    duk_pop(ctx);
    duk_push_heapptr(ctx, boundObject_);
    duk_dup(ctx, keyIndex);
    duk_dup(ctx, functionIndex);
    duk_put_prop(ctx, -3);
    duk_pop(ctx);
    boundMethods_.emplace(name);
}

bool GlobalScope::RunnerGainedNames() const {
    return std::any_of(watchedRunners_.begin(), watchedRunners_.end(), [](const IDispatchRef& d) {
        return !d->AsBridgeWrapper()->RunnerNamesFollowTheRegistry();
    });
}

void GlobalScope::UnbindMethods(duk_context* ctx) {
    if (boundMethods_.empty()) {
        watchedRunners_.clear();
        return;
    }
    if (!duk_check_stack(ctx, 8)) return;
    duk_push_global_object(ctx);
    duk_push_heapptr(ctx, boundObject_);
    for (const std::string& name : boundMethods_) {
        duk_push_lstring(ctx, name.data(), name.size());
        duk_get_prop(ctx, -2);
        void* method = duk_get_heapptr(ctx, -1);
        duk_pop(ctx);
        duk_push_lstring(ctx, name.data(), name.size());
        if (method != nullptr && OwnPropertyIs(ctx, -3, method)) {
            duk_push_lstring(ctx, name.data(), name.size());
            duk_push_heapptr(ctx, getter_);
            duk_push_heapptr(ctx, setter_);
            duk_def_prop(ctx, -5,
                         DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER |
                             DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
        } else {
            // The script assigned the name (or redefined it): its own variable now.
            auto host = hostNames_.find(name);
            if (host != hostNames_.end()) hostNames_.erase(host);
        }
    }
    duk_pop_2(ctx);
    boundMethods_.clear();
    watchedRunners_.clear();
    duk_push_heap_stash(ctx);
    duk_push_bare_object(ctx);
    boundObject_ = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kBoundKey);
    duk_pop(ctx);
}

void GlobalScope::TryBind(duk_context* ctx, JsEngine& engine, const std::string& name) {
    // The global object is a plain object: has runs no script code on it.
    duk_push_global_object(ctx);
    duk_push_lstring(ctx, name.data(), name.size());
    duk_dup(ctx, -1);
    if (duk_has_prop(ctx, -3) || FindMember(engine, name).Item == nullptr) {
        duk_pop_2(ctx);
        return;
    }
    duk_push_heapptr(ctx, getter_);
    duk_push_heapptr(ctx, setter_);
    duk_def_prop(ctx, -4,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
    duk_pop(ctx);
    hostNames_.insert(name);
}

void GlobalScope::NoteText(duk_context* ctx, JsEngine& engine, std::string_view text) {
    ForEachWord(text, [&](std::string_view word) {
        if (candidates_.find(word) != candidates_.end()) return;
        const std::string& name = *candidates_.emplace(word).first;
        engine.Natives().NoteName(ctx, name);
        TryBind(ctx, engine, name);
    });
}

void GlobalScope::BindCandidates(duk_context* ctx, JsEngine& engine) {
    for (const std::string& name : candidates_) {
        if (hostNames_.find(name) == hostNames_.end()) TryBind(ctx, engine, name);
    }
}

void GlobalScope::ReleaseDeclared(duk_context* ctx, const std::string& text) {
    if (hostNames_.empty()) return;
    // The text as the body of a function lists its declarations in the function's variable
    // names; the eval keeps duktape from dropping them.
    std::string body = "function(){" + text + "\n;eval();}";
    if (duk_pcompile_lstring(ctx, DUK_COMPILE_FUNCTION, body.data(), body.size()) != 0) {
        duk_pop(ctx);
        return;
    }
    if (!duk_get_prop_lstring(ctx, -1, kVarmapKey, sizeof kVarmapKey - 1)) {
        duk_pop_2(ctx);
        return;
    }
    duk_push_global_object(ctx);
    // The variable names are a plain object of duktape's: enumerating it cannot raise.
    duk_enum(ctx, -2, DUK_ENUM_OWN_PROPERTIES_ONLY);
    while (duk_next(ctx, -1, 0)) {
        std::string_view name = KeyAt(ctx, -1);
        auto host = hostNames_.find(name);
        if (host != hostNames_.end()) {
            ForgetBound(ctx, *host);
            hostNames_.erase(host);
            duk_del_prop(ctx, -3);
        } else {
            duk_pop(ctx);
        }
    }
    duk_pop_n(ctx, 4);
}

void GlobalScope::Forget(duk_context* ctx, std::string_view name) {
    auto host = hostNames_.find(name);
    if (host == hostNames_.end()) return;
    ForgetBound(ctx, *host);
    hostNames_.erase(host);
}

void GlobalScope::ForgetBound(duk_context* ctx, const std::string& name) {
    auto bound = boundMethods_.find(name);
    if (bound == boundMethods_.end()) return;
    boundMethods_.erase(bound);
    // The bound methods' object is a bare object of ours: deleting from it cannot raise.
    duk_push_heapptr(ctx, boundObject_);
    duk_push_lstring(ctx, name.data(), name.size());
    duk_del_prop(ctx, -2);
    duk_pop(ctx);
}

}  // namespace koralind::script::javascript
