/*
 * Turns failures that reach the interpreter into script errors. CurrentError sorts a caught C++
 * exception by type, and RaiseFromHResult does the same for a failed result code. InvokeDispatch
 * uses both around one automation call, so its caller gets a plain value, a VbsError or a
 * ScriptAbort, and no other exception type.
 */
#include "script/vbscript/vbs_run_errors.h"

#include <new>

#include "platform/convert_error.h"
#include "script/vbscript/vbs_interpreter.h"

namespace koralind::script::vbscript {

namespace {

std::int32_t VariantErrorNumber(platform::VariantErrorKind kind) {
    using platform::VariantErrorKind;
    switch (kind) {
        case VariantErrorKind::ConvertOverflow:
        case VariantErrorKind::Overflow:
            return kErrOverflow;
        case VariantErrorKind::DivisionByZero:
            return kErrDivisionByZero;
        case VariantErrorKind::ArrayBounds:
            return kErrSubscript;
        case VariantErrorKind::ArrayCreate:
            return kErrOutOfMemory;
        // Kinds without a case of their own, new ones included, come out as a type mismatch.
        default:
            return kErrTypeMismatch;
    }
}

}  // namespace

VbsError CurrentError() {
    try {
        // The bare throw raises the exception in flight again so the handlers can sort it; with
        // none in flight it calls std::terminate. std::bad_alloc is itself a std::exception, so
        // its handler has to stand before the general one.
        throw;
    } catch (const VbsError& error) {
        return error;
    } catch (const platform::EVariantError& error) {
        const std::int32_t number = VariantErrorNumber(error.Kind());
        return VbsError(number, VbsErrorText(number), kRuntimeErrorSource);
    } catch (const platform::EConvertError&) {
        return VbsError(kErrTypeMismatch, VbsErrorText(kErrTypeMismatch), kRuntimeErrorSource);
    } catch (const std::bad_alloc&) {
        return VbsError(kErrOutOfMemory, VbsErrorText(kErrOutOfMemory), kRuntimeErrorSource);
    } catch (const std::exception& error) {
        return VbsError(kErrNativeException, error.what(), "Native exception");
    } catch (...) {
        return VbsError(kErrNativeException, VbsErrorText(kErrNativeException), "Native exception");
    }
}

void RaiseFromHResult(HRESULT code, const ExcepInfo& info) {
    if (code == DISP_E_EXCEPTION) {
        // A nonzero wCode wins and scode is then ignored. An empty description or source falls
        // back to the standard text of the number or the runtime source.
        const std::int32_t number =
            info.wCode != 0 ? info.wCode : ErrorNumberFromHResult(info.scode);
        VbsError error(number,
                       info.bstrDescription.empty() ? VbsErrorText(number) : info.bstrDescription,
                       info.bstrSource.empty() ? kRuntimeErrorSource : info.bstrSource);
        error.HelpFile = info.bstrHelpFile;
        error.HelpContext = info.dwHelpContext;
        throw error;
    }
    RaiseRuntime(ErrorNumberFromHResult(code));
}

platform::Variant InvokeDispatch(const IDispatchRef& dispatch, DispId id, std::uint16_t flags,
                                 std::span<platform::Variant> args) {
    platform::Variant result;
    ExcepInfo info;
    HRESULT code;
    try {
        code = dispatch->Invoke(id, flags, args, &result, &info);
    } catch (const ScriptAbort&) {
        // ScriptAbort ends the run, so it passes unchanged; CurrentError would make it an ordinary
        // kErrNativeException error.
        throw;
    } catch (...) {
        throw CurrentError();
    }
    if (Failed(code)) RaiseFromHResult(code, info);
    // A value, never a reference into the callee: the interpreter's values are plain.
    if (platform::VarIsByRef(result)) return platform::VarCopyIndirect(result);
    return result;
}

}  // namespace koralind::script::vbscript
