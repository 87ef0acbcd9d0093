#pragma once

#include <duktape.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/host/active_script.h"
#include "script/javascript/js_global_scope.h"
#include "script/javascript/js_native_objects.h"
#include "script/script_error.h"
#include "script/script_stop.h"

namespace koralind::script::javascript {

class JsObjectDispatch;

// The JavaScript engine behind the host contract, on one duktape heap.
//
// How a script runs. Every text the host parses is checked by compiling it, then run as
//     eval(text)
// in global code. eval is direct there, so the script's var and function declarations become
// properties of the global object, as in a plain global script. The members of the named items
// with global members are accessor properties of the global object (js_global_scope.h), so the
// script's own globals and the built-ins are reached as in plain duktape, with no native code on
// their way, and win over item members of the same name.
//
// Every text starts with an empty statement, so that a "use strict" at its top is the plain
// string it was to the platform's JavaScript (which had no strict mode); in strict eval code the
// script's declarations would stay inside the eval, out of the host's reach.
//
// Native objects appear in scripts as callable objects over their dispatch objects
// (js_native_objects.h); script objects and functions handed to the host become dispatch objects
// (js_object_dispatch.h); the script's globals are the script dispatch. JavaScript has no
// by-reference parameters: a by-reference argument (an event's var parameter) reaches a script
// function as a reference object, which reads as its value (valueOf, toString) and whose value
// property the script assigns; what value holds when the function returns is written back.
// Passed on to a native call, a reference object becomes a by-reference argument again.
//
// Errors and duktape's frames. duktape raises script errors with longjmp, which skips C++
// destructors, so no C++ exception and no C++ object with a destructor may be alive across a
// duktape call that can raise. Hence:
// - every C function duktape calls enters through NativeEntry (js_native_entry.h), which runs the
//   C++ body inside a try block and raises the script error only after the body has returned;
//   a body uses only duktape calls that cannot raise (reads of our own objects, pushes, pcall
//   and safe_call; short of duktape running out of memory, which ends the program anyway);
// - a C++ exception caught there (a host that raises errors instead of asking, a native object
//   throwing) is carried in the engine and thrown again when the host's call returns from the
//   engine (HostCall);
// - a failed native call raises a script Error, as the platform's JavaScript did with an
//   exception of a dispatch call: its message and description are the failure's text, its
//   number the failure's code as a signed 32-bit value, its line the caller's. The script may
//   catch it; the failure's details (source, code, help) are kept with the Error, so that when
//   it leaves the script uncaught the site hears them, not a plain script error. A failure that
//   was reported already (an error of a script function the native call ran) is raised the same
//   way but not reported again;
// - errors the script raises itself and does not catch are reported when they leave the
//   script, at the host's call; the call ends whatever the site answers. When the site does not
//   continue, or the script is stopped, the engine starts aborting: every later native call
//   ends the script (a catch block may run, but its next native call ends it again) until the
//   host's outermost call returns.
//
// Stopping. InterruptScriptThread (from any thread), the call's time limit (script_stop.h) and a
// Close while the script runs end the script: duktape, built with its interrupt counter, asks
// StopRequested every so many bytecode instructions and, while it answers yes, raises an error at
// every catch point until the script has left the engine; native calls refuse to run meanwhile.
// A stop from outside is reported to the site once, as the error the host's call ends with.
//
// Threads: one thread uses an engine; only InterruptScriptThread may come from another.
class JsEngine final : public IActiveScript, public std::enable_shared_from_this<JsEngine> {
public:
    JsEngine();
    ~JsEngine() override;
    JsEngine(const JsEngine&) = delete;
    JsEngine& operator=(const JsEngine&) = delete;

    HRESULT SetScriptSite(IActiveScriptSite* site) override;
    HRESULT InitNew() override;
    HRESULT AddNamedItem(std::string_view name, std::uint32_t flags) override;
    HRESULT ParseScriptText(std::string_view code, std::string_view itemName,
                            std::uint32_t sourceContext, std::int32_t startingLine,
                            std::uint32_t flags, platform::Variant* result) override;
    HRESULT SetScriptState(ScriptState state) override;
    ScriptState GetScriptState() const override { return state_; }
    IDispatchRef GetScriptDispatch(std::string_view itemName) override;
    HRESULT GetScriptVariables(std::vector<std::string>& names) override;
    void InterruptScriptThread() override;
    HRESULT Close() override;

    // ---- What the parts of the engine share ----

    static JsEngine& Of(duk_context* ctx);
    duk_context* Context() const { return ctx_; }
    bool IsClosed() const { return state_ == ScriptState::Closed; }
    NativeObjects& Natives() { return natives_; }

