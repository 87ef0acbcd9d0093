#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/object.h"
#include "platform/variant.h"

namespace koralind::script {

// C++ types for the parameter kinds that plain C++ types do not tell apart. A registered
// routine names them in its signature to select their row of the conversion table.

// Text of at most 255 bytes (cut at a character boundary).
struct ShortString {
    std::string Text;
    bool operator==(const ShortString&) const = default;
};

// Text that travels as the automation string.
struct WideString {
    std::string Text;
    bool operator==(const WideString&) const = default;
};

// A 64-bit integer that scripts see as a float.
struct Comp {
    std::int64_t Value = 0;
    bool operator==(const Comp&) const = default;
};

// An amount × 10,000.
struct Currency {
    std::int64_t Scaled = 0;
    bool operator==(const Currency&) const = default;
};

// The platform's old six-byte real, kept as a double.
struct Real {
    double Value = 0;
    bool operator==(const Real&) const = default;
};

// A zero-terminated automation string; null for none. A plain `const char*` is the 8-bit one.
struct PWideChar {
    const char* Text = nullptr;
};

// An untyped parameter: nothing is converted; the routine receives the argument itself (the
// Variant a by-reference argument refers to), which it may change.
struct Untyped {
    platform::Variant* Value = nullptr;
};

// One entry of an array of const: nothing (Empty or Null), an integer, a Boolean, a float, a
// currency amount, a text or an object (null for a dispatch that is no native object).
using TVarRec = std::variant<std::monostate, std::int32_t, bool, double, Currency, std::string,
                             platform::TObject*>;

struct ArrayOfConst {
    std::vector<TVarRec> Items;
};

}  // namespace koralind::script
