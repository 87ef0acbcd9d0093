/*
 * Takes one duktape heap through the host's states: a site is set, InitNew builds the heap, parsed
 * texts are checked and queued until the first start, later ones run at once, and Close tears the
 * heap down. ctx_ is null outside the heap's life, so entry points test it together with the
 * closed state. Work on the heap mostly sits inside a HostCall, which restores the value stack, so
 * results and errors may be left there. Script objects the host refers to stay reachable through
 * the heap stash.
 */
#include "script/javascript/js_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "script/javascript/js_global_scope.h"
#include "script/javascript/js_helpers.h"
#include "script/javascript/js_object_dispatch.h"
#include "script/javascript/js_text.h"
#include "script/script_error.h"

namespace koralind::script::javascript {

namespace {

// Both live in the heap stash, which scripts cannot reach: held script objects by id, and an array
// of the named items' objects.
constexpr char kHeldKey[] = "koralindHeld";
constexpr char kItemsKey[] = "koralindItems";
constexpr const char* kSourceName = "script";

void FatalError(void*, const char* message) {
    // duktape does not allow its fatal handler to return, so the process ends here.
    std::fprintf(stderr, "JavaScript engine: fatal error: %s\n", message ? message : "");
    std::abort();
}

// Runs the text kept by defineSource as global code.
duk_ret_t RunWrapped(duk_context* ctx, void*) {
    // RunText enters through duk_safe_call, so an error of the text comes back as a value on the
    // stack instead of a longjmp across RunText's C++ objects.
    duk_eval_string_noresult(ctx, "eval(__koralindSource);");
    return 0;
}

}  // namespace

JsEngine::JsEngine() = default;

JsEngine::~JsEngine() {
    // Covers an engine dropped without Close; after a finished Close the context is null and
    // nothing happens.
    DestroyHeap();
}

JsEngine& JsEngine::Of(duk_context* ctx) {
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    // CreateHeap passes the engine as the heap's user data, so any context of the heap, a
    // coroutine's too, leads back to it.
    return *static_cast<JsEngine*>(functions.udata);
}

void JsEngine::CreateHeap() {
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, this, FatalError);
    if (ctx_ == nullptr) throw std::bad_alloc();
    duk_push_heap_stash(ctx_);
    duk_push_bare_object(ctx_);
    duk_put_prop_literal(ctx_, -2, kHeldKey);
    duk_push_array(ctx_);
    duk_put_prop_literal(ctx_, -2, kItemsKey);
    duk_pop(ctx_);
    LoadHelpers(ctx_, *this);
    natives_.Init(ctx_);
    globalScope_.Init(ctx_);
}

void JsEngine::DestroyHeap() {
    if (ctx_ == nullptr) return;
    // From here ReleaseObject returns at once, so a release arriving during the teardown leaves
    // the dying heap alone.
    destroying_ = true;
    scriptDispatch_.reset();
    globalItems_.clear();
    helpers_.clear();
    // Finalizers run here and release the native objects the script still held.
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
    natives_.Clear();
    pending_.clear();
}

HRESULT JsEngine::SetScriptSite(IActiveScriptSite* site) {
    if (site == nullptr) return E_INVALIDARG;
    if (site_ != nullptr || state_ != ScriptState::Uninitialized) return E_UNEXPECTED;
    // Not owned: the site must stay valid until Close returns, because Close makes a last call to
    // it.
    site_ = site;
    return S_OK;
}

HRESULT JsEngine::InitNew() {
    if (site_ == nullptr || state_ != ScriptState::Uninitialized) return E_UNEXPECTED;
    // Comes before the state change, so that a failed allocation leaves the engine Uninitialized.
    CreateHeap();
    state_ = ScriptState::Initialized;
    site_->OnStateChange(state_);
    return S_OK;
}

