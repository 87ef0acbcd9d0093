/*
 * Gives the host access to the members of one script object through numeric ids. GetIDsOfNames
 * asks the findName helper for the member's own spelling and numbers it in names_; Invoke and
 * GetMemberKind turn that number back into the name, so an id has meaning only for the dispatch
 * object that gave it out. The engine is held weakly, so a dispatch object the host keeps does not
 * keep the engine alive, and these three calls check for a live engine before touching duktape.
 */
#include "script/javascript/js_object_dispatch.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "script/host/active_script.h"
#include "script/javascript/js_engine.h"
#include "script/javascript/js_helpers.h"
#include "script/javascript/js_text.h"
#include "script/javascript/js_values.h"

namespace koralind::script::javascript {

using platform::Variant;

std::shared_ptr<JsObjectDispatch> JsObjectDispatch::Hold(duk_context* ctx, JsEngine& engine,
                                                         duk_idx_t index) {
    // The engine keeps the object under this id: PushObject fetches it by the id and the
    // destructor releases it. The id must not be 0, which IsGlobal takes for the global object.
    std::uint32_t id = engine.HoldObject(ctx, index);
    return std::make_shared<JsObjectDispatch>(engine.weak_from_this(), &engine, id);
}

std::shared_ptr<JsObjectDispatch> JsObjectDispatch::Global(JsEngine& engine) {
    // Nothing is held for the global object, so the destructor has nothing to release.
    return std::make_shared<JsObjectDispatch>(engine.weak_from_this(), &engine, 0);
}

// owner is only compared in BelongsTo and never dereferenced; calls reach the engine through the
// weak pointer.
JsObjectDispatch::JsObjectDispatch(std::weak_ptr<JsEngine> engine, const JsEngine* owner,
                                   std::uint32_t heldId)
    : engine_(std::move(engine)), owner_(owner), heldId_(heldId) {}

JsObjectDispatch::~JsObjectDispatch() {
    if (IsGlobal()) return;
    // This locks directly instead of using LiveEngine, so an engine that is closed but still
    // exists also gets its object released.
    if (std::shared_ptr<JsEngine> engine = engine_.lock()) engine->ReleaseObject(heldId_);
}

std::shared_ptr<JsEngine> JsObjectDispatch::LiveEngine() const {
    std::shared_ptr<JsEngine> engine = engine_.lock();
    // The caller's shared pointer keeps the engine in existence until its call returns, even if
    // the script it runs drops the last other owner.
    return engine && !engine->IsClosed() ? engine : nullptr;
}

void JsObjectDispatch::PushObject(duk_context* ctx, JsEngine& engine) const {
    if (IsGlobal()) {
        duk_push_global_object(ctx);
    } else {
        engine.PushHeldObject(ctx, heldId_);
    }
}

// Names are added and never removed or moved, so an id stays valid as long as this object. With
// names_ holding a and b, asking for b finds offset 1 and answers 2, while a new c is appended and
// answers 3.
DispId JsObjectDispatch::IdOf(const std::string& name) {
    auto known = std::find(names_.begin(), names_.end(), name);
    if (known != names_.end()) return static_cast<DispId>(known - names_.begin()) + 1;
    names_.push_back(name);
    return static_cast<DispId>(names_.size());
}

HRESULT JsObjectDispatch::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    // Only the first name is looked up; the other ids keep DISPID_UNKNOWN, as does the first on a
    // failing return.
    std::fill(ids.begin(), ids.end(), DISPID_UNKNOWN);
    std::shared_ptr<JsEngine> engine = LiveEngine();
    if (!engine) return E_UNEXPECTED;
    if (names.empty() || names[0].empty()) return DISP_E_UNKNOWNNAME;
    duk_context* ctx = engine->Context();
    JsEngine::HostCall call(*engine, JsEngine::HostCall::Kind::Quiet);
    PushObject(ctx, *engine);
    std::string key = ToDukText(names[0]);
    duk_push_lstring(ctx, key.data(), key.size());
    // The helper takes four arguments. Only the global object has a scope getter and bound methods
    // to search as well; other objects pass undefined to keep the count.
    if (IsGlobal()) {
        engine->Scope().PushGetter(ctx);
        engine->Scope().PushBoundMethods(ctx);
    } else {
        duk_push_undefined(ctx);
        duk_push_undefined(ctx);
    }
    bool found = CallHelper(ctx, *engine, "findName", 4) && duk_is_string(ctx, -1);
    if (found) {
        duk_size_t length = 0;
        const char* actual = duk_get_lstring(ctx, -1, &length);
        // The id belongs to the spelling the helper answered, not the one asked for: if TOTAL
        // resolves to Total, both spellings share one id.
        ids[0] = IdOf(FromDukText(std::string_view(actual, length)));
    }
    call.Finish();
    return found ? S_OK : DISP_E_UNKNOWNNAME;
}

DispMemberKind JsObjectDispatch::GetMemberKind(DispId id) {
    std::shared_ptr<JsEngine> engine = LiveEngine();
    if (!engine || id < 1 || static_cast<std::size_t>(id) > names_.size()) {
        // DISPID_VALUE is 0 and so fails the range test, but it still answers Property, even
        // without a live engine.
        return id == DISPID_VALUE ? DispMemberKind::Property : DispMemberKind::Unknown;
    }
    duk_context* ctx = engine->Context();
    JsEngine::HostCall call(*engine, JsEngine::HostCall::Kind::Quiet);
    PushObject(ctx, *engine);
    std::string key = ToDukText(names_[id - 1]);
    duk_push_lstring(ctx, key.data(), key.size());
    // The member is looked at afresh on each call, since the script may have assigned something
    // else to it. A failing helper counts as a property.
    bool method = CallHelper(ctx, *engine, "isFunction", 2) && duk_get_boolean(ctx, -1);
    call.Finish();
    return method ? DispMemberKind::Method : DispMemberKind::Property;
}

