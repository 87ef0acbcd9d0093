#pragma once

#include <duktape.h>

#include <string_view>

namespace koralind::script::javascript {

class JsEngine;

// Small routines written in JavaScript that the engine's C++ side calls under duk_pcall wherever
// touching a script's value could run script code (getters, Proxies, valueOf) and so raise:
//   kind(v)                  0 object, 1 function, 2 array, 3 date, 4 reference
//   arrayCopy(a)             a dense copy of an array-like, holes read as undefined
//   dateToOle(d) / dateFromOle(days)   local time, as the platform's dates are
//   newReference(v) / unref(r) / setRef(r, v)   the by-reference argument object
//   errorText(e)             [description, 1-based line or 0]
//   errorLine                duktape's own getter of an Error's lineNumber, native code taken
//                            before any script ran (call it with the Error as this)
//   findName(o, k, hostGetter)   k when o has it, else the one own name equal to k without
//                            regard to case, else null; an accessor whose getter is hostGetter
//                            (a host name on the global object) does not count
//   isFunction(o, k)
//   invoke(o, k, flags, args, isGlobal)   a dispatch call on a script object (k undefined: the
//                            object itself), answering notCallable for a call of a non-function
//   variables(o)             the own enumerable names of o whose values are no functions,
//                            leaving out the engine's own enumerable globals
//   defineSource(text)       keeps text where the running wrapper reads it
// and the values notCallable and referencePrototype.
void LoadHelpers(duk_context* ctx, JsEngine& engine);

// Calls the helper with the nargs values on top of the stack, replacing them by one value: the
// helper's result (true returned) or the error it raised (false returned).
bool CallHelper(duk_context* ctx, JsEngine& engine, std::string_view helper, duk_idx_t nargs);

}  // namespace koralind::script::javascript
