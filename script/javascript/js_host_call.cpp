// The engine's boundaries: entries from the host into script code (HostCall), entries from
// script code into C++ (RunNative), and the errors that cross them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "script/javascript/js_engine.h"
#include "script/javascript/js_helpers.h"
#include "script/javascript/js_text.h"

namespace koralind::script::javascript {

namespace {

constexpr const char* kRuntimeSource = "JavaScript runtime error";
constexpr const char* kCompilationSource = "JavaScript compilation error";
constexpr char kNativeErrorKey[] = "koralindNativeError";

std::string DescribeFailure(HRESULT result) {
    switch (result) {
        case DISP_E_UNKNOWNNAME:
        case DISP_E_MEMBERNOTFOUND:
            return "Object doesn't support this property or method";
        case DISP_E_BADPARAMCOUNT:
            return "Wrong number of arguments or invalid property assignment";
        case DISP_E_TYPEMISMATCH:
            return "Type mismatch";
        case DISP_E_PARAMNOTOPTIONAL:
            return "Argument not optional";
        case DISP_E_OVERFLOW:
            return "Overflow";
        case DISP_E_BADINDEX:
            return "Subscript out of range";
        case E_UNEXPECTED:
            return "The object is no longer available";
        default: {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
            return std::string("Native call failed with code 0x") + code;
        }
    }
}

// The zero-based line of the script code that called the running C function.
std::int32_t CallerLine(duk_context* ctx) {
    duk_inspect_callstack_entry(ctx, -2);
    std::int32_t line = 0;
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "lineNumber");
        line = duk_get_int(ctx, -1) - 1;
        duk_pop(ctx);
    }
    duk_pop(ctx);
    return line > 0 ? line : 0;
}

// Defines a plain data property on our own new object (replacing one the engine may have put
// there): cannot raise.
void DefineOwn(duk_context* ctx, const char* name) {
    duk_push_string(ctx, name);
    duk_insert(ctx, -2);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE |
                     DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_FORCE);
}

// Pushes the Error a failed native call raises, as the platform's JavaScript made it: message
// and description the text, number the code as a signed 32-bit value, at the caller's line.
void PushNativeError(duk_context* ctx, const ActiveScriptError& error) {
    std::string text = ToDukText(error.Info.bstrDescription);
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", text.c_str());
    duk_push_int(ctx, static_cast<std::int32_t>(static_cast<std::uint32_t>(error.Info.scode)));
    DefineOwn(ctx, "number");
    duk_push_lstring(ctx, text.data(), text.size());
    DefineOwn(ctx, "description");
    duk_push_int(ctx, error.Line + 1);
    DefineOwn(ctx, "lineNumber");
}

// The zero-based line of the error on top of the stack, read by duktape's own getter, so that
// no script code runs (a script may have replaced Error.prototype.lineNumber). Leaves the stack.
std::int32_t ErrorLineWithoutScript(duk_context* ctx, JsEngine& engine) {
    if (!duk_is_object(ctx, -1)) return 0;
    engine.PushHelper(ctx, "errorLine");
    duk_dup(ctx, -2);
    std::int32_t line = 0;
    if (duk_pcall_method(ctx, 0) == DUK_EXEC_SUCCESS) line = duk_get_int(ctx, -1) - 1;
    duk_pop(ctx);
    return std::max(line, 0);
}

void PutNativeError(duk_context* ctx) {
    duk_push_heap_stash(ctx);
    duk_insert(ctx, -2);
    duk_put_prop_literal(ctx, -2, kNativeErrorKey);
    duk_pop(ctx);
}

void PushKeptNativeError(duk_context* ctx) {
    duk_push_heap_stash(ctx);
    duk_get_prop_literal(ctx, -1, kNativeErrorKey);
    duk_remove(ctx, -2);
}

}  // namespace

JsEngine::HostCall::HostCall(JsEngine& engine, Kind kind)
    : keepAlive_(engine.shared_from_this()),
      engine_(engine),
      top_(duk_get_top(engine.ctx_)),
      tellSite_(kind == Kind::Script && engine.site_ != nullptr) {
    // The registry may have changed since the engine was last entered.
    if (engine_.ctx_ != nullptr) engine_.globalScope_.CheckBoundMethods(engine_.ctx_);
    if (engine_.depth_++ == 0) {
        engine_.aborting_ = false;
        engine_.stopReported_ = false;
        engine_.stopRequest_.Clear();
        timeLimit_.emplace([&engine] { engine.stopRequest_.Set(StopCause::TimeLimit); });
    }
    if (!tellSite_) return;
    try {
        engine_.site_->OnEnterScript();
    } catch (...) {
        // The call never started: the destructor will not run.
        --engine_.depth_;
        throw;
    }
}

