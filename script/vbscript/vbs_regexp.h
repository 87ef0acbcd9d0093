#pragma once

#include "script/dispatch_ref.h"

namespace koralind::script::vbscript {

// A new RegExp object, what `New RegExp` gives: Pattern (ECMAScript-style syntax), IgnoreCase,
// Global, Multiline, Test, Replace ($1..$99, $&, $`, $' and $$ in the replacement) and Execute,
// whose Matches collection holds Match objects (Value, FirstIndex, Length, SubMatches).
//
// Patterns come from scripts, so matching runs on PCRE2 with bounds on backtracking steps, depth
// and memory: a pattern that would backtrack for ages ends with "Out of stack space" (28)
// instead of hanging the program.
IDispatchRef NewRegExp();

}  // namespace koralind::script::vbscript