void JsEngine::DefineGlobal(std::string_view name, duk_idx_t valueIndex) {
    // A relative index would shift with the pushes below: with three values on the stack, -1
    // becomes 2 and keeps naming the same value.
    valueIndex = duk_normalize_index(ctx_, valueIndex);
    std::string key = ToDukText(name);
    duk_push_global_object(ctx_);
    duk_push_lstring(ctx_, key.data(), key.size());
    duk_dup(ctx_, valueIndex);
    // Defining replaces an accessor of this name where a plain assignment would call its setter;
    // FORCE does so even if the property is not configurable.
    duk_def_prop(ctx_, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
    duk_pop(ctx_);
    // Were the name still listed as a host name, a later text declaring it would make
    // ReleaseDeclared delete the property just defined.
    globalScope_.Forget(ctx_, key);
}

HRESULT JsEngine::AddNamedItem(std::string_view name, std::uint32_t flags) {
    if (ctx_ == nullptr || IsClosed()) return E_UNEXPECTED;
    if (name.empty()) return E_INVALIDARG;
    IDispatchRef item;
    if (Failed(site_->GetItemInfo(name, SCRIPTINFO_IUNKNOWN, item)) || !item) return E_INVALIDARG;
    HostCall call(*this, HostCall::Kind::Quiet);
    NativeObjects::Holder& holder = natives_.Push(ctx_, item);
    duk_push_heap_stash(ctx_);
    duk_get_prop_literal(ctx_, -1, kItemsKey);
    // Appends the item's object so that garbage collection spares it even when no script refers to
    // it; with two items stored, the third goes to index 2.
    duk_dup(ctx_, -3);
    duk_put_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(duk_get_length(ctx_, -2)));
    duk_pop_2(ctx_);
    if (flags & SCRIPTITEM_ISVISIBLE) DefineGlobal(name, -1);
    if (flags & SCRIPTITEM_GLOBALMEMBERS) {
        // Lookup takes the first item that knows a name, so inserting at the front lets the newest
        // win: after A and then B the order is B, A.
        globalItems_.insert(globalItems_.begin(), {std::string(name), &holder});
        // Methods already bound may now belong to the new item, so they go back to accessors that
        // search again. BindCandidates then retries names from earlier texts that no item knew.
        globalScope_.UnbindMethods(ctx_);
        globalScope_.BindCandidates(ctx_, *this);
    }
    call.Finish();
    return S_OK;
}

HRESULT JsEngine::CheckSyntax(const std::string& text) {
    HostCall call(*this, HostCall::Kind::Quiet);
    duk_push_string(ctx_, kSourceName);
    HRESULT answer = S_OK;
    // Compiling runs nothing, so a syntax error is reported before any statement takes effect. The
    // compiled function or the error stays on the stack for the call to drop.
    if (duk_pcompile_lstring_filename(ctx_, DUK_COMPILE_EVAL, text.data(), text.size()) != 0) {
        ReportScriptError(ctx_, nullptr, true);
        answer = SCRIPT_E_REPORTED;
    }
    call.Finish();
    return answer;
}

HRESULT JsEngine::ParseScriptText(std::string_view code, std::string_view itemName, std::uint32_t,
                                  std::int32_t startingLine, std::uint32_t, platform::Variant*) {
    if (ctx_ == nullptr || IsClosed()) return E_UNEXPECTED;
    if (!itemName.empty()) return E_INVALIDARG;
    // The empty statement ends the directive prologue (see the class comment); the line breaks
    // put the text at its starting line for every error it raises later.
    std::string text = ";";
    text.append(static_cast<std::size_t>(std::max(startingLine, 0)), '\n');
    text += ToDukText(code);
    HRESULT answer = CheckSyntax(text);
    if (answer != S_OK) return answer;
    {
        HostCall call(*this, HostCall::Kind::Quiet);
        // Puts accessors in place for the item members the text names before it can run. The words
        // are remembered, so items added while the text is queued are matched too.
        globalScope_.NoteText(ctx_, *this, text);
        call.Finish();
    }
    // S_OK here means only that the syntax is right; run-time errors of a queued text surface in
    // the SetScriptState call that starts the engine.
    if (state_ == ScriptState::Initialized) {
        pending_.push_back(std::move(text));
        return S_OK;
    }
    return RunText(text);
}