JsEngine::HostCall::~HostCall() {
    if (engine_.ctx_ != nullptr) duk_set_top(engine_.ctx_, top_);
    if (tellSite_ && engine_.site_ != nullptr) engine_.site_->OnLeaveScript();
    if (--engine_.depth_ > 0) return;
    engine_.aborting_ = false;
    engine_.carried_ = nullptr;
    if (engine_.ctx_ != nullptr) {
        duk_push_undefined(engine_.ctx_);
        PutNativeError(engine_.ctx_);
    }
    if (std::exchange(engine_.closeRequested_, false)) engine_.DestroyHeap();
}

void JsEngine::HostCall::Finish() {
    if (engine_.carried_) std::rethrow_exception(std::exchange(engine_.carried_, nullptr));
}

duk_ret_t JsEngine::RunNative(duk_context* ctx, NativeBody body) noexcept {
    if (!StopRequested()) {
        try {
            const duk_ret_t result = body(ctx, *this);
            // The native code may have registered or unregistered something.
            globalScope_.CheckBoundMethods(ctx);
            return result;
        } catch (const ScriptRaise&) {
            PushKeptNativeError(ctx);
            return kRaise;
        } catch (const ScriptAbort&) {
        } catch (...) {
            if (!carried_) carried_ = std::current_exception();
        }
    }
    aborting_ = true;
    // Without our source position, so that the error's line is the script's that called.
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "The script was stopped");
    return kRaise;
}

void JsEngine::NativeFailure(duk_context* ctx, HRESULT result, const ExcepInfo& info) {
    if (site_ == nullptr || aborting_) throw ScriptAbort{};
    ActiveScriptError error;
    error.Info = info;
    if (error.Info.bstrDescription.empty()) error.Info.bstrDescription = DescribeFailure(result);
    if (error.Info.bstrSource.empty()) error.Info.bstrSource = kRuntimeSource;
    if (error.Info.scode == S_OK) error.Info.scode = result;
    error.Line = CallerLine(ctx);
    nativeError_ = std::move(error);
    PushNativeError(ctx, nativeError_);
    PutNativeError(ctx);
    throw ScriptRaise{};
}

HRESULT JsEngine::ReportScriptError(duk_context* ctx, ExcepInfo* info, bool compile) {
    // No script code runs while a stop is asked for, the helper that reads the error included.
    const StopCause cause = stopRequest_.Cause();
    if (cause != StopCause::None) return ReportStop(cause, ErrorLineWithoutScript(ctx, *this), info);
    ActiveScriptError error;
    error.Info.bstrSource = compile ? kCompilationSource : kRuntimeSource;
    error.Info.scode = SCRIPT_E_REPORTED;
    PushKeptNativeError(ctx);
    bool native = duk_is_object(ctx, -1) && duk_samevalue(ctx, -1, -2);
    duk_pop(ctx);
    duk_dup(ctx, -1);
    if (CallHelper(ctx, *this, "errorText", 1)) {
        // The helper's own array [text, line]: reading it cannot raise.
        duk_get_prop_index(ctx, -1, 0);
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, -1, &length);
        if (text != nullptr)
            error.Info.bstrDescription = FromDukText(std::string_view(text, length));
        duk_get_prop_index(ctx, -2, 1);
        error.Line = std::max(duk_get_int(ctx, -1) - 1, 0);
        duk_pop_2(ctx);
    }
    duk_pop(ctx);
    bool reportedAlready = false;
    if (native) {
        std::int32_t line = error.Line;
        error = nativeError_;
        error.Line = line;
        reportedAlready = error.Info.scode == SCRIPT_E_REPORTED;
    }
    if (info != nullptr) {
        *info = error.Info;
        info->scode = SCRIPT_E_REPORTED;
    }
    if (aborting_ || site_ == nullptr || reportedAlready) return E_FAIL;
    HRESULT answer = site_->OnScriptError(error);
    if (answer != S_OK) aborting_ = true;
    return answer;
}

bool JsEngine::ReportStopBeforeStart(ExcepInfo* info) {
    const StopCause cause = stopRequest_.Cause();
    if (cause == StopCause::None) return false;
    ReportStop(cause, 0, info);
    return true;
}

HRESULT JsEngine::ReportStop(StopCause cause, std::int32_t line, ExcepInfo* info) {
    ActiveScriptError error;
    error.Line = line;
    error.Info.bstrSource = kRuntimeSource;
    error.Info.bstrDescription = StopMessage(cause);
    error.Info.scode = kStopScode;
    if (info != nullptr) {
        *info = error.Info;
        info->scode = SCRIPT_E_REPORTED;
    }
    aborting_ = true;
    if (site_ != nullptr && !std::exchange(stopReported_, true)) site_->OnScriptError(error);
    return E_FAIL;
}

void JsEngine::ReportEngineError(const std::string& description, ExcepInfo* info) {
    ActiveScriptError error;
    error.Info.bstrSource = kRuntimeSource;
    error.Info.bstrDescription = description;
    error.Info.scode = SCRIPT_E_REPORTED;
    if (info != nullptr) *info = error.Info;
    if (aborting_ || site_ == nullptr) return;
    if (site_->OnScriptError(error) != S_OK) aborting_ = true;
}

}  // namespace koralind::script::javascript
