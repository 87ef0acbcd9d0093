#pragma once

#include <cstdint>
#include <string_view>

namespace koralind::script::delphi {

// How a value of a declared type travels to and from a native routine (C calling convention of
// the platform; the Delphi conventions all become it).
enum class ExternalKind : std::uint8_t {
    PChar,      // the text as a NUL-terminated UTF-8 copy; Null gives nil
    PWideChar,  // the text as a NUL-terminated UTF-16 copy; Null gives nil
    Pointer,    // nil only: scripts hold no addresses
    UInt8,
    UInt16,
    Int8,
    Int16,
    Int32,
    UInt32,
    Int64,
    Bool32,       // BOOL: 0 or 1 in 32 bits; any non-zero result is True
    Boolean,      // 0 or 1 in 8 bits
    Enumeration,  // an ordinal in 8 bits
    Set,          // a set of up to 32 elements: 32 bits
    AnsiChar,     // the first byte of the text, or a number
    WideChar,     // the first UTF-16 unit of the text, or a number
    Single,
    Double,
    Extended,  // the platform's long double
    Currency,  // the amount × 10,000 in 64 bits
    // Types a native routine of the platform cannot take or give: a declaration may name them,
    // LoadExternalProc refuses it.
    ArrayOfConst,
    ShortString,
    Variant,
    Object,
    Interface,
    Untyped,  // a parameter with var, out or const and no type: passed by address
};

struct ExternalType {
    std::string_view Name;  // as the table spells it
    ExternalKind Kind;
};

// The type a declaration names, without regard to case: the 110 names of Delphi's and the
// Windows API's types a DLL declaration uses. Null for an unknown name.
const ExternalType* FindExternalType(std::string_view name);
// Whether values of kind can be passed to (or returned from) a native routine.
bool IsPassable(ExternalKind kind);

}  // namespace koralind::script::delphi
