#pragma once

#include <cstdint>
#include <string>

#include "platform/variant.h"
#include "script/method_info.h"

namespace koralind::script {

// The global routines every script has ("InSet", "MkSet", "Chr", "CreateObject"), registered
// with the registry when it is first used.

// Whether bit value of setBits is set; false for a value outside 0 to 31.
bool InSet(std::int32_t value, std::int32_t setBits);
// The integer with bit n set for each argument n; 0 without arguments. An argument outside 0 to
// 31 raises "Set element out of range".
void MkSet(TArgs args, platform::Variant& result);
// The one-character string of a code (0 to 255, as the character of that code point).
std::string Chr(std::uint8_t code);
// The first argument a class reference, the others the arguments of its registered constructor
// "Create" (found on the class or its nearest ancestor); Null when it has none. The new object
// belongs to its wrapper: it is destroyed when scripts drop their last reference.
void CreateObject(TArgs args, platform::Variant& result);

}  // namespace koralind::script