    // One entry from the host into script code: keeps the engine alive, restores the value
    // stack, tells the site (unless quiet), and when the outermost entry ends forgets an abort
    // and finishes a Close that came while the script ran. Finish throws a carried exception.
    class HostCall {
    public:
        enum class Kind { Script, Quiet };
        HostCall(JsEngine& engine, Kind kind);
        ~HostCall();
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

        // Throws the exception a native call carried out of the script, if any.
        void Finish();

    private:
        std::shared_ptr<JsEngine> keepAlive_;
        JsEngine& engine_;
        std::optional<CallTimeLimit> timeLimit_;
        duk_idx_t top_;
        bool tellSite_;
    };

    // The body of a C function duktape calls; see NativeEntry.
    using NativeBody = duk_ret_t (*)(duk_context*, JsEngine&);
    // Runs body unless the engine is aborting. Answers what body answers, or kRaise with the
    // script error to raise on top of the stack.
    duk_ret_t RunNative(duk_context* ctx, NativeBody body) noexcept;
    static constexpr duk_ret_t kRaise = -1000;

    // The engine is aborting: stopped, closed, interrupted, or an error was not continued.
    bool StopRequested() const { return aborting_ || stopRequest_.Cause() != StopCause::None; }

    // A native call failed: keeps its Error for the script to raise and throws ScriptRaise (or
    // ScriptAbort when the engine is aborting); RunNative raises the Error.
    [[noreturn]] void NativeFailure(duk_context* ctx, HRESULT result, const ExcepInfo& info);
    // The error value on top of the stack left the script (compile: it is a syntax error):
    // reports it to the site unless the engine is aborting or closed, fills info when given
    // (scode SCRIPT_E_REPORTED). The Error of the last failed native call is reported with the
    // call's details, and not at all when the call's failure was reported already. Answers the
    // site's answer (E_FAIL when nothing was asked). Leaves the stack as it was.
    HRESULT ReportScriptError(duk_context* ctx, ExcepInfo* info, bool compile);

    // An error of the engine's own (a value the host cannot take): reported to the site as a
    // run-time error without a line, unless the engine is aborting or closed.
    void ReportEngineError(const std::string& description, ExcepInfo* info);

    // A call that is not started because a stop is asked for: a stop from outside (an interrupt,
    // the time limit run out before the script began) is reported as ReportStop reports it, once
    // per call from the host; fills info when given. False when no stop from outside is asked for.
    bool ReportStopBeforeStart(ExcepInfo* info);

    // The helpers written in JavaScript (js_helpers.h), by name, pushed; kept by LoadHelpers.
    void PushHelper(duk_context* ctx, std::string_view name);
    void AddHelper(std::string name, void* heapPointer) { helpers_[std::move(name)] = heapPointer; }

    // The stash of script objects held by dispatch objects.
    std::uint32_t HoldObject(duk_context* ctx, duk_idx_t index);
    void PushHeldObject(duk_context* ctx, std::uint32_t id);
    void ReleaseObject(std::uint32_t id);

    // Named items with global members, last added first, for the global scope.
    struct GlobalItem {
        std::string Name;
        // The item's holder (js_native_objects.h): its Proxy target is kept in the stash.
        NativeObjects::Holder* Holder;
    };
    const std::vector<GlobalItem>& GlobalItems() const { return globalItems_; }

    GlobalScope& Scope() { return globalScope_; }

private:
    friend class HostCall;

    void CreateHeap();
    void DestroyHeap();
    HRESULT RunPending();
    HRESULT RunText(const std::string& text);
    HRESULT CheckSyntax(const std::string& text);
    void DefineGlobal(std::string_view name, duk_idx_t valueIndex);
    // Reports the stop from outside once per call from the host, at the zero-based line the
    // script was stopped at; see ReportScriptError.
    HRESULT ReportStop(StopCause cause, std::int32_t line, ExcepInfo* info);

    duk_context* ctx_ = nullptr;
    IActiveScriptSite* site_ = nullptr;
    ScriptState state_ = ScriptState::Uninitialized;
    std::vector<std::string> pending_;
    std::vector<GlobalItem> globalItems_;
    GlobalScope globalScope_;
    std::shared_ptr<JsObjectDispatch> scriptDispatch_;
    NativeObjects natives_;
    std::unordered_map<std::string, void*> helpers_;
    std::uint32_t nextHeldId_ = 1;

    int depth_ = 0;
    bool aborting_ = false;
    bool closeRequested_ = false;
    bool destroying_ = false;
    StopRequest stopRequest_;
    bool stopReported_ = false;
    std::exception_ptr carried_;
    // The details of the last native failure, whose Error the heap stash keeps.
    ActiveScriptError nativeError_;
};

// Thrown inside a native body to raise the Error of a failed native call (see NativeFailure).
struct ScriptRaise {};

}  // namespace koralind::script::javascript
