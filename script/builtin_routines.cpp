/*
 * Implements set, character and object creation routines for scripts, with a set held as a 32-bit
 * mask and a new object handed over to its wrapper.
 */
#include "script/builtin_routines.h"

#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"

namespace koralind::script {

bool InSet(std::int32_t value, std::int32_t setBits) {
    if (value < 0 || value >= 32) return false;
    // The shift is done unsigned so that element 31, the sign bit, works like the others. A mask
    // of 5 holds elements 0 and 2.
    return (static_cast<std::uint32_t>(setBits) >> value & 1u) != 0;
}

void MkSet(TArgs args, platform::Variant& result) {
    std::uint32_t bits = 0;
    for (const platform::Variant& arg : args) {
        std::int32_t element = platform::VarToInteger(arg);
        if (element < 0 || element >= 32) throw EScriptError("Set element out of range");
        bits |= 1u << element;
    }
    result = platform::Variant(static_cast<std::int32_t>(bits));
}

std::string Chr(std::uint8_t code) {
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    // Codes from 0x80 take two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

void CreateObject(TArgs args, platform::Variant& result) {
    if (args.empty()) RaiseBadParamCount();
    // Arguments are stored last first, so the class, written first, is at the back and the rest go
    // to the constructor in the same order.
    const platform::TClassInfo* cls = VarToClass(args.back());
    if (cls == nullptr) RaiseParamTypeMismatch();
    result = platform::Variant::Null();
    const TMethodInfo* constructor = FindConstructor(*cls);
    if (constructor == nullptr) return;
    CallRegisteredMethod(TInstance::ClassReference(*cls), *constructor, args.first(args.size() - 1),
                         result);
    // Without this hand-over the wrapper would keep itself alive until something else freed the
    // object.
    IDispatchRef dispatch = VarToInterface(result);
    if (auto wrapper = std::dynamic_pointer_cast<TQXCompWrapper>(dispatch)) wrapper->OwnObject();
}

}  // namespace koralind::script
