#include "script/javascript/js_global_scope.h"

#include <string>

#include "script/javascript/js_engine.h"
#include "script/javascript/js_native_entry.h"
#include "script/javascript/js_native_objects.h"
#include "script/javascript/js_text.h"

namespace koralind::script::javascript {

namespace {

struct Member {
    const JsEngine::GlobalItem* Item = nullptr;
    DispId Id = DISPID_UNKNOWN;
};

// The item member named by the key at index 1, unless the global object has the name.
Member FindMember(duk_context* ctx, JsEngine& engine) {
    if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) return {};
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, 1, &length);
    // The global object is a plain object: has does not run script code on it.
    duk_push_global_object(ctx);
    duk_dup(ctx, 1);
    bool global = duk_has_prop(ctx, -2);
    duk_pop(ctx);
    if (global) return {};
    std::string name = FromDukText(std::string_view(key, length));
    for (const JsEngine::GlobalItem& item : engine.GlobalItems()) {
        DispId id = ResolveNativeName(*item.Dispatch, name);
        if (id != DISPID_UNKNOWN) return {&item, id};
    }
    return {};
}

// A with statement asks has, then get or set, for the same name: the member the has trap found
// serves the next trap when its key is the same interned string (see JsEngine::ScopeMemo).
Member TakeMember(duk_context* ctx, JsEngine& engine) {
    JsEngine::ScopeMemo& memo = engine.Memo();
    void* key = duk_is_string(ctx, 1) ? duk_get_heapptr(ctx, 1) : nullptr;
    bool remembered = key != nullptr && key == memo.Key && memo.Item < engine.GlobalItems().size();
    memo.Key = nullptr;
    if (!remembered) return FindMember(ctx, engine);
    return {&engine.GlobalItems()[memo.Item], memo.Id};
}

// has(target, key)
duk_ret_t ScopeHas(duk_context* ctx, JsEngine& engine) {
    JsEngine::ScopeMemo& memo = engine.Memo();
    memo.Key = nullptr;
    Member member = FindMember(ctx, engine);
    if (member.Item != nullptr) {
        memo.Key = duk_get_heapptr(ctx, 1);
        memo.Item = static_cast<std::size_t>(member.Item - engine.GlobalItems().data());
        memo.Id = member.Id;
    }
    duk_push_boolean(ctx, member.Item != nullptr);
    return 1;
}

// get(target, key, receiver)
duk_ret_t ScopeGet(duk_context* ctx, JsEngine& engine) {
    Member member = TakeMember(ctx, engine);
    if (member.Item == nullptr) return 0;
    duk_push_heapptr(ctx, member.Item->Target);
    PushNativeMember(ctx, engine, -1, 1, *member.Item->Dispatch, member.Id);
    return 1;
}

// set(target, key, value, receiver)
duk_ret_t ScopeSet(duk_context* ctx, JsEngine& engine) {
    Member member = TakeMember(ctx, engine);
    if (member.Item != nullptr) PutNativeMember(ctx, engine, *member.Item->Dispatch, member.Id, 2);
    duk_push_true(ctx);
    return 1;
}

}  // namespace

void DefineGlobalScope(duk_context* ctx, JsEngine&) {
    duk_push_global_object(ctx);
    duk_push_string(ctx, "__koralindScope");
    duk_push_bare_object(ctx);
    duk_push_bare_object(ctx);
    duk_push_c_function(ctx, NativeEntry<ScopeHas>, 2);
    duk_put_prop_string(ctx, -2, "has");
    duk_push_c_function(ctx, NativeEntry<ScopeGet>, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, NativeEntry<ScopeSet>, 4);
    duk_put_prop_string(ctx, -2, "set");
    duk_push_proxy(ctx, 0);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE |
                     DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
    duk_pop(ctx);
}

}  // namespace koralind::script::javascript