HRESULT JsEngine::RunText(const std::string& text) {
    HostCall call(*this, HostCall::Kind::Script);
    // A text with var Foo = 1 needs its own variable; with the accessor left in place the
    // assignment would go to the item. Doing this at run time lets texts queued earlier still
    // reach the item's Foo.
    globalScope_.ReleaseDeclared(ctx_, text);
    duk_push_lstring(ctx_, text.data(), text.size());
    HRESULT answer = S_OK;
    if (!CallHelper(ctx_, *this, "defineSource", 1)) {
        // A stop asked for before the text could start fails the helper: it is reported as any
        // stop is.
        answer = ReportStopBeforeStart(nullptr) ? SCRIPT_E_REPORTED : E_UNEXPECTED;
    } else if (duk_safe_call(ctx_, RunWrapped, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
        // The site may continue after an error of the top-level code: the script stays.
        answer = ReportScriptError(ctx_, nullptr, false) == S_OK ? S_OK : SCRIPT_E_REPORTED;
    }
    call.Finish();
    return answer;
}

HRESULT JsEngine::RunPending() {
    // The queue is emptied into a local because a Close during a text ends in DestroyHeap, which
    // clears pending_ while this loop is still going.
    std::vector<std::string> texts = std::exchange(pending_, {});
    for (const std::string& text : texts) {
        HRESULT answer = RunText(text);
        // A failed text drops the ones after it, while an error the site chose to continue from
        // counts as S_OK and the next text runs.
        if (answer != S_OK || IsClosed()) return answer;
    }
    return S_OK;
}

HRESULT JsEngine::SetScriptState(ScriptState state) {
    if (state == ScriptState::Closed) return Close();
    if (ctx_ == nullptr || IsClosed()) return E_UNEXPECTED;
    if (state == state_) return S_OK;
    switch (state) {
        case ScriptState::Started:
        case ScriptState::Connected:
        case ScriptState::Disconnected: {
            bool starting = state_ == ScriptState::Initialized;
            // Set before the queue runs, so that a text parsed by the host meanwhile runs at once
            // instead of being queued. It stays set even if a text fails.
            state_ = state;
            HRESULT answer = starting ? RunPending() : S_OK;
            // A text may have closed the engine, and Close has then already told the site.
            if (site_ != nullptr && !IsClosed()) site_->OnStateChange(state_);
            return answer;
        }
        default:
            return E_UNEXPECTED;
    }
}

IDispatchRef JsEngine::GetScriptDispatch(std::string_view itemName) {
    if (ctx_ == nullptr || IsClosed() || !itemName.empty()) return nullptr;
    if (!scriptDispatch_) scriptDispatch_ = JsObjectDispatch::Global(*this);
    return scriptDispatch_;
}

HRESULT JsEngine::GetScriptVariables(std::vector<std::string>& names) {
    names.clear();
    if (ctx_ == nullptr || IsClosed()) return E_UNEXPECTED;
    HostCall call(*this, HostCall::Kind::Quiet);
    duk_push_global_object(ctx_);
    if (CallHelper(ctx_, *this, "variables", 1)) {
        // The helper's own dense array of strings: reading it cannot raise.
        auto count = static_cast<duk_uarridx_t>(duk_get_length(ctx_, -1));
        for (duk_uarridx_t i = 0; i < count; ++i) {
            duk_get_prop_index(ctx_, -1, i);
            duk_size_t length = 0;
            const char* name = duk_get_lstring(ctx_, -1, &length);
            // The characters belong to the string on the stack, so they are converted before the
            // pop.
            if (name != nullptr) names.push_back(FromDukText(std::string_view(name, length)));
            duk_pop(ctx_);
        }
    }
    call.Finish();
    return S_OK;
}

void JsEngine::InterruptScriptThread() {
    // Only records the request; the running script ends when duktape or a native call next asks
    // StopRequested.
    stopRequest_.Set(StopCause::Interrupted);
}

HRESULT JsEngine::Close() {
    if (IsClosed()) return S_OK;
    // Detached first, so that nothing the ending script still does is reported; the local pointer
    // serves the final notification.
    IActiveScriptSite* site = std::exchange(site_, nullptr);
    state_ = ScriptState::Closed;
    // Script frames are still active on this heap, so it cannot be freed yet: the flags end the
    // script, and the outermost HostCall finishes the close.
    if (depth_ > 0) {
        closeRequested_ = true;
        aborting_ = true;
    } else {
        DestroyHeap();
    }
    if (site != nullptr) site->OnStateChange(ScriptState::Closed);
    return S_OK;
}

void JsEngine::PushHelper(duk_context* ctx, std::string_view name) {
    auto found = helpers_.find(std::string(name));
    if (found == helpers_.end()) throw EScriptError("No JavaScript helper " + std::string(name));
    duk_push_heapptr(ctx, found->second);
}

std::uint32_t JsEngine::HoldObject(duk_context* ctx, duk_idx_t index) {
    index = duk_normalize_index(ctx, index);
    // Ids count up from 1. Holding one object twice gives two ids, and it stays reachable until
    // both are released.
    std::uint32_t id = nextHeldId_++;
    duk_push_heap_stash(ctx);
    duk_get_prop_literal(ctx, -1, kHeldKey);
    duk_dup(ctx, index);
    duk_put_prop_index(ctx, -2, id);
    duk_pop_2(ctx);
    return id;
}

void JsEngine::PushHeldObject(duk_context* ctx, std::uint32_t id) {
    duk_push_heap_stash(ctx);
    duk_get_prop_literal(ctx, -1, kHeldKey);
    duk_get_prop_index(ctx, -1, id);
    // The stack goes from stash, held, object to the object alone. An id that is not held yields
    // undefined.
    duk_remove(ctx, -2);
    duk_remove(ctx, -2);
}

void JsEngine::ReleaseObject(std::uint32_t id) {
    // A dispatch object can outlive the heap; its release then has nothing to remove.
    if (ctx_ == nullptr || destroying_) return;
    duk_push_heap_stash(ctx_);
    duk_get_prop_literal(ctx_, -1, kHeldKey);
    duk_del_prop_index(ctx_, -1, id);
    duk_pop_2(ctx_);
}

}  // namespace koralind::script::javascript

// duktape's execution time-out check (duktape_options.h); the heap's user data is its engine. A
// heap made without an engine (a plain duktape heap) is never asked to stop.
extern "C" duk_bool_t KoralindDuktapeStopRequested(void* udata) {
    // The pointer was stored as a JsEngine, and a cast from void pointer is valid only back to
    // that same type.
    return udata != nullptr &&
           static_cast<const koralind::script::javascript::JsEngine*>(udata)->StopRequested();
}
