#pragma once

#include <cstdint>
#include <string>

#include "platform/variant.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_builtins.h"
#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_interpreter.h"
#include "script/vbscript/vbs_text.h"

namespace koralind::script::vbscript {

// Argument readers of the run-time library routines. Arguments are in source order; an object
// stands for its default value wherever a simple value is read.

inline bool Given(const BuiltinCall& call, std::size_t index) {
    if (index >= call.args.size()) return false;
    const platform::Variant& v = platform::GetRefVariant(call.args[index]);
    return !(v.VarType() == platform::varError && v.ErrorValue() == platform::kDispParamNotFound);
}

inline platform::Variant Value(BuiltinCall& call, std::size_t index) {
    if (!Given(call, index)) return platform::Variant();
    return call.interpreter.DefaultValue(call.args[index]);
}

inline bool IsNullArg(BuiltinCall& call, std::size_t index) {
    return Given(call, index) && platform::VarIsNull(call.args[index]);
}

// A simple value that must not be Null ("Invalid use of Null").
inline platform::Variant NotNull(BuiltinCall& call, std::size_t index) {
    platform::Variant v = Value(call, index);
    if (platform::VarIsNull(v)) RaiseRuntime(kErrInvalidNull);
    return v;
}

inline std::string Text(BuiltinCall& call, std::size_t index) {
    return VbsText(NotNull(call, index));
}

// The text of an argument, read where it lies when the argument is a text already: a routine
// that only reads a memo of megabytes does not copy it. storage holds the text of any other value.
inline const std::string& TextInPlace(BuiltinCall& call, std::size_t index, std::string& storage) {
    if (Given(call, index)) {
        const platform::Variant& v = platform::GetRefVariant(call.args[index]);
        if (platform::VarIsStr(v)) return v.StringValue();
    }
    storage = Text(call, index);
    return storage;
}

inline std::int32_t Integer(BuiltinCall& call, std::size_t index) {
    return platform::VarToInteger(NotNull(call, index));
}

inline std::int32_t IntegerOr(BuiltinCall& call, std::size_t index, std::int32_t fallback) {
    return Given(call, index) ? Integer(call, index) : fallback;
}

inline double Number(BuiltinCall& call, std::size_t index) {
    return platform::VarToDouble(NotNull(call, index));
}

inline platform::Variant TextValue(std::string text) {
    return platform::Variant::FromOleStr(std::move(text));
}

// The function's argument is checked: a false condition is "Invalid procedure call or argument".
inline void Require(bool condition) {
    if (!condition) RaiseRuntime(kErrInvalidCall);
}

}  // namespace koralind::script::vbscript
