#pragma once

#include "platform/format_settings.h"
#include "platform/variant.h"

namespace koralind::platform {

// Logical and bitwise operators. Two Booleans give a Boolean; otherwise both are taken as 32-bit
// integers (numbers rounded half to even, "True"/"False" texts as Booleans, Empty as Smallint 0)
// and the result is Byte for two Bytes, Smallint when neither is wider, else Integer. With Null:
// Null and x is x when x is 0 (False), else Null; Null or x is x when every bit of x is set (True),
// else Null; xor and eqv with Null are Null; Null imp x is x when x is True, else Null; x imp
// Null is True when x is False, else Null.
Variant VarAnd(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
Variant VarOr(const Variant& a, const Variant& b,
              const FormatSettings& fs = CurrentFormatSettings());
Variant VarXor(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
Variant VarEqv(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
Variant VarImp(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
// not: Boolean stays Boolean, Byte, Smallint and Integer keep their type, Empty gives the
// Smallint -1, other numbers and texts give Integer; Null stays Null.
Variant VarNot(const Variant& a, const FormatSettings& fs = CurrentFormatSettings());
// DelphiScript's shl and shr: both operands as Integer, the count taken modulo 32, shr logical;
// the result is Integer.
Variant VarShl(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());
Variant VarShr(const Variant& a, const Variant& b,
               const FormatSettings& fs = CurrentFormatSettings());

}  // namespace koralind::platform