void JsObjectDispatch::PushArguments(duk_context* ctx, JsEngine& engine, std::span<Variant> args,
                                     std::vector<std::size_t>& references) {
    duk_push_array(ctx);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The host passes arguments last first. Of three, script element 0 comes from args[2] and
        // element 2 from args[0].
        const Variant& arg = args[args.size() - 1 - i];
        PushVariant(ctx, engine, arg);
        if (platform::VarIsByRef(arg)) {
            CallHelper(ctx, engine, "newReference", 1);
            references.push_back(i);
        }
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
}

void JsObjectDispatch::WriteBack(duk_context* ctx, JsEngine& engine, duk_idx_t array,
                                 std::span<Variant> args,
                                 const std::vector<std::size_t>& references) {
    for (std::size_t scriptIndex : references) {
        // Our own dense array of reference objects: reading an element cannot raise.
        duk_get_prop_index(ctx, array, static_cast<duk_uarridx_t>(scriptIndex));
        // When unref fails, the host's variable keeps its value. There is one value to pop in
        // either case.
        if (CallHelper(ctx, engine, "unref", 1)) {
            platform::GetRefVariant(args[args.size() - 1 - scriptIndex]) =
                ToVariant(ctx, engine, -1);
        }
        duk_pop(ctx);
    }
}

HRESULT JsObjectDispatch::TakeResult(duk_context* ctx, JsEngine& engine, duk_idx_t array,
                                     std::span<Variant> args,
                                     const std::vector<std::size_t>& references, Variant* result,
                                     ExcepInfo* excepInfo) {
    // Conversion can throw, for example on arrays nested too deeply, and the exception must not
    // reach the host. References written before the failure stay written, but the result is
    // cleared so that no value accompanies the error.
    try {
        if (result != nullptr) *result = ToVariant(ctx, engine, -1);
        WriteBack(ctx, engine, array, args, references);
        return S_OK;
    } catch (const std::exception& e) {
        ExcepInfo info;
        engine.ReportEngineError(e.what(), &info);
        if (excepInfo != nullptr) *excepInfo = info;
        if (result != nullptr) result->Clear();
        return DISP_E_EXCEPTION;
    }
}

HRESULT JsObjectDispatch::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args,
                                 Variant* result, ExcepInfo* excepInfo) {
    // Cleared before the first check, so a failing return leaves no old value with the caller.
    if (result != nullptr) result->Clear();
    std::shared_ptr<JsEngine> engine = LiveEngine();
    if (!engine) return E_UNEXPECTED;
    bool valueOfObject = id == DISPID_VALUE;
    if (!valueOfObject && (id < 1 || static_cast<std::size_t>(id) > names_.size())) {
        return DISP_E_MEMBERNOTFOUND;
    }
    duk_context* ctx = engine->Context();
    JsEngine::HostCall call(*engine, JsEngine::HostCall::Kind::Script);
    // A script that is being stopped starts nothing new from its own native calls. A time limit
    // that ran out before the script began still tells the site why nothing ran.
    if (engine->StopRequested()) {
        ExcepInfo info;
        if (engine->ReportStopBeforeStart(&info) && excepInfo != nullptr) *excepInfo = info;
        return DISP_E_EXCEPTION;
    }
    std::vector<std::size_t> references;
    PushArguments(ctx, *engine, args, references);
    // The argument array stays at this absolute index beneath the helper's own arguments, where
    // WriteBack finds the reference objects after the call.
    duk_idx_t array = duk_get_top_index(ctx);
    PushObject(ctx, *engine);
    if (valueOfObject) {
        duk_push_undefined(ctx);
    } else {
        std::string key = ToDukText(names_[id - 1]);
        duk_push_lstring(ctx, key.data(), key.size());
    }
    duk_push_uint(ctx, flags);
    // The call consumes its arguments, so it gets a second reference to the array.
    duk_dup(ctx, array);
    duk_push_boolean(ctx, IsGlobal());

    HRESULT answer = S_OK;
    if (!CallHelper(ctx, *engine, "invoke", 5)) {
        ExcepInfo info;
        // The error value is on top of the stack here. By-reference arguments are not written back
        // after a script error.
        engine->ReportScriptError(ctx, &info, false);
        if (excepInfo != nullptr) *excepInfo = info;
        answer = DISP_E_EXCEPTION;
    } else {
        engine->PushHelper(ctx, "notCallable");
        // The helper marks a member it cannot call by returning this very marker, so identity
        // decides. Popping the marker puts the call's value back on top, where TakeResult reads
        // it.
        bool notCallable = duk_samevalue(ctx, -1, -2);
        duk_pop(ctx);
        if (notCallable) {
            answer = DISP_E_MEMBERNOTFOUND;
        } else {
            answer = TakeResult(ctx, *engine, array, args, references, result, excepInfo);
        }
    }
    call.Finish();
    return answer;
}

}  // namespace koralind::script::javascript
