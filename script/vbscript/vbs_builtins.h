#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/variant.h"

namespace koralind::script::vbscript {

class Interpreter;
struct Frame;

// One call of a run-time library routine: arguments in source order, as values.
struct BuiltinCall {
    Interpreter& interpreter;
    Frame& frame;
    std::span<platform::Variant> args;
};

using BuiltinFunction = platform::Variant (*)(BuiltinCall& call);

// A routine (function set) or a constant (value) of the run-time library.
struct BuiltinInfo {
    std::string name;
    BuiltinFunction function = nullptr;
    int minArgs = 0;
    int maxArgs = 0;
    platform::Variant value;
};

// The entry of a name (lower-case key), or -1.
int FindBuiltin(const std::string& key);
const BuiltinInfo& BuiltinAt(int index);

// Checks the argument count and calls the routine, or gives the constant.
platform::Variant CallBuiltin(int index, BuiltinCall& call);

// The tables of each group of the library, filled into the one name table at first use.
void AddTextBuiltins(void (*add)(BuiltinInfo info));
void AddConversionBuiltins(void (*add)(BuiltinInfo info));
void AddDateBuiltins(void (*add)(BuiltinInfo info));
void AddMiscBuiltins(void (*add)(BuiltinInfo info));
void AddConstants(void (*add)(BuiltinInfo info));

}  // namespace koralind::script::vbscript
