#pragma once

#include <span>

#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/vbscript/vbs_error.h"

namespace koralind::script::vbscript {

// The member id For Each asks an object for: it answers an array of the items to walk.
inline constexpr DispId kDispIdNewEnum = -4;

// The exception being handled (called inside a catch block) as a VBScript error: variant and
// conversion errors get their VBScript numbers, any other exception of the program is a native
// exception (9999) with its message.
VbsError CurrentError();

// The error a failed automation call raises in the script.
[[noreturn]] void RaiseFromHResult(HRESULT code, const ExcepInfo& info);

// Invoke that raises the callee's failure as a script error.
platform::Variant InvokeDispatch(const IDispatchRef& dispatch, DispId id, std::uint16_t flags,
                                 std::span<platform::Variant> args);

}  // namespace koralind::script::vbscript
